#include "engine/firebird/FirebirdEngine.h"

#include <sys/stat.h>

#include "engine/firebird/FirebirdRepair.h"
#include "platform/PathJoin.h"

namespace tavrin {
namespace {

constexpr const char* kBackup = "database/firebird.fbk";

bool Embeds(const std::string& folder)
{
    for (const char* name : {kBackup, "database/firebird.fdb"}) {
        struct stat info {};
        if (::lstat(platform::JoinPath(folder, name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return true;
    }
    return false;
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

constexpr DatabaseEngine kFirebird{"Firebird", "sdbc:embedded:firebird", Embeds, ReadsMember, SalvageRuleFor,
                                   RepairFirebird};

} // namespace

const DatabaseEngine& FirebirdEngine()
{
    return kFirebird;
}

} // namespace tavrin
