#include "engine/firebird/FirebirdRecordReach.h"

#include <algorithm>

namespace tavrin::fbk {

void RecordReach::Compute(const Span& span, std::size_t limit)
{
    const std::size_t size = std::min(span.size, limit);
    begin_ = span.bytes;
    attributes_.assign(size, 0);
    runs_.assign(size, 0);
    constexpr unsigned kTooFar = kMostAttributes + 1;
    // Where a reading runs past the computed bytes the record may still end there: 0,
    // as FrameRecord would ask for more bytes (or find the file cut) rather than refuse.
    const auto attributesAt = [&](std::size_t position) -> unsigned {
        return position >= size ? 0 : attributes_[position];
    };
    const auto runsAt = [&](std::size_t position) -> std::uint32_t {
        return position >= size ? kOpen : runs_[position];
    };
    for (std::size_t position = size; position-- > 0;) {
        const std::uint8_t* bytes = span.bytes + position;

        // As a control byte: below 128 that many literal bytes follow, above it one byte
        // repeated 256 - c times.
        if (bytes[0] != 0) {
            const std::uint32_t count = bytes[0] < 128 ? bytes[0] : 256u - bytes[0];
            const std::uint32_t after = runsAt(position + 1 + (bytes[0] < 128 ? count : 1));
            runs_[position] = (after & kOpen) != 0 ? kOpen : std::min(after + count, kOpen - 1);
        }

        // As an attribute.
        if (bytes[0] == 0 || position + 1 >= size)
            continue; // an end code, or the attribute's length is not in the computed bytes
        const std::uint8_t length = bytes[1];
        unsigned fewest = attributesAt(position + 2 + length);
        if (length == 4) {
            if (position + 6 > size)
                continue;
            const std::uint32_t longLength =
                static_cast<std::uint32_t>(bytes[2]) | static_cast<std::uint32_t>(bytes[3]) << 8 |
                static_cast<std::uint32_t>(bytes[4]) << 16 | static_cast<std::uint32_t>(bytes[5]) << 24;
            if (longLength > 0 && longLength <= kLongestLongAttribute)
                fewest = std::min(fewest, attributesAt(position + 6 + longLength));
        }
        attributes_[position] = static_cast<std::uint16_t>(std::min(fewest + 1, kTooFar));
    }
}

} // namespace tavrin::fbk
