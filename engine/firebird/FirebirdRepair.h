// Repairs an embedded Firebird database (database/firebird.fbk of a package folder)
// after extraction: a backup that did not come back whole (its CRC failed, or it was
// cut short) is salvaged record by record, so that LibreOffice restores the definitions
// and every whole row instead of refusing the whole database.
#pragma once

#include <string>
#include <vector>

#include "engine/report/BatchReport.h"

namespace tavrin {

// The changes made to the backup of `folder`; `reports` are the extraction's reports
// of the package's members (DatabaseMemberState), every one the repair reads
// (FirebirdEngine). Nothing is done for a backup that came back whole.
std::vector<DatabaseRepair> RepairFirebird(const std::string& folder, const std::vector<MemberReport>& reports);

} // namespace tavrin
