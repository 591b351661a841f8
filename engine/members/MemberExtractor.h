// Writes the members the scanner found into a package folder: members whose two sizes
// are equal are copied, all others inflated as raw DEFLATE, each streamed from the
// package to its target in bounded chunks. A target is written under a temporary name
// and renamed into place only when complete, so no partial member file is ever left.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/common/SafeMemberPath.h"
#include "engine/members/ExtractionRules.h"
#include "engine/report/BatchReport.h"
#include "engine/scan/PackageEntry.h"
#include "engine/scan/ScannedPackage.h"
#include "engine/report/BatchReporter.h"

namespace tavrin {

class PackageTree;

// What writing the members of one package gave.
struct MemberExtraction {
    bool anyMember = false; // the scan found something to write, listed or lost
    // The first kMaxFailedMembersListed members not recovered whole, and every member
    // recovered whole, in file order.
    std::vector<MemberReport> members;
    // Members written whole or in part. The files the repair writes itself (content.xml
    // from the template, a manifest, a mimetype) do not count.
    std::size_t membersRecovered = 0;
    // The report of every member the rules want (ExtractionRules::reportWanted: those the
    // database repair decides by), whether or not `members` lists it (the list is
    // bounded; the repair's decisions must not be).
    std::vector<MemberReport> databaseMembers;
    // Whether the content.xml written is known not to hold the bytes the package recorded.
    bool contentXmlDamaged = false;
    std::uint64_t failedNotListed = 0; // other members not recovered whole, beyond `members`
    std::uint64_t lostNotListed = 0;   // members that lost their sizes, beyond `members`
};

// Writes every entry into `tree`, drives the file progress bar, logs one red line
// per member that could not be recovered whole (for the first kMaxFailedMembersListed,
// then one line counting the rest, with the scan's broken members not kept) and one
// black line per member sized by inflation. Every member is read through the scan's
// descriptor when `scanned` is open (else the package is opened by its path), and the
// members the scan could not size are reported red in their place in file order.
// Small members may stay in the tree's memory instead of being files in its folder (see
// PackageTree). `rules` say which members keep a readable start when they break, and
// whose reports go to `databaseMembers`.
MemberExtraction ExtractMembers(PackageTree& tree, const std::string& packagePath,
                                std::span<const PackageEntry> entries,
                                const ScannedPackage& scanned, BatchReporter& view, const ExtractionRules& rules = {});

// Folders already made for one package, so each is created only once.
using CreatedFolders = std::unordered_set<std::string>;

// Creates the sub-folders of the member's path under `folder` and replaces `name` with
// the member's full target path (empty when the name has nothing left to write).
// Returns 1 when the name had folder levels, 0 otherwise. `distinctNumber`: the
// member's PackageEntry::distinctNumber.
int CreateMemberFolders(const std::string& folder, std::string& name, BatchReporter& view,
                        CreatedFolders* created = nullptr, std::uint32_t distinctNumber = 0);

// Writes one member to `targetPath`, reading it from the package by its data offset.
// `packageFd`, when given, is the package already open for reading. With `memory`
// the member's bytes go there instead of to a file (what a file would have kept of
// them; the report is the same). A member that does not come out whole keeps what
// `salvage` says of its readable start.
MemberReport ExtractMember(const PackageEntry& entry, const std::string& packagePath,
                           const std::string& targetPath, int packageFd = -1, std::string* memory = nullptr,
                           SalvageRule salvage = SalvageRule::None);

} // namespace tavrin
