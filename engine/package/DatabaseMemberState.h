// The state of a member of a package's embedded database, told by the file in the
// package folder and the extraction's reports of its name: what a database engine's
// repair decides by, whichever engine it is.
#pragma once

#include <string>
#include <vector>

#include "engine/report/BatchReport.h"

namespace tavrin {

enum class MemberState {
    Missing,   // no file
    Whole,     // written whole, and its CRC matched or none was recorded
    Truncated, // only its readable start is there
    Damaged,   // whole length, but its CRC does not match: some bytes are wrong
};

// The state of `path` (relative to the package folder `folder`). The file is the one
// written last under that name, so the last report that wrote anything decides; a
// report that wrote nothing leaves an earlier copy's file as it was, and a file with no
// report at all counts as whole.
MemberState DatabaseMemberState(const std::string& folder, const std::string& path,
                                const std::vector<MemberReport>& reports);

} // namespace tavrin
