#include "engine/package/DatabaseMemberState.h"

#include <sys/stat.h>

#include <optional>

#include "engine/common/SafeMemberPath.h"
#include "platform/PathJoin.h"

namespace tavrin {

MemberState DatabaseMemberState(const std::string& folder, const std::string& path,
                                const std::vector<MemberReport>& reports)
{
    struct stat info {};
    if (::lstat(platform::JoinPath(folder, path).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return MemberState::Missing;
    std::optional<MemberState> state;
    for (const MemberReport& report : reports) {
        if (SafeMemberPath(report.name, report.distinctNumber) != path)
            continue;
        switch (report.outcome) {
        case MemberOutcome::Written:
            state = report.crcCheck == CrcCheck::Mismatch ? MemberState::Damaged : MemberState::Whole;
            break;
        case MemberOutcome::CutShort:
        case MemberOutcome::Salvaged: state = MemberState::Truncated; break;
        case MemberOutcome::NotInflated:
        case MemberOutcome::NotWritten:
        case MemberOutcome::NotRead: break;
        }
    }
    return state.value_or(MemberState::Whole);
}

} // namespace tavrin
