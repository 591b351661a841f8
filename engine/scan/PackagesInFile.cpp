/*
 * Splits one scan list into the packages written one after another in the file. SplitPackages
 * first cuts the members into runs, at a second `mimetype` member or at an end record found in the
 * bytes between two members. It then keeps as package starts only the runs that hold something
 * besides `mimetype` members, with lost members counting as something. Packages beyond
 * `maxPackages` become start indices inside the last one kept, and each lost member goes to the
 * package of the listed entry before it, its position counted again from that package's start. The
 * two log helpers turn the result into log text and per-package paths.
 */
#include "engine/scan/PackagesInFile.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>

#include "engine/common/SafeMemberPath.h"
#include "engine/scan/PackageBytes.h"

namespace tavrin {
namespace {

constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kChunkSize = std::size_t{1} << 16;

bool IsMimetype(const std::string& name)
{
    // The name is compared as SafeMemberPath gives it, not as stored.
    return SafeMemberPath(name) == "mimetype";
}

// True when an end-of-central-directory record lies whole between `from` and `to`.
// Each gap between members is read once, so all of them together cost at most one
// read of the file.
bool EndRecordBetween(int fd, std::uint64_t from, std::uint64_t to)
{
    // A gap shorter than one end record cannot hold a whole record. So can no gap at all, where
    // the next header's latest start lies at or before the previous member's end.
    if (to <= from || to - from < kEndRecordSize)
        return false;
    // The buffer is never larger than the gap or 64 KiB, so a gap of 30 bytes is read once, 30
    // bytes long.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(to - from, kChunkSize)));
    std::uint64_t at = from;
    while (at + kEndRecordSize <= to) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - at));
        const std::size_t got = ReadAt(fd, at, buffer.data(), want);
        // Fewer than four bytes cannot hold a signature; a failed read or the end of the file ends
        // the search as "no record".
        if (got < 4)
            return false;
        const unsigned char* p = buffer.data();
        const unsigned char* end = buffer.data() + got;
        while (const void* found = ::memmem(p, static_cast<std::size_t>(end - p), "PK\5\6", 4)) {
            const auto* record = static_cast<const unsigned char*>(found);
            // A signature counts only if its whole 22-byte record fits before `to`: with from 100
            // and to 130, one at buffer offset 5 gives 127 and counts, one at offset 10 gives 132
            // and is passed over.
            if (at + static_cast<std::uint64_t>(record - buffer.data()) + kEndRecordSize <= to)
                return true;
            p = record + 1;
        }
        // A short read means the file ended before `to`, so nothing further can be read.
        if (got < want)
            return false;
        at += got - 3; // a signature across two reads is seen whole in the second
    }
    return false;
}

// Where the local header of `entry` ends at the latest: its name and fixed fields lie
// before its data (an extra field may lie between).
std::uint64_t HeaderStartBound(const PackageEntry& entry)
{
    const std::uint64_t header = kLocalHeaderSize + entry.name.size();
    // Example: data at 1000 for "content.xml" (11 bytes) gives 959; the header starts there, or
    // earlier if it has an extra field. A data offset smaller than the fixed part gives 0.
    return entry.dataOffset >= header ? entry.dataOffset - header : 0;
}

} // namespace

PackagesInFile SplitPackages(int fd, ScanList entries, std::vector<LostMember> lost,
                             std::size_t maxPackages)
{
    // A bound of 0 is taken as 1, so one package is always kept and packageStarts[kept - 1] below
    // exists.
    maxPackages = std::max<std::size_t>(maxPackages, 1);
    const std::size_t count = entries.size();

    // Runs of members, each starting where a package may start (indices into entries).
    std::vector<std::size_t> starts{0};
    // runHasMimetype tells whether the current run already holds a `mimetype`; a second one starts
    // a new run, which then holds exactly one.
    bool runHasMimetype = count > 0 && IsMimetype(entries[0].name);
    for (std::size_t i = 1; i < count; ++i) {
        const PackageEntry& before = entries[i - 1];
        const bool mimetype = IsMimetype(entries[i].name);
        const std::uint64_t beforeEnds = before.dataOffset + before.compressedSize;
        // The gap searched runs from the end of the previous member's compressed data to the
        // latest start of this member's header. Example: members mimetype, a, mimetype, b give
        // runs starting at 0 and 2.
        if ((mimetype && runHasMimetype) || EndRecordBetween(fd, beforeEnds, HeaderStartBound(entries[i]))) {
            starts.push_back(i);
            runHasMimetype = mimetype;
        } else {
            runHasMimetype = runHasMimetype || mimetype;
        }
    }

    // The run each lost member belongs to: the one of the listed member before it.
    auto runOf = [&](std::size_t listedBefore) {
        // listedBefore counts the listed entries ahead of the lost member, so index listedBefore -
        // 1 is the entry just before it, and upper_bound finds the last run starting at or before
        // it. A lost member ahead of every entry belongs to run 0.
        if (listedBefore == 0)
            return std::size_t{0};
        const auto after = std::upper_bound(starts.begin(), starts.end(), listedBefore - 1);
        return static_cast<std::size_t>(std::distance(starts.begin(), after)) - 1;
    };
    std::vector<bool> runHasMore(starts.size(), false);
    for (std::size_t run = 0; run < starts.size(); ++run) {
        const std::size_t end = run + 1 < starts.size() ? starts[run + 1] : count;
        for (std::size_t i = starts[run]; i < end && !runHasMore[run]; ++i)
            runHasMore[run] = !IsMimetype(entries[i].name);
    }
    for (const LostMember& member : lost)
        runHasMore[runOf(member.listedBefore)] = true;

    // A run of mimetype members alone stays with the package before it.
    std::vector<std::size_t> packageStarts{0};
    // Run 0 is always a package start, even when it holds only `mimetype` members.
    for (std::size_t run = 1; run < starts.size(); ++run)
        if (runHasMore[run])
            packageStarts.push_back(starts[run]);

    PackagesInFile result;
    result.entries = std::move(entries);
    // Example: starts {0, 5, 9, 14} with a bound of 2 keep two packages; the one starting at 5
    // gets foldedStarts {4, 9}, and foldedIntoLast is 2.
    const std::size_t kept = std::min(packageStarts.size(), maxPackages);
    result.foldedIntoLast = packageStarts.size() - kept;
    result.packages.resize(kept);
    for (std::size_t p = kept; p < packageStarts.size(); ++p)
        result.packages.back().foldedStarts.push_back(packageStarts[p] - packageStarts[kept - 1]);
    // Once trimmed, the last kept package's range runs to the end of the list and takes in the
    // folded packages' members.
    packageStarts.resize(kept);
    // The spans are taken only after result.entries holds the list, so they point into the buffer
    // the returned result owns.
    const std::span<PackageEntry> all(result.entries);
    for (std::size_t p = 0; p < kept; ++p) {
        const std::size_t begin = packageStarts[p];
        // An empty scan list gives one package with an empty span and firstOffset 0.
        const std::size_t end = p + 1 < kept ? packageStarts[p + 1] : count;
        PackageMembers& package = result.packages[p];
        package.entries = all.subspan(begin, end - begin);
        package.firstOffset = begin < count ? package.entries.front().dataOffset : 0;
    }
    // Example: listedBefore 7 with package starts {0, 5} lands in the package starting at 5 and
    // becomes 2. Members of folded packages land in the last kept one.
    for (LostMember& member : lost) {
        std::size_t p = 0;
        if (member.listedBefore > 0) {
            const auto after = std::upper_bound(packageStarts.begin(), packageStarts.end(), member.listedBefore - 1);
            p = static_cast<std::size_t>(std::distance(packageStarts.begin(), after)) - 1;
        }
        member.listedBefore -= packageStarts[p];
        result.packages[p].lost.push_back(std::move(member));
    }
    return result;
}

LogLines PackagesInFileLogLines(const std::string& packagePath, const PackagesInFile& packages)
{
    LogLines lines;
    // A file holding a single package adds no line.
    if (packages.found() <= 1)
        return lines;
    std::string starts;
    // Package 1 starts at the file's first member, so the text names packages 2 onwards, e.g. "2
    // at byte 4096, 3 at byte 9000". Folded packages are not in it.
    for (std::size_t p = 1; p < packages.packages.size(); ++p)
        starts += (p == 1 ? "" : ", ") + std::to_string(p + 1) + " at byte " +
                  std::to_string(packages.packages[p].firstOffset);
    lines.push_back({packagePath + " the file holds " + std::to_string(packages.found()) +
                         " packages, each is rebuilt on its own and saved beside the first with its number after the "
                         "name (package " + starts + ")....\r\n",
                     kBlack});
    if (packages.foldedIntoLast > 0)
        lines.push_back({packagePath + " only the first " + std::to_string(packages.packages.size()) +
                             " packages are rebuilt on their own, the last " + std::to_string(packages.foldedIntoLast) +
                             " are rebuilt with package " + std::to_string(packages.packages.size()) +
                             ": a member whose name is already there is saved under a name of its own....\r\n",
                         kRed});
    return lines;
}

std::string PackageLogPath(const std::string& packagePath, std::size_t number)
{
    // Numbers 0 and 1 both give the bare path; 3 gives the path followed by " (package 3)".
    return number <= 1 ? packagePath : packagePath + " (package " + std::to_string(number) + ")";
}

} // namespace tavrin
