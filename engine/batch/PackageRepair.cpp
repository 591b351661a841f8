#include "engine/batch/PackageRepair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/batch/BatchLog.h"
#include "engine/scan/CentralDirectory.h"
#include "engine/package/ContentXml.h"
#include "engine/batch/DatabaseEngines.h"
#include "engine/members/PackageTree.h"
#include "engine/report/LogLine.h"
#include "engine/package/ManifestRepair.h"
#include "engine/package/PictureWalk.h"
#include "engine/members/MemberCopies.h"
#include "engine/members/MemberExtractor.h"
#include "engine/report/PackageOutcome.h"
#include "engine/scan/UndamagedPackage.h"
#include "engine/scan/PackagesInFile.h"
#include "engine/scan/PackageScan.h"
#include "engine/members/UnreadableNames.h"
#include "engine/batch/Workspace.h"
#include "platform/FileDescriptor.h"

namespace tavrin {
namespace {

// Why a package that opened gave nothing to extract, for a user who expected a
// database: an empty file and a file that is no ZIP package at all are the usual
// cases (a failed download, a wrong file picked), and say so plainly.
std::string NothingFoundReason(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return "no package member could be read from it";
    if (info.st_size == 0)
        return "the file is empty (0 bytes), there is nothing in it to recover";
    const platform::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    bool headerSeen = false;
    if (file.IsOpen()) {
        // Chunks overlap by three bytes so a signature across two reads is still seen.
        std::vector<char> buffer(std::size_t{1} << 16);
        std::size_t kept = 0;
        for (;;) {
            const ssize_t got = ::read(file.Get(), buffer.data() + kept, buffer.size() - kept);
            if (got <= 0)
                break;
            const std::size_t filled = kept + static_cast<std::size_t>(got);
            if (::memmem(buffer.data(), filled, "PK\3\4", 4) != nullptr) {
                headerSeen = true;
                break;
            }
            kept = std::min<std::size_t>(filled, 3);
            std::memmove(buffer.data(), buffer.data() + filled - kept, kept);
        }
    }
    const std::string size = std::to_string(static_cast<std::uint64_t>(info.st_size));
    if (!headerSeen)
        return "no ZIP member header in its " + size + " bytes, it is not a database package";
    return "ZIP member headers were found in its " + size + " bytes, but none names a member with data";
}

// Passes everything on to the front end's reporter and counts the red lines, so that a
// package's closing line is green only when nothing before it was said in red.
class RedLineCounter : public BatchReporter {
public:
    explicit RedLineCounter(BatchReporter& view) : view_(view) {}

    std::size_t count() const { return count_; }

    void AddLogLine(const std::string& text, Colour colour) override
    {
        count_ += colour == kRed ? 1 : 0;
        view_.AddLogLine(text, colour);
    }
    void ClearLog() override { view_.ClearLog(); }
    void ShowProgressControls(bool show) override { view_.ShowProgressControls(show); }
    void ShowTotalProgressOnly(bool show) override { view_.ShowTotalProgressOnly(show); }
    void SetProgressRange(ProgressBar bar, int maximum) override { view_.SetProgressRange(bar, maximum); }
    void SetProgressPosition(ProgressBar bar, int position) override { view_.SetProgressPosition(bar, position); }
    int JobCount() override { return view_.JobCount(); }
    std::string JobPath(int index) override { return view_.JobPath(index); }
    int JobState(int index) override { return view_.JobState(index); }
    void SetJobState(int index, int state) override { view_.SetJobState(index, state); }
    std::string DestinationText() override { return view_.DestinationText(); }
    bool ExtractMediaChecked() override { return view_.ExtractMediaChecked(); }
    std::string OutputRefusal(const std::string& output, SavedOutput kind) override
    {
        return view_.OutputRefusal(output, kind);
    }
    int MessageBox(const std::string& html, const std::string& caption, unsigned style, bool ownedByView) override
    {
        return view_.MessageBox(html, caption, style, ownedByView);
    }

private:
    BatchReporter& view_;
    std::size_t count_ = 0;
};

PackageReport OpenFailed(const std::string& path, const std::string& error, BatchReporter& view)
{
    view.AddLogLine(path + " extraction of file failed.Please contact at " + kSupportAddress + " for further assitance.\r\n",
                    kBlack);
    PackageReport report;
    report.path = path;
    report.result = PackageResult::OpenFailed;
    report.error = error;
    return report;
}

// Packages `from` to `count` of the file, not repaired because the batch was stopped:
// said, and reported, so that the file does not pass for done.
void LogStoppedPackages(const std::string& path, std::size_t from, std::size_t count, PackageReport& report,
                        BatchReporter& view)
{
    for (std::size_t number = from; number <= count; ++number) {
        PackageReport& stopped = report.furtherPackages.emplace_back();
        stopped.path = path;
        stopped.packageNumber = number;
        stopped.packagesInFile = report.packagesInFile;
        stopped.result = PackageResult::StoppedBefore;
        const std::string logPath = PackageLogPath(path, number);
        view.AddLogLine(logPath + " is not extracting as process has been stop by the user.... \r\n", kBlack);
        view.AddLogLine(logPath + " not Repaired....\r\n", kRed);
    }
}

// The files the steps after the extraction read in the package folder by their paths,
// as each step says: files from their extraction on (PackageTree::OnDisk), so that one
// that cannot be written fails there, as any file does.
void SayWhatTheStepsReadAsFiles(PackageTree& tree)
{
    tree.OnDiskWhere(RenamingMayTouch);    // step 5
    tree.OnDiskWhere(IsReadByContentXml);  // step 6
    for (const DatabaseEngine* engine : DatabaseEngines())
        tree.OnDisk(engine->filesFolder);  // step 7
    tree.OnDiskWhere(IsReadByManifestRepair); // steps 8 and 9
    // The desktop's preview and the save's media copy take the pictures from the folder.
    tree.OnDiskWhere(IsPictureName);
}

// Steps 3 to 9 for one package of the file, `number` 1 for the first, into its folder
// (report.packageFolder), reading it through `package`. Logs its lines after
// `logPath`, up to its result line; the separator is the caller's.
//
// The result line: "Repaired with losses" when something of the package is missing or
// wrong; green "Repaired" only when no red line since `redBefore` told of a problem.
void RepairMembers(PackageMembers& members, std::size_t number, const std::string& logPath, ScannedPackage& package,
                   PackageReport& report, const RedLineCounter& redLines, std::size_t redBefore, ThreadContext& context,
                   const std::shared_ptr<TreeMemoryBudget>& memory)
{
    BatchReporter& view = *context.view;
    const std::string& path = report.path;
    report.tree = std::make_shared<PackageTree>(report.packageFolder, memory);
    PackageTree& tree = *report.tree;

    // 3. One copy of each member; the copies left aside are said, and a member whose
    //    path another one takes gets a path of its own.
    CopyChoice copies = ChooseMemberCopies(package.fd(), package.length(), members.entries, context.running,
                                           members.foldedStarts);
    AddLogLines(view, MemberCopiesLogLines(logPath, copies));
    report.copiesSetAside = std::move(copies.names);
    report.copyPathsNotListed = copies.namesNotListed;

    // 4 to 6 (ExtractPackageMembers). The scan's members beyond its bounds are counted
    //    with the first package.
    package.lost = std::move(members.lost);
    if (number > 1) {
        package.lostNotKept = 0;
        package.brokenNotKept = 0;
    }
    MemberExtraction extraction = ExtractPackageMembers(tree, logPath, members.entries, package, view, report);
    const std::uint64_t found =
        members.entries.size() + package.lost.size() + package.lostNotKept + package.brokenNotKept;
    if (!extraction.anyMember) {
        view.AddLogLine(logPath + " extraction of file failed. Please contact at " + kSupportAddress +
                            " for further assitance.\r\n",
                        kBlack);
        const std::string reason = package.readError.empty()
                                       ? NothingFoundReason(path)
                                       : "reading it failed (" + package.readError + "), nothing could be read from it";
        view.AddLogLine(logPath + " " + reason + "....\r\n", kRed);
        report.result = PackageResult::NothingFound;
        report.nothingFound = reason;
        report.tree.reset();
        return;
    }

    if (extraction.membersRecovered == 0) {
        // The folder holds only what the repair wrote itself; saved, it would only look
        // like a repaired database.
        const std::string reason = "none of the " + std::to_string(found) + " members found could be recovered";
        view.AddLogLine(logPath + " " + reason + ", there is nothing to save....\r\n", kRed);
        view.AddLogLine(logPath + " not Repaired....\r\n", kRed);
        report.result = PackageResult::NothingRecovered;
        report.error = reason;
        return;
    }

    // 7. The embedded database repaired by its engine, so that it opens with the rows
    //    that survived (an HSQLDB database completed, a Firebird backup salvaged record
    //    by record).
    for (DatabaseRepair& repair : EmbeddedEngine(tree).repair(tree, extraction.databaseMembers)) {
        view.AddLogLine(logPath + " " + DatabaseRepairLogText(repair),
                        repair.rowsMayBeLost || repair.namesGuessed ? kRed : kBlack);
        report.databaseRepairs.push_back(std::move(repair));
    }

    // 8. The mimetype member LibreOffice looks for first.
    if (WriteMissingMimetype(tree))
        view.AddLogLine(logPath + " mimetype was not recovered, a new one is written....\r\n", kBlack);

    // 9. A manifest that lists every member the folder holds.
    const ManifestAction manifest = RepairManifest(tree);
    if (const std::string text = ManifestLogText(manifest); !text.empty())
        view.AddLogLine(logPath + " " + text, manifest == ManifestAction::Failed ? kRed : kBlack);

    if (number == 1)
        view.AddLogLine(logPath + " preview of file is available....\r\n", kBlack);
    report.result = PackageResult::Repaired;
    if (HasLosses(report))
        view.AddLogLine(logPath + "  Repaired with losses....\r\n", kBlack);
    else
        view.AddLogLine(logPath + "  Repaired....\r\n", redLines.count() > redBefore ? kBlack : kGreen);
}

} // namespace

MemberExtraction ExtractPackageMembers(PackageTree& tree, const std::string& logPath, std::span<const PackageEntry> entries,
                                       const ScannedPackage& package, BatchReporter& view, PackageReport& report)
{
    // 4. The members into the package's tree, copied or inflated.
    SayWhatTheStepsReadAsFiles(tree);
    MemberExtraction extraction = ExtractMembers(tree, logPath, entries, package, view, DatabaseExtractionRules());
    report.members = std::move(extraction.members);
    report.failedNotListed = extraction.failedNotListed;
    report.lostNotListed = extraction.lostNotListed;
    if (!extraction.anyMember)
        return extraction;

    // 5. Readable names, before anything lists the members (the manifest, content.xml).
    NameRenaming renaming = RenameUnreadableNames(tree);
    AddZeroByteRenamings(report.members, renaming);
    AddLogLines(view, RenamingLogLines(logPath, renaming));
    report.renamedNames = std::move(renaming.listed);
    report.renamedNotListed = renaming.notListed;

    // 6. content.xml from the template when it was not recovered whole, naming the
    //    database engine the folder embeds.
    std::vector<PackageDocument> documents;
    const ContentXmlAction contentXml = RegenerateContentXml(tree, &documents, extraction.contentXmlDamaged,
                                                             EmbeddedEngine(tree).connectionResource);
    AddLogLines(view, ContentXmlLogLines(logPath, contentXml, documents));
    report.contentXmlRegenerated =
        contentXml == ContentXmlAction::WroteTemplate || contentXml == ContentXmlAction::ReplacedDamaged;
    report.documentsListed = std::move(documents);
    view.SetProgressPosition(ProgressBar::File, static_cast<int>(std::min<std::uint64_t>(
                                                    entries.size() + package.lost.size(), INT32_MAX)));
    return extraction;
}

PackageReport RepairPackage(const RepairJob& job, ThreadContext& jobContext)
{
    RedLineCounter redLines(*jobContext.view);
    ThreadContext context = jobContext;
    context.view = &redLines;
    BatchReporter& view = redLines;
    const std::string& path = job.path;
    if (!job.refusal.empty())
        return OpenFailed(path, job.refusal, view);

    // 1. Find the members by their local headers; the package stays open for step 4.
    PackageScan scan = ScanPackage(path, context);
    if (!scan.opened)
        return OpenFailed(path, scan.openError, view);
    PackageReport report;
    report.path = path;
    ::mkdir(job.folder.c_str(), 0700);
    report.packageFolder = job.folder;

    // 2. A central directory that survived still records the CRC of members whose own
    //    headers lost it, so they are checked like the others.
    SupplyCentralDirectoryCrcs(scan.package.fd(), scan.package.length(), scan.entries);

    // The packages the file holds, each repaired on its own by steps 3 to 9: the first
    // into the job's folder, the others into folders beside it.
    PackagesInFile packages = SplitPackages(scan.package.fd(), std::move(scan.entries), std::move(scan.package.lost));
    report.packagesInFile = packages.found();
    AddLogLines(view, PackagesInFileLogLines(path, packages));
    const std::size_t fileRedLines = redLines.count();
    report.furtherPackages.reserve(packages.packages.size() - 1);
    for (std::size_t p = 0; p < packages.packages.size(); ++p) {
        const std::size_t number = p + 1;
        // A stop takes effect after the package in hand, as it does between files.
        if (p > 0 && context.running != nullptr && context.running->load() == 0) {
            LogStoppedPackages(path, number, packages.packages.size(), report, view);
            break;
        }
        PackageReport& target = p == 0 ? report : report.furtherPackages.emplace_back();
        if (p > 0) {
            target.path = path;
            target.packageNumber = number;
            target.packagesInFile = report.packagesInFile;
            target.packageFolder = FurtherPackageFolder(job.folder, number);
            ::mkdir(target.packageFolder.c_str(), 0700);
        }
        // The lines about the whole file (a read that failed, packages folded into the
        // last) tell of members the last package may lack: it answers for them too.
        const std::size_t redBefore = redLines.count() - (p + 1 == packages.packages.size() ? fileRedLines : 0);
        RepairMembers(packages.packages[p], number, PackageLogPath(path, number), scan.package, target, redLines,
                      redBefore, context, job.memory);
        if (target.result == PackageResult::NothingFound)
            return report; // nothing at all was found in the file
        // Beside packages that were repaired, the save must find nothing to save of this one.
        if (target.result == PackageResult::NothingRecovered && packages.packages.size() > 1) {
            DeleteFolderTree(target.packageFolder);
            target.tree.reset();
        }
    }
    scan.package.Close();
    view.AddLogLine(kSeparatorLine, kBlack);
    // Read here, on the batch's thread, while the package is fresh in the cache.
    report.noDamageFound = report.result == PackageResult::Repaired && report.furtherPackages.empty() &&
                           FoundNoDamage(report);
    return report;
}

std::optional<int> JobStateAfterRepair(PackageResult result)
{
    switch (result) {
    case PackageResult::OpenFailed: return std::nullopt;
    case PackageResult::Repaired:
    case PackageResult::NothingFound: return 1;
    default: return 0;
    }
}

} // namespace tavrin
