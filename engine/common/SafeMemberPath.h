// A member name of a package turned into a path inside the package folder. Every step
// that maps a member to a file (the scan's package split, the copy choice, extraction,
// the database repairs) goes through this one function, so they agree on which file a
// member is.
#pragma once

#include <cstdint>
#include <string>

namespace tavrin {

// The member name as a path relative to the package folder: ':' removed, '\' taken as
// a separator, empty, "." and ".." components dropped, so the result never leads
// outside the folder, and a zero byte written as %00. Empty when nothing is left.
std::string SafeMemberPath(const std::string& memberName);

// The path of a member whose SafeMemberPath another member of the package already
// takes (the copy choice numbers it, MemberCopies): "~N" after it when `distinctNumber`
// is not 0, the rule a readable name uses to stay apart from another.
std::string SafeMemberPath(const std::string& memberName, std::uint32_t distinctNumber);

} // namespace tavrin
