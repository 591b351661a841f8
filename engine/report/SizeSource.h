// Where the sizes of a member the repair read came from: the words the report uses for it.
#pragma once

#include <cstdint>

namespace tavrin {

// Where a member's sizes came from.
enum class SizeSource : std::uint8_t {
    LocalHeader,
    DataDescriptor,
    // The header had none and no descriptor was found: the deflate stream was inflated
    // to its end, and the descriptor behind it, where one was, agreed.
    Inflation,
    InflationAndDescriptor,
    // The header's compressed size did not end where a member can end; the stream was
    // inflated to its end, and gave the size and CRC the header recorded.
    CompressedSizeCorrected,
    // A stored member whose sizes were lost: it ends where its bytes give the CRC-32 the
    // package recorded, at a place a member can end.
    RecordedCrc,
};

} // namespace tavrin
