/*
 * Extracts the package's members into a tree on `folder` under the database extraction rules and
 * copies the counts into `report`. If any member came out, it then renames unreadable names,
 * regenerates content.xml and logs both steps to `view`.
 */
#include "ExtractionSteps.h"

#include <algorithm>
#include <cstdint>

#include "engine/batch/DatabaseEngines.h"
#include "engine/package/ContentXml.h"
#include "engine/members/PackageTree.h"
#include "engine/members/UnreadableNames.h"

namespace tavrin::test {

MemberExtraction RunExtractionSteps(const std::string& folder, const std::string& packagePath, const ScanList& entries,
                                    const ScannedPackage& scanned, WorkView& view, PackageReport& report)
{
    PackageTree tree(folder);
    MemberExtraction extraction = ExtractMembers(tree, packagePath, entries, scanned, view, DatabaseExtractionRules());
    report.members = extraction.members;
    report.failedNotListed = extraction.failedNotListed;
    report.lostNotListed = extraction.lostNotListed;
    // With no member extracted, renaming and content.xml are skipped, and their report fields keep
    // whatever they held.
    if (!extraction.anyMember)
        return extraction;
    NameRenaming renaming = RenameUnreadableNames(tree);
    AddLogLines(view, RenamingLogLines(packagePath, renaming));
    report.renamedNames = std::move(renaming.listed);
    report.renamedNotListed = renaming.notListed;
    std::vector<PackageDocument> documents;
    const ContentXmlAction action = RegenerateContentXml(tree, &documents, extraction.contentXmlDamaged,
                                                         EmbeddedEngine(tree).connectionResource);
    // Only a written template or a replaced damaged file counts as regenerated; any other action
    // leaves this false.
    report.contentXmlRegenerated =
        action == ContentXmlAction::WroteTemplate || action == ContentXmlAction::ReplacedDamaged;
    AddLogLines(view, ContentXmlLogLines(packagePath, action, documents));
    report.documentsListed = std::move(documents);
    // The sum is capped at INT32_MAX before the int cast, so a count that is too large cannot wrap
    // negative.
    view.SetProgressPosition(ProgressBar::File,
                             static_cast<int>(std::min<std::uint64_t>(entries.size() + scanned.lost.size(), INT32_MAX)));
    return extraction;
}

} // namespace tavrin::test
