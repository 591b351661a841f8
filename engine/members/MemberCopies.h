// Several copies of one member in a package: a damaged copy after a whole one, a member
// written twice, one name spelled with "./" or "//". Names that only come to the same
// path ("g:h" and "gh", "x\\y" and "x/y", two long names alike up to the scan's cut)
// are distinct members, and so are members of one name in packages rebuilt together;
// each of those is kept, the later ones at a path of their own. Every copy would be written to the same file, the
// last one winning, even a cut one. Before extraction one copy per member path is
// chosen, in this order: the copy a surviving central directory points at; a copy
// whose bytes match its recorded CRC-32 over one that does not; a whole copy over a cut
// or broken one; then the first in the file. Each member is then extracted once.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/report/CopyChoice.h"
#include "engine/report/LogLine.h"
#include "engine/scan/PackageEntry.h"

namespace tavrin {

// Leaves one entry per member in `entries` (file order kept), says what was set aside,
// and numbers the members that would be saved at a path an earlier one takes
// (PackageEntry::distinctNumber). The copies are judged by reading them from the package open as `fd` (`length`
// bytes), within a bound on the bytes read; `running` may be null.
CopyChoice ChooseMemberCopies(int fd, std::uint64_t length, ScanList& entries,
                              const std::atomic<int>* running = nullptr);

// The same for one package's part of a scan list: the entries kept are moved to the
// front of `entries`, which is narrowed to them; the ones behind are left empty.
// `partStarts` (increasing) are the indices where a further package rebuilt with this
// one starts: no member of one is a copy of a member of another.
CopyChoice ChooseMemberCopies(int fd, std::uint64_t length, std::span<PackageEntry>& entries,
                              const std::atomic<int>* running = nullptr,
                              std::span<const std::size_t> partStarts = {});

// The activity log text for one path's copies, after the package path: " member ...\r\n".
std::string MemberCopiesLogText(const MemberCopies& copies);

// One line per path with copies left aside (black when the kept copy matches its CRC,
// red otherwise), then one counting the paths not listed.
LogLines MemberCopiesLogLines(const std::string& packagePath, const CopyChoice& choice);

} // namespace tavrin
