#include "engine/firebird/FirebirdEngine.h"

#include "engine/firebird/FirebirdRepair.h"

namespace tavrin {
namespace {

constexpr const char* kFilesFolder = "database/";
constexpr const char* kBackup = "database/firebird.fbk";

bool Embeds(const PackageTree& tree)
{
    return tree.Has(kBackup) || tree.Has("database/firebird.fdb");
}

bool ReadsMember(const std::string& path)
{
    return path == kBackup;
}

// The backup gives back the records whose bytes are there.
SalvageRule SalvageRuleFor(const std::string& name)
{
    return name == kBackup ? SalvageRule::Bytes : SalvageRule::None;
}

// The salvage reads the backup and writes the database beside it.
std::vector<DatabaseRepair> Repair(PackageTree& tree, const std::vector<MemberReport>& reports)
{
    tree.OnDisk(kFilesFolder);
    return RepairFirebird(tree.folder(), reports);
}

constexpr DatabaseEngine kFirebird{"Firebird", "sdbc:embedded:firebird", kFilesFolder, Embeds, ReadsMember,
                                   SalvageRuleFor, Repair};

} // namespace

const DatabaseEngine& FirebirdEngine()
{
    return kFirebird;
}

} // namespace tavrin
