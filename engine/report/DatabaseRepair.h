// A change the repair made to a package's embedded database after extraction, so that
// it opens with the rows that survived. What such a change can be is one list: each
// action has one stable code for machine-readable reports, in one table. A new kind of
// database repair is a new value here and a new row in the table.
#pragma once

#include <cstdint>
#include <string>

namespace tavrin {

enum class DatabaseRepairAction {
    Failed,                    // a file of the database could not be read or written
    // HSQLDB
    PropertiesWritten,         // a lost properties file written anew
    RestoreFromBackup,         // data not whole: HSQLDB rebuilds it from the backup
    ModifiedCleared,           // modified=yes without a whole backup set to no
    ScriptLinesDropped,        // the lines of a damaged script HSQLDB could not run left out
    ScriptCompleted,           // a cut script ended at its last whole line, the user lines added
    ScriptRebuilt,             // a lost script written anew from carved rows
    ScriptNotRebuilt,          // a lost script that could not be written anew
    RowsCarved,                // carved rows written into the surviving script
    DataKept,                  // damaged data kept as it is (nothing could mend it)
    DataLeftOut,               // data shorter than its header removed
    DataMended,                // broken rows of data cleared so that HSQLDB opens it
    // Firebird
    FirebirdBackupChecked,     // a damaged backup whose every record reads whole, kept
    FirebirdBackupUnreadable,  // no backup header found, kept as it is
    FirebirdBackupNotSalvaged, // salvaging the backup failed, kept as it is
    FirebirdBackupSalvaged,    // the backup rewritten record by record
};

// The stable code of the action for machine-readable reports ("restore-from-backup", ...).
const char* ActionCode(DatabaseRepairAction action);

struct DatabaseRepair {
    DatabaseRepairAction action = DatabaseRepairAction::Failed;
    std::string member;             // the file of the package folder it changed
    std::string detail;             // what was done, in words, as in the activity log
    bool rowsMayBeLost = false;     // rows of the database are missing or may be wrong
    std::uint64_t rowsCarved = 0;   // rows read from the data file without the script
    std::uint64_t rowsDropped = 0;  // rows or statements left out (unreadable, twice, damaged)
    std::uint64_t rowsKept = 0;     // rows a salvaged backup still holds
    bool namesGuessed = false;      // table or column names made up (TABLE1, COL1...)
};

// The activity log text of a repair, after the package path: " <detail>....\r\n".
std::string DatabaseRepairLogText(const DatabaseRepair& repair);

} // namespace tavrin
