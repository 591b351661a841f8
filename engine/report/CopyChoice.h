// Which copy of a member the repair kept when a package held several of one path, and
// why: the words the activity log and the machine-readable report use for the choice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrin {

enum class CopyReason {
    CentralDirectory, // a central directory that survived points at it
    MatchesCrc,       // its bytes match the CRC-32 recorded for them
    Whole,            // it inflates or copies whole; the others do not
    First,            // none is better than the others: the first in the file
};

// The copies of one member path, the one kept and the ones left aside.
struct MemberCopies {
    std::string name;            // the kept copy's name as recorded
    std::uint64_t keptOffset = 0; // data offsets
    CopyReason reason = CopyReason::First;
    bool keptMatchesCrc = false;
    std::vector<std::uint64_t> asideOffsets; // the first kMaxOffsetsListed of them
    std::uint64_t asideCount = 0;

    static constexpr std::size_t kMaxOffsetsListed = 5;
};

struct CopyChoice {
    std::vector<MemberCopies> names; // for the first kMaxFailedMembersListed paths with copies
    std::uint64_t namesNotListed = 0; // further paths with copies, only counted
    std::uint64_t copiesSetAside = 0; // in all
};

const char* ToString(CopyReason reason);

} // namespace tavrin
