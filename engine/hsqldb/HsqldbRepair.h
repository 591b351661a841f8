// Repairs an embedded HSQLDB 1.8 database (the database/ folder of a package folder)
// after extraction, so LibreOffice connects to it and gets back every row that
// survived. Only members that did not come back whole are changed, and
// database/properties when it must say something else:
// - data missing or damaged while backup came back whole: properties say modified=yes,
//   which makes HSQLDB rebuild data from backup (and replay log) when it opens;
// - modified=yes but no whole backup: modified=no, or HSQLDB would throw data away;
// - properties lost: a new one only where it must ask for that restore (HSQLDB opens
//   a database without one, with every row, but then never uses the backup);
// - script cut: only whole lines kept, and the statements that create the user SA and
//   make it administrator appended when they were lost (without them LibreOffice's
//   connection fails, or sees no table);
// - data damaged with nothing to stand in for it: made safe to open (HsqldbDataFile).
#pragma once

#include <string>
#include <vector>

#include "engine/report/BatchReport.h"

namespace tavrin {

// The changes made to the database of `folder`, in the order made; `reports` are the
// extraction's reports of the package's members (DatabaseMemberState), every one the
// repair reads (HsqldbEngine), not a shortened list. Nothing is done for a folder
// without any of the database's files.
std::vector<DatabaseRepair> RepairHsqldb(const std::string& folder, const std::vector<MemberReport>& reports);

} // namespace tavrin
