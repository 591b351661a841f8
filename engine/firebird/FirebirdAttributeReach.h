// How far each byte of a backup window is from the end of a definition record, counted
// in attributes: what lets the salvage's search for the next place records frame again
// give up at once where no record can end.
//
// A definition record is read attribute by attribute (`code, length byte, bytes`, a
// four-byte one possibly a long attribute `code, 04, int32 N, N bytes`) until the code
// 0; FrameRecord gives up after kMostAttributes of them. Garbage of short attributes
// (a run of 0x01 bytes reads as `01 01 01` again and again) then costs that many
// attributes at every byte the search tries, and the search tries every byte. The
// fewest attributes from a byte to a code 0 along either reading do not depend on
// where the record started, so they are worked out once for the whole window, from its
// end backwards, and a record whose first attribute is farther than kMostAttributes
// from any end is refused without reading it: exactly the records FrameRecord would
// refuse after reading them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/firebird/FirebirdBackupRecords.h"

namespace tavrin::fbk {

class AttributeReach {
public:
    // Works out the distances for the first `limit` bytes of `span` (all of it when it
    // is shorter); bytes past them count as next to an end.
    void Compute(const Span& span, std::size_t limit);

    // The fewest attributes read from `at` on before a code 0, or before the reading
    // leaves the computed bytes (where more bytes could still end it); kMostAttributes
    // + 1 stands for any number above kMostAttributes.
    unsigned From(const std::uint8_t* at) const
    {
        if (at < begin_ || at >= begin_ + fewest_.size())
            return 0;
        return fewest_[static_cast<std::size_t>(at - begin_)];
    }

    // The first byte past the computed ones.
    const std::uint8_t* End() const { return begin_ + fewest_.size(); }

private:
    const std::uint8_t* begin_ = nullptr;
    std::vector<std::uint16_t> fewest_;
};

} // namespace tavrin::fbk
