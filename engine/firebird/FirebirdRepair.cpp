/*
 * Decides from the extraction reports whether the package's Firebird backup needs repair, hands it
 * to SalvageFirebirdBackup and turns the salvage result into one DatabaseRepair with an action and
 * a readable detail. RepairFirebird asks DatabaseMemberState for the backup's state, and a missing
 * or whole backup yields an empty list. Otherwise the salvage gets the same path as both of its
 * arguments, and Described maps the result's outcome and counts into the record that is returned.
 */
#include "engine/firebird/FirebirdRepair.h"

#include "engine/firebird/FirebirdBackupSalvage.h"
#include "engine/package/DatabaseMemberState.h"
#include "platform/PathJoin.h"

namespace tavrin {
namespace {

constexpr const char* kBackup = "database/firebird.fbk";

// Count, a space, then the singular noun only for exactly 1: Plural(1, "row", "rows") gives "1
// row", while 0 and 2 give "0 rows" and "2 rows".
std::string Plural(std::uint64_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Whole, NotABackup and Failed each return early with an action saying the backup was kept as it
// is; only Salvaged falls through to the itemised text below.
DatabaseRepair Described(const FirebirdSalvage& salvage)
{
    DatabaseRepair repair;
    repair.member = kBackup;
    repair.rowsKept = salvage.rowsKept;
    repair.rowsDropped = salvage.rowsDropped;
    // Whatever the salvage made of it, the backup was damaged: rows may be lost or changed.
    repair.rowsMayBeLost = true;
    const std::string damaged = std::string(kBackup) + " is damaged";
    switch (salvage.outcome) {
    case FirebirdSalvage::Outcome::Whole:
        repair.action = DatabaseRepairAction::FirebirdBackupChecked;
        repair.detail = damaged + ", but each of its records reads whole: kept as it is, a damaged byte inside "
                                      "a row may have changed a value";
        return repair;
    case FirebirdSalvage::Outcome::NotABackup:
        repair.action = DatabaseRepairAction::FirebirdBackupUnreadable;
        repair.detail = damaged + " at its start, no Firebird backup header was found: kept as it is, "
                                      "LibreOffice may not open the database";
        return repair;
    case FirebirdSalvage::Outcome::Failed:
        repair.action = DatabaseRepairAction::FirebirdBackupNotSalvaged;
        repair.detail = damaged + ", salvaging it failed (" + salvage.error + "): kept as it is";
        return repair;
    case FirebirdSalvage::Outcome::Salvaged: break;
    }
    repair.action = DatabaseRepairAction::FirebirdBackupSalvaged;
    std::string detail = damaged + ", salvaged record by record: " + Plural(salvage.rowsKept, "row", "rows") + " kept";
    // rowsDropped counts both the rows inside skipped stretches and the rows left out for damaged
    // values, so subtracting the latter leaves the former: 12 dropped with 3 damaged-value rows
    // reports "at least 9 rows".
    const std::uint64_t rowsInStretches = salvage.rowsDropped - salvage.rowsWithDamagedValues;
    // Each clause is appended only when its count or flag is set, so a salvage that only kept rows
    // reads "..., salvaged record by record: N rows kept".
    if (salvage.stretchesSkipped > 0)
        detail += ", " + Plural(salvage.stretchesSkipped, "damaged stretch", "damaged stretches") + " skipped (" +
                  Plural(salvage.bytesSkipped, "byte", "bytes") +
                  (rowsInStretches > 0 ? ", with at least " + Plural(rowsInStretches, "row", "rows") + " in them" : "") +
                  ")";
    if (salvage.rowsWithDamagedValues > 0)
        detail += ", " + Plural(salvage.rowsWithDamagedValues, "row", "rows") +
                  " left out whose values are damaged (a text longer than its column, a null flag or text that cannot be)";
    // tableDataCut only chooses the wording, rows against anything, for an end that was lost.
    if (salvage.endLost)
        detail += salvage.tableDataCut ? ", the rows after the damage are lost and the backup is ended there"
                                       : ", what followed the damage is lost and the backup is ended there";
    repair.detail = detail;
    return repair;
}

} // namespace

std::vector<DatabaseRepair> RepairFirebird(const std::string& folder, const std::vector<MemberReport>& reports)
{
    // A backup that came back whole needs nothing; cut, salvaged or damaged ones do.
    const MemberState state = DatabaseMemberState(folder, kBackup, reports);
    if (state == MemberState::Missing || state == MemberState::Whole)
        return {};
    // WithTrailingSlash makes the join correct whether or not the folder already ends in a
    // separator.
    const std::string path = platform::WithTrailingSlash(folder) + kBackup;
    return {Described(SalvageFirebirdBackup(path, path))};
}

} // namespace tavrin
