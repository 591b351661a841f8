// How far each byte of a backup window is from where a record could end: what lets the
// salvage's search for the next place records frame again give up at once where no
// record can end, instead of reading on from every byte it tries.
//
// A definition record is read attribute by attribute (`code, length byte, bytes`, a
// four-byte one possibly a long attribute `code, 04, int32 N, N bytes`) until the code
// 0; FrameRecord gives up after kMostAttributes of them. Garbage of short attributes
// (a run of 0x01 bytes reads as `01 01 01` again and again) then costs that many
// attributes at every byte the search tries, and the search tries every byte. The
// fewest attributes from a byte to a code 0 along either reading do not depend on
// where the record started, so they are worked out once for the window, from its end
// backwards, and a record whose first attribute is farther than kMostAttributes from
// any end is refused without reading it.
//
// A row's run-length compressed bytes are read run by run until they make the row's
// length; a control byte 0 is damage. How many bytes the runs from a byte make before
// they meet a control byte 0 does not depend on the row either: a row whose runs meet
// one before making its length is refused without reading them.
//
// Both refuse exactly the records FrameRecord would refuse after reading them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/firebird/FirebirdBackupRecords.h"

namespace tavrin::fbk {

class RecordReach {
public:
    // Works out the distances for the first `limit` bytes of `span` (all of it when it
    // is shorter); bytes past them count as next to an end.
    void Compute(const Span& span, std::size_t limit);

    // The fewest attributes read from `at` on before a code 0, or before the reading
    // leaves the computed bytes (where more bytes could still end it); kMostAttributes
    // + 1 stands for any number above kMostAttributes.
    unsigned AttributesFrom(const std::uint8_t* at) const
    {
        return Within(at) ? attributes_[static_cast<std::size_t>(at - begin_)] : 0;
    }

    // True when the runs read from `at` on meet a control byte 0 within the computed
    // bytes before they make `length` bytes.
    bool RunsEndBefore(const std::uint8_t* at, std::uint32_t length) const
    {
        if (!Within(at))
            return false;
        const std::uint32_t made = runs_[static_cast<std::size_t>(at - begin_)];
        return (made & kOpen) == 0 && made < length;
    }

    // The first byte past the computed ones.
    const std::uint8_t* End() const { return begin_ + attributes_.size(); }

private:
    // Set in runs_ where the runs leave the computed bytes before a control byte 0.
    static constexpr std::uint32_t kOpen = 0x80000000u;

    bool Within(const std::uint8_t* at) const { return at >= begin_ && at < begin_ + attributes_.size(); }

    const std::uint8_t* begin_ = nullptr;
    std::vector<std::uint16_t> attributes_;
    // The bytes the runs from each byte make up to a control byte 0 (at most kOpen - 1),
    // or kOpen when they leave the computed bytes first.
    std::vector<std::uint32_t> runs_;
};

} // namespace tavrin::fbk
