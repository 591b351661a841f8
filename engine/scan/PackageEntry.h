// One member found in a damaged package by the scanner, and the list of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/report/SizeSource.h"

namespace tavrin {

// Longest member name kept; longer names are cut to this many bytes (a header's name
// may hold the signatures of further headers, so names of 64 KB would cost the scan
// list far more than the file). A cut name keeps the CRC-32 of the whole one
// (PackageEntry::cutNameCrc), so that two names alike in their first bytes stay two.
inline constexpr std::size_t kMaxMemberNameLength = 1023;

// A repair reports this many failing members of a package one by one, and only counts
// the rest: a file of fake headers would otherwise make a report line of each.
inline constexpr std::size_t kMaxFailedMembersListed = 100;

inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflated = 8;

// True for the compression methods of other writers that this program does not decode:
// shrink, reduce, implode, deflate64, the old IBM ones, bzip2, LZMA, zstd, xz, JPEG,
// WavPack, PPMd and AES encryption. Any other number than stored and deflated is taken
// as a damaged method field, and the member decoded as its sizes say.
constexpr bool IsForeignMethod(std::uint16_t method)
{
    return (method >= 1 && method <= 6) || method == 9 || method == 10 || method == 12 || method == 14 ||
           method == 16 || method == 18 || method == 19 || method == 93 || method == 95 || method == 96 ||
           method == 97 || method == 98 || method == 99;
}

struct PackageEntry {
    // The name's bytes as they stand in the local header (ISO-8859-1 when read as text),
    // zero bytes included, '/' between folder levels; or the UTF-8 name of the header's
    // Unicode Path extra field when that field's CRC-32 is the one of those bytes.
    std::string name;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    // Offset of the first byte after the extra field.
    std::uint64_t dataOffset = 0;
    // The CRC-32 the package recorded for the member (local header or descriptor). 0
    // stands for none: writers leave 0 in the header when the CRC follows the data, and
    // the one member whose true CRC is 0, the empty one, has nothing to check.
    std::uint32_t recordedCrc = 0;
    SizeSource sizeSource = SizeSource::LocalHeader;
    // The compression method of the local header. A stored member is copied; one of
    // equal sizes is too, whatever its method says (and tried as deflated when its copy
    // misses the recorded CRC); a member of a foreign method is reported as not
    // decoded; all others are inflated.
    std::uint16_t method = kMethodDeflated;
    // The CRC-32 of the whole name when `name` was cut to kMaxMemberNameLength, so two
    // members whose names differ only behind the cut are never copies of one; 0 for a
    // name kept whole.
    std::uint32_t cutNameCrc = 0;
    // Not 0 when another member of the package, of another name, is saved at this
    // member's SafeMemberPath: the member is saved at that path with "~N" after it
    // (SafeMemberPath's second form). Set by the copy choice.
    std::uint32_t distinctNumber = 0;

    friend bool operator==(const PackageEntry&, const PackageEntry&) = default;
};

// The hidden scan list: the entries of the package being repaired, in file order.
using ScanList = std::vector<PackageEntry>;

} // namespace tavrin
