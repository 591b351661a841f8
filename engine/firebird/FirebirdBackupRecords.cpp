/*
 * Frames the records of a gbak backup stream and reads a definition record's attributes back out.
 * Frame checks the type byte against the Place. It sends end markers, rows and blobs through their
 * fixed readers and then Followed. Every other type goes to AttributeRecord, which tries both
 * readings of each four-byte attribute and memoises the result per position. Followed and Ended
 * confirm a record by framing the next one with one less lookahead. RecordAttributes repeats the
 * two-reading search over a record that has already been framed.
 */
#include "engine/firebird/FirebirdBackupRecords.h"

#include <unordered_map>

#include "engine/firebird/FirebirdRecordReach.h"

namespace tavrin::fbk {
namespace {

// Attribute codes of the records read here.
constexpr std::uint8_t kAttributeEnd = 0;
// Codes are read per record type, so one value has different meanings: 2 is the header's format
// and also a row's byte marker.
constexpr std::uint8_t kHeaderFormat = 2;     // backup format (10 for Firebird 3)
constexpr std::uint8_t kHeaderCompressed = 4; // rows run-length compressed
constexpr std::uint8_t kRowBytes = 2;         // the row's bytes follow, without a length
constexpr std::uint8_t kRowLength = 0x11;     // the length the row decompresses to
constexpr std::uint8_t kBlobSegmentCount = 5;
constexpr std::uint8_t kBlobLongestSegment = 6;
constexpr std::uint8_t kBlobBytes = 7; // the segments follow

// A row is at most 64 KB in Firebird; its transportable form grows a little.
constexpr std::uint32_t kLongestRow = 1u << 20;
// The attributes of one row or blob record are a handful of numbers.
constexpr std::uint8_t kLongestRowAttribute = 8;
constexpr int kMostRowAttributes = 16;

// Reads little-endian: the bytes 0A 00 00 00 give 10.
std::uint32_t Le32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

Framing WithResult(Framing::Result result, std::size_t length = 0)
{
    Framing framing;
    framing.result = result;
    framing.length = length;
    return framing;
}

// Running out of bytes is Cut when the file ends with the span, and NeedMore when more of the file
// can still be read.
Framing Short(const Span& span)
{
    return WithResult(span.reachesEnd ? Framing::Result::Cut : Framing::Result::NeedMore);
}

// A default Framing is Broken, with length 0.
Framing Broken()
{
    return Framing{};
}

// Definitions take any type below kLastRecordType except the header, a row or a blob. Inside a
// table's data only its indexes, rows and end are taken, and blobs are taken only straight after a
// row.
bool Accepted(std::uint8_t type, Place place)
{
    switch (place) {
    case Place::Definitions:
        return type != kBackupHeader && type != kRow && type != kBlob && type < kLastRecordType;
    case Place::TableData: return type == kIndex || type == kRow || type == kRelationEnd;
    case Place::AfterRow: return type == kRow || type == kBlob || type == kRelationEnd;
    }
    return false;
}

// The attributes of a row or blob record up to the code `last`, each a short number;
// `values` gets the four-byte ones by code.
struct ShortAttributes {
    Framing::Result result = Framing::Result::Broken;
    std::size_t end = 0; // just after the code `last`
};

ShortAttributes ReadShortAttributes(const Span& span, std::uint8_t last,
                                    std::unordered_map<std::uint8_t, std::uint32_t>& values)
{
    // Reading starts at 1, just past the type byte.
    ShortAttributes read;
    std::size_t at = 1;
    // At most seventeen attributes are read (count 0 through kMostRowAttributes). A record still
    // going after them drops out of the loop as Broken.
    for (int count = 0; count <= kMostRowAttributes; ++count) {
        if (at >= span.size) {
            read.result = Short(span).result;
            return read;
        }
        const std::uint8_t code = span.bytes[at];
        // The closing code is matched before code 0, so a 0 reached first means the record ended
        // without its payload and is Broken.
        if (code == last) {
            read.result = Framing::Result::Whole;
            read.end = at + 1;
            return read;
        }
        if (code == kAttributeEnd)
            return read;
        if (at + 1 >= span.size) {
            read.result = Short(span).result;
            return read;
        }
        const std::uint8_t length = span.bytes[at + 1];
        // A length above eight bytes cannot be a row or blob number, so such an attribute is
        // refused at once.
        if (length > kLongestRowAttribute)
            return read;
        if (at + 2 + length > span.size) {
            read.result = Short(span).result;
            return read;
        }
        // Only four-byte values are kept. A code that repeats keeps its last value.
        if (length == 4)
            values[code] = Le32(span.bytes + at + 2);
        at += 2 + length;
    }
    return read;
}

Framing FrameRow(const Span& span, const BackupOptions& options, const RecordReach* reach)
{
    std::unordered_map<std::uint8_t, std::uint32_t> values;
    const ShortAttributes attributes = ReadShortAttributes(span, kRowBytes, values);
    if (attributes.result != Framing::Result::Whole)
        return WithResult(attributes.result);
    const auto length = values.find(kRowLength);
    // A missing length, or a length of 0 or above kLongestRow, is refused, so the runs below
    // always have a bounded target.
    if (length == values.end() || length->second == 0 || length->second > kLongestRow)
        return Broken();
    const std::uint32_t rowLength = length->second;
    std::size_t at = attributes.end;
    // The runs meet a control byte 0 before they make the row: reading them would too.
    if (options.compressed && reach != nullptr && reach->RunsEndBefore(span.bytes + at, rowLength))
        return Broken();
    // Uncompressed, the row is exactly rowLength bytes. Whether they are all present is checked
    // after this branch.
    if (!options.compressed) {
        at += rowLength;
    } else {
        // A control byte below 128 is that many literal bytes, one above is the next
        // byte repeated 256 - c times; the runs end exactly at the row's length.
        std::uint32_t produced = 0;
        while (produced < rowLength) {
            if (at >= span.size)
                return Short(span);
            const std::uint8_t control = span.bytes[at];
            if (control == 0)
                return Broken();
            // For example, control 5 takes the next five bytes literally and advances 6. Control
            // 0xFD gives 3 copies of the next byte and advances 2. A run that would pass the row's
            // length is Broken, so the runs must end exactly on it.
            const std::uint32_t count = control < 128 ? control : 256u - control;
            if (count > rowLength - produced)
                return Broken();
            produced += count;
            at += 1 + (control < 128 ? count : 1);
        }
    }
    // The last run, or an uncompressed row, may go past the span even though its control byte lay
    // inside it. That is a shortage, not damage.
    if (at > span.size)
        return Short(span);
    Framing framing;
    framing.result = Framing::Result::Whole;
    framing.length = at;
    framing.rowLength = rowLength;
    return framing;
}

Framing FrameBlob(const Span& span)
{
    std::unordered_map<std::uint8_t, std::uint32_t> values;
    const ShortAttributes attributes = ReadShortAttributes(span, kBlobBytes, values);
    if (attributes.result != Framing::Result::Whole)
        return WithResult(attributes.result);
    const auto count = values.find(kBlobSegmentCount);
    // The segment count must be present and at most 2^24. A count of 0 makes the blob its
    // attributes alone.
    if (count == values.end() || count->second > (1u << 24))
        return Broken();
    const auto longest = values.find(kBlobLongestSegment);
    std::size_t at = attributes.end;
    for (std::uint32_t segment = 0; segment < count->second; ++segment) {
        if (at + 2 > span.size)
            return Short(span);
        // Each segment starts with a 16-bit little-endian length. When the record carries a
        // longest-segment attribute, the length must not exceed it.
        const std::uint32_t length = span.bytes[at] | static_cast<std::uint32_t>(span.bytes[at + 1]) << 8;
        if (longest != values.end() && length > longest->second)
            return Broken();
        at += 2 + length;
        if (at > span.size)
            return Short(span);
    }
    Framing framing;
    framing.result = Framing::Result::Whole;
    framing.length = at;
    framing.blobSegments = count->second;
    return framing;
}

Framing Frame(const Span& span, Place place, const BackupOptions& options, int lookahead, const RecordReach* reach);

// A record of attributes ended by attribute 0, where a four-byte attribute may be a
// number or the length of the bytes that follow it. Each place inside the record is
// tried once: what follows it decides alone whether the record ends well from there.
class AttributeRecord {
public:
    AttributeRecord(const Span& span, Place after, const BackupOptions& options, int lookahead,
                    const RecordReach* reach)
        : span_(span), after_(after), options_(options), lookahead_(lookahead), reach_(reach)
    {
    }

    // `depth` counts the attributes read before `at`. Results are memoised by position in tried_,
    // so each place is worked out once, however many readings lead to it.
    Framing FrameFrom(std::size_t at, int depth)
    {
        // No end code within the attributes left: every reading from here fails, as
        // reading them would show.
        if (depth > kMostAttributes ||
            (reach_ != nullptr && depth + static_cast<int>(reach_->AttributesFrom(span_.bytes + at)) > kMostAttributes))
            return Broken();
        if (const auto known = tried_.find(at); known != tried_.end())
            return known->second;
        const Framing framing = Attempt(at, depth);
        tried_[at] = framing;
        return framing;
    }

private:
    Framing Attempt(std::size_t at, int depth)
    {
        if (at >= span_.size)
            return Short(span_);
        const std::uint8_t code = span_.bytes[at];
        if (code == kAttributeEnd)
            return Ended(at + 1);
        if (at + 1 >= span_.size)
            return Short(span_);
        const std::uint8_t length = span_.bytes[at + 1];
        // The number reading is tried first. For example, at `0B 04 05 00 00 00` the number
        // reading resumes 6 bytes on, while the long reading resumes 11 bytes on, after the five
        // bytes its N counts.
        Framing asNumber = At(at + 2 + length, depth);
        if (asNumber.result == Framing::Result::Whole || length != 4)
            return asNumber;
        if (at + 6 > span_.size)
            return Short(span_);
        const std::uint32_t longLength = Le32(span_.bytes + at + 2);
        // An N of zero, or one above kLongestLongAttribute, rules the long reading out and leaves
        // the number reading's result.
        if (longLength == 0 || longLength > kLongestLongAttribute)
            return asNumber;
        Framing asLong = At(at + 6 + longLength, depth);
        if (asLong.result == Framing::Result::Whole)
            return asLong;
        // Ask for more bytes while one reading may still end well.
        if (asNumber.result == Framing::Result::NeedMore || asLong.result == Framing::Result::NeedMore)
            return Short(Span{span_.bytes, span_.size, false});
        if (asNumber.result == Framing::Result::Cut || asLong.result == Framing::Result::Cut)
            return Short(span_);
        return Broken();
    }

    Framing At(std::size_t at, int depth)
    {
        // A target past the span is a shortage. One exactly at the span's end goes on and meets
        // Attempt's own shortage check. Each step adds one attribute to the depth.
        if (at > span_.size)
            return Short(span_);
        return FrameFrom(at, depth + 1);
    }

    // The record ends just before `end`: taken when the record after it frames (or the
    // next type byte fits, when looking no further).
    Framing Ended(std::size_t end)
    {
        Framing framing;
        framing.result = Framing::Result::Whole;
        framing.length = end;
        // With lookahead below zero, the record is taken as soon as its end code is read.
        if (lookahead_ < 0)
            return framing;
        if (end >= span_.size) {
            if (!span_.reachesEnd)
                return Short(span_);
            return framing; // the file ends after it
        }
        // At lookahead 0 only the next byte is checked, as a type accepted at after_. FrameRecord
        // starts at 1, so the next record is framed in full and only its own successor is checked
        // this way.
        if (lookahead_ <= 0)
            return Accepted(span_.bytes[end], after_) ? framing : Broken();
        const Span next{span_.bytes + end, span_.size - end, span_.reachesEnd};
        const Framing following = Frame(next, after_, options_, lookahead_ - 1, reach_);
        // A following record cut off by the end of the file still confirms this one. NeedMore is
        // passed up so the caller reads further. Broken makes Attempt fall back to the other
        // reading of an earlier four-byte attribute.
        if (following.result == Framing::Result::Whole || following.result == Framing::Result::Cut)
            return framing;
        if (following.result == Framing::Result::NeedMore)
            return following;
        return Broken();
    }

    const Span& span_;
    Place after_;
    const BackupOptions& options_;
    int lookahead_;
    const RecordReach* reach_;
    std::unordered_map<std::size_t, Framing> tried_;
};

// Accepts a row or blob record once the record after it frames too.
Framing Followed(const Span& span, Framing framing, Place after, const BackupOptions& options, int lookahead,
                 const RecordReach* reach)
{
    // Works as AttributeRecord::Ended does, for records whose length was fixed without a search.
    if (framing.result != Framing::Result::Whole || lookahead < 0)
        return framing;
    if (framing.length >= span.size)
        return span.reachesEnd ? framing : Short(span);
    if (lookahead <= 0)
        return Accepted(span.bytes[framing.length], after) ? framing : Broken();
    const Span next{span.bytes + framing.length, span.size - framing.length, span.reachesEnd};
    const Framing following = Frame(next, after, options, lookahead - 1, reach);
    if (following.result == Framing::Result::Whole || following.result == Framing::Result::Cut)
        return framing;
    if (following.result == Framing::Result::NeedMore)
        return following;
    return Broken();
}

Framing Frame(const Span& span, Place place, const BackupOptions& options, int lookahead, const RecordReach* reach)
{
    if (span.size == 0)
        return Short(span);
    const std::uint8_t type = span.bytes[0];
    if (!Accepted(type, place))
        return Broken();
    const Place after = PlaceAfter(type, place);
    switch (type) {
    // The backup's end is taken with nothing after it checked.
    case kBackupEnd:
        return WithResult(Framing::Result::Whole, 1);
    case kRelationEnd:
    case kFunctionEnd:
    case kProcedureEnd: {
        Framing framing;
        framing.result = Framing::Result::Whole;
        framing.length = 1;
        return Followed(span, framing, after, options, lookahead, reach);
    }
    case kRow: return Followed(span, FrameRow(span, options, reach), after, options, lookahead, reach);
    case kBlob: return Followed(span, FrameBlob(span), after, options, lookahead, reach);
    default: break;
    }
    AttributeRecord record(span, after, options, lookahead, reach);
    // The attributes start at offset 1, after the type byte, with none read yet.
    return record.FrameFrom(1, 0);
}

} // namespace

Place PlaceAfter(std::uint8_t type, Place place)
{
    switch (type) {
    case kTableData: return Place::TableData;
    case kRow:
    case kBlob: return Place::AfterRow;
    // An index record keeps the stream in definitions when it stands there, and in table data
    // otherwise. Every type not listed, kRelationEnd among them, returns to definitions.
    case kIndex: return place == Place::Definitions ? Place::Definitions : Place::TableData;
    default: return Place::Definitions;
    }
}

Framing FrameRecord(const Span& span, Place place, const BackupOptions& options, Lookahead lookahead,
                    const RecordReach* reach)
{
    // NextRecord becomes lookahead 1: this record, the record after it, and the type byte of the
    // one after that. None becomes -1, and the record alone decides.
    return Frame(span, place, options, lookahead == Lookahead::NextRecord ? 1 : -1, reach);
}

Framing FrameBackupHeader(const Span& span, BackupOptions& options)
{
    if (span.size == 0)
        return Short(span);
    if (span.bytes[0] != kBackupHeader)
        return Broken();
    bool formatSeen = false;
    std::size_t at = 1;
    // Header attributes take any length byte, unlike row attributes. More than seventeen of them
    // make the header Broken.
    for (int count = 0; count <= kMostRowAttributes; ++count) {
        if (at >= span.size)
            return Short(span);
        const std::uint8_t code = span.bytes[at];
        // The header ends well only when a format attribute was seen before its end code.
        if (code == kAttributeEnd) {
            if (!formatSeen)
                return Broken();
            return WithResult(Framing::Result::Whole, at + 1);
        }
        if (at + 1 >= span.size)
            return Short(span);
        const std::uint8_t length = span.bytes[at + 1];
        if (at + 2 + length > span.size)
            return Short(span);
        if (length == 4) {
            const std::uint32_t value = Le32(span.bytes + at + 2);
            if (code == kHeaderFormat) {
                // Format 10 is Firebird 3's; the neighbours share its framing.
                if (value < 6 || value > 12)
                    return Broken();
                formatSeen = true;
            } else if (code == kHeaderCompressed) {
                // Any nonzero value means compressed. Without this attribute, the default in
                // BackupOptions stands.
                options.compressed = value != 0;
            }
        }
        at += 2 + length;
    }
    return Broken();
}

bool LooksLikeRowStart(const Span& span)
{
    // Offsets: type 06 at 0; code 01 with length 4 at 1-2 and its number at 3-6; code 0x11 with
    // length 4 at 7-8 and the row length at 9-12; code 02 at 13.
    return span.size >= 14 && span.bytes[0] == kRow && span.bytes[1] == 0x01 && span.bytes[2] == 4 &&
           span.bytes[7] == kRowLength && span.bytes[8] == 4 && span.bytes[13] == kRowBytes;
}

} // namespace tavrin::fbk

namespace tavrin::fbk {
namespace {

// Each place of the record is tried once: a place from which the record cannot end
// where it ends is remembered, so no reading is tried twice.
bool AttributesFrom(const std::uint8_t* record, std::size_t length, std::size_t at, std::vector<Attribute>& found,
                    std::vector<bool>& deadEnds)
{
    // The attribute limit bounds the search as FrameFrom's does. A place marked as a dead end on
    // one path is skipped on every later path.
    if (at >= length || deadEnds[at] || found.size() > static_cast<std::size_t>(kMostAttributes))
        return false;
    // An end code is accepted only on the record's last byte, so a reading that ends early fails
    // and the other reading is tried.
    if (record[at] == kAttributeEnd)
        return at + 1 == length;
    const std::size_t before = found.size();
    if (at + 1 < length) {
        const std::uint8_t code = record[at];
        const std::uint8_t size = record[at + 1];
        // The number reading is pushed first. Its Attribute points just past the length byte and
        // takes that byte as its size.
        found.push_back(Attribute{code, record + at + 2, size});
        if (at + 2 + size <= length && AttributesFrom(record, length, at + 2 + size, found, deadEnds))
            return true;
        found.resize(before);
        // Only when the number reading cannot end the record is a four-byte attribute read as `N,
        // N bytes`, with N between 1 and the bytes left after it.
        if (size == 4 && at + 6 <= length) {
            const std::uint32_t longSize = Le32(record + at + 2);
            if (longSize > 0 && longSize <= length - at - 6) {
                found.push_back(Attribute{code, record + at + 6, longSize});
                if (AttributesFrom(record, length, at + 6 + longSize, found, deadEnds))
                    return true;
                found.resize(before);
            }
        }
    }
    // The place is marked only after both readings from it fail, so later paths that reach it
    // return at once.
    deadEnds[at] = true;
    return false;
}

} // namespace

std::vector<Attribute> RecordAttributes(const std::uint8_t* record, std::size_t length)
{
    std::vector<Attribute> found;
    // There is one flag per byte of the record. A record shorter than two bytes has no attributes,
    // and any failed search empties `found`.
    std::vector<bool> deadEnds(length, false);
    if (length < 2 || !AttributesFrom(record, length, 1, found, deadEnds))
        found.clear();
    return found;
}

std::int32_t NumberOf(const std::vector<Attribute>& attributes, std::uint8_t code, std::int32_t otherwise)
{
    // The first attribute with the code and a size of 4 is read as a number.
    for (const Attribute& attribute : attributes)
        if (attribute.code == code && attribute.size == 4)
            return static_cast<std::int32_t>(Le32(attribute.bytes));
    return otherwise;
}

std::string TextOf(const std::vector<Attribute>& attributes, std::uint8_t code)
{
    for (const Attribute& attribute : attributes)
        if (attribute.code == code)
            return std::string(reinterpret_cast<const char*>(attribute.bytes), attribute.size);
    return {};
}

} // namespace tavrin::fbk
