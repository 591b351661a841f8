// The decoding layer of a member source (MemberSource.h): a member's data read from its
// window as stored bytes, a raw DEFLATE stream (what ZIP members hold) or a zlib stream
// (a DEFLATE stream with its zlib header and trailer), the CRC-32 of what comes out,
// and the bytes handed to a sink. Every way decoding can stop is told apart, with how
// far it got: the salvage of a damaged member and the sizing of an unsized one start
// from there.
//
// A whole raw stream of at most 4 MiB, in a window without a read budget, that decodes
// to exactly its expected size (256 bytes to 1 MiB) is decoded by libdeflate in one go
// (about twice zlib's speed); anything else, and any stream that is damaged, cut or of
// another length, goes through zlib's streaming inflater, whose account of where it
// stopped is exact. A budgeted window is read by its own schedule only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "zip/MemberSink.h"
#include "zip/MemberWindow.h"

namespace tavrin::zip {

enum class MemberCoding {
    Stored,     // the window's bytes are the member's
    RawDeflate, // a raw DEFLATE stream (RFC 1951), as ZIP members are deflated
    Zlib,       // a zlib stream (RFC 1950): header, DEFLATE data, Adler-32
};

// What the member should come to. Both may be unknown.
struct MemberExpectation {
    // Decoding stops once this many bytes came out (a stream may go on past it); unset,
    // it goes on to the stream's end (stored: the window's end).
    std::optional<std::uint64_t> size;
    // The CRC-32 the member's bytes should give.
    std::optional<std::uint32_t> crc;
};

// Why decoding stopped.
enum class DecodeStop {
    Complete,    // the expected size came out
    StreamEnded, // the stream ended first (stored: the window ended first)
    DataError,   // the data is not a valid stream from about `inputUsed` on
    WindowEnded, // the stream needs more bytes than the window holds
    FileEnded,   // the file ended inside the window, before the stream did
    ReadFailed,  // reading the window failed: `systemError`
    BudgetSpent, // the read budget could not pay for more
    Stopped,     // the stop flag read 0
    SinkFailed,  // the sink refused bytes: `systemError` when it gave one
    NoMemory,
};

// Where decoding takes a raw stream up when it does not start at the stream's first bit:
// after a hole in the data, at a block boundary found behind it.
struct StreamResume {
    // The bit of the window's first byte the block starts at, 0 (its lowest) to 7.
    unsigned firstBit = 0;
    // The member's bytes just before that point (the last 32 KiB count), which the data
    // behind it may copy from. Without them such a copy is a data error.
    std::string_view history;
};

enum class CrcVerdict {
    NotExpected, // no CRC-32 was expected
    Matches,
    Differs,
};

struct DecodeResult {
    DecodeStop stop = DecodeStop::Complete;
    // Bytes handed to the sink, all of them sound: decoding stops before bad data.
    std::uint64_t bytesOut = 0;
    // Bytes of the window the decoder took in: where the stream ended when it did, else
    // about where it broke (the decoder reads ahead of the byte it decodes by at most a
    // few bytes of bit buffer).
    std::uint64_t inputUsed = 0;
    // The stream's end was decoded (with Complete too, when the two coincide). Stored
    // data has no end of its own: true once the window's last byte came out.
    bool streamEnded = false;
    std::uint32_t crc = 0; // CRC-32 of the `bytesOut` bytes
    CrcVerdict crcVerdict = CrcVerdict::NotExpected;
    int systemError = 0;
};

class MemberDecoder {
public:
    MemberDecoder();
    ~MemberDecoder();
    MemberDecoder(const MemberDecoder&) = delete;
    MemberDecoder& operator=(const MemberDecoder&) = delete;

    // Decodes the window into the sink. One decoder serves any number of members in
    // turn; its inflater is set up once and reset for each. `resume` applies to raw
    // DEFLATE only; the CRC-32 and the counts then start at the resume point.
    DecodeResult Decode(MemberWindow& window, MemberCoding coding, const MemberExpectation& expected, MemberSink& sink,
                        const StreamResume& resume = {});

private:
    struct Inflater;
    std::unique_ptr<Inflater> inflater_;
};

} // namespace tavrin::zip
