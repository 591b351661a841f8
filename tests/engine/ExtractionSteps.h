// The extraction steps of a repair (members, readable names, content.xml) run on their
// own, through the repair's own ExtractPackageMembers, for tests that check what they
// leave in a package folder without the scan's log lines or the steps after them.
#pragma once

#include <string>

#include "engine/batch/PackageRepair.h"
#include "engine/members/PackageTree.h"
#include "engine/report/WorkView.h"

namespace tavrin::test {

// Runs steps 4 to 6 into `folder` (every member a file: the tree has no memory budget)
// and fills `report` as RepairPackage does; returns what the member step returned.
inline MemberExtraction RunExtractionSteps(const std::string& folder, const std::string& packagePath,
                                           const ScanList& entries, const ScannedPackage& scanned, WorkView& view,
                                           PackageReport& report)
{
    PackageTree tree(folder);
    return ExtractPackageMembers(tree, packagePath, entries, scanned, view, report);
}

} // namespace tavrin::test
