// The repair of one package, every step in the order it runs: the one place to read
// to learn what a repair does, and where a new recovery step goes.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/report/BatchReport.h"
#include "engine/members/MemberExtractor.h"
#include "engine/members/PackageTree.h"
#include "engine/members/TreeMemoryBudget.h"
#include "engine/scan/ScannedPackage.h"
#include "engine/report/ThreadContext.h"

namespace tavrin {

// The vendor's support address named in the extraction failure lines.
inline constexpr const char* kSupportAddress = "support@tavrinlumiq.example";

struct RepairJob {
    std::string path;   // the damaged package
    std::string folder; // its package folder in the workspace, made here
    // Why the package cannot be repaired before it is opened (an unusable workspace);
    // empty when it can.
    std::string refusal;
    // The batch's budget for members kept in memory; none: every member is a file.
    std::shared_ptr<TreeMemoryBudget> memory;
};

// Repairs one package into its folder: logs every step, drives the file progress bar,
// and returns the report of what was done (its result always set), with the tree of
// every package repaired for the save.
PackageReport RepairPackage(const RepairJob& job, ThreadContext& context);

// Steps 4 to 6 of a package's repair: its members into `tree`, copied or inflated and
// checked; then, when any was written, their names made readable and content.xml
// written anew where it did not come back whole. Logs their lines after `logPath` and
// fills the report's members, renamings and documents. RepairPackage runs it; tests of
// what these steps leave in a package folder run it alone.
MemberExtraction ExtractPackageMembers(PackageTree& tree, const std::string& logPath, std::span<const PackageEntry> entries,
                                       const ScannedPackage& package, BatchReporter& view, PackageReport& report);

// The job list's repair state after a repair with this result: 1 when the package was
// opened and its extraction attempted, also when nothing was found; 0 when nothing
// could be recovered or the repair stopped before it; none (the state stays as it
// was) when the package could not be opened.
std::optional<int> JobStateAfterRepair(PackageResult result);

} // namespace tavrin
