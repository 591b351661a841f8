/*
 * Gives each database repair action its stable report code through one lookup table, and builds a
 * repair's activity-log line from its detail text.
 */
#include "engine/report/DatabaseRepair.h"

namespace tavrin {
namespace {

struct ActionRow {
    DatabaseRepairAction action;
    const char* code;
};

// ActionCode scans these rows in order and the first matching row wins; a value with no row here
// gets the first row's code, "failed".
constexpr ActionRow kActions[] = {
    {DatabaseRepairAction::Failed, "failed"},
    {DatabaseRepairAction::PropertiesWritten, "properties-written"},
    {DatabaseRepairAction::RestoreFromBackup, "restore-from-backup"},
    {DatabaseRepairAction::ModifiedCleared, "modified-cleared"},
    {DatabaseRepairAction::ScriptLinesDropped, "script-lines-dropped"},
    {DatabaseRepairAction::ScriptCompleted, "script-completed"},
    {DatabaseRepairAction::ScriptRebuilt, "script-rebuilt"},
    {DatabaseRepairAction::ScriptNotRebuilt, "script-not-rebuilt"},
    {DatabaseRepairAction::RowsCarved, "rows-carved"},
    {DatabaseRepairAction::DataKept, "data-kept"},
    {DatabaseRepairAction::DataLeftOut, "data-left-out"},
    {DatabaseRepairAction::DataMended, "data-mended"},
    {DatabaseRepairAction::FirebirdBackupChecked, "firebird-backup-checked"},
    {DatabaseRepairAction::FirebirdBackupUnreadable, "firebird-backup-unreadable"},
    {DatabaseRepairAction::FirebirdBackupNotSalvaged, "firebird-backup-not-salvaged"},
    {DatabaseRepairAction::FirebirdBackupSalvaged, "firebird-backup-salvaged"},
};

} // namespace

const char* ActionCode(DatabaseRepairAction action)
{
    for (const ActionRow& row : kActions)
        if (row.action == action)
            return row.code;
    return kActions[0].code;
}

std::string DatabaseRepairLogText(const DatabaseRepair& repair)
{
    // The detail text is followed by four dots and the CRLF ending that log lines use.
    return repair.detail + "....\r\n";
}

} // namespace tavrin
