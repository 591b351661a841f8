#include "engine/hsqldb/HsqldbEngine.h"

#include "engine/hsqldb/HsqldbMemberNames.h"
#include "engine/hsqldb/HsqldbRepair.h"
#include "engine/package/ContentXml.h"

namespace tavrin {
namespace {

constexpr const char* kFilesFolder = "database/";

// Older Base versions always embedded HSQLDB and marked it nowhere, so any folder may
// hold it: the table asks this engine last.
bool Embeds(const PackageTree&)
{
    return true;
}

bool ReadsMember(const std::string& path)
{
    return path == kHsqldbScript || path == kHsqldbProperties || path == kHsqldbData ||
           path == kHsqldbBackup;
}

// HSQLDB reads its script and log line by line, and a cut line fails the whole
// connection, so only their whole lines are kept; its data file gives back the rows
// whose bytes are there.
SalvageRule SalvageRuleFor(const std::string& name)
{
    if (name == kHsqldbScript || name == kHsqldbLog)
        return SalvageRule::WholeLines;
    if (name == kHsqldbData)
        return SalvageRule::Bytes;
    return SalvageRule::None;
}

// The script check, the row carving and the log replay read the database's files; the
// names of lost tables come from content.xml and the forms' documents.
std::vector<DatabaseRepair> Repair(PackageTree& tree, const std::vector<MemberReport>& reports)
{
    tree.OnDisk(kFilesFolder);
    tree.OnDiskWhere(IsReadByContentXml);
    return RepairHsqldb(tree.folder(), reports);
}

constexpr DatabaseEngine kHsqldb{"HSQLDB", "sdbc:embedded:hsqldb", kFilesFolder, Embeds, ReadsMember, SalvageRuleFor,
                                 Repair};

} // namespace

const DatabaseEngine& HsqldbEngine()
{
    return kHsqldb;
}

} // namespace tavrin
