#include "zip/MemberDecoder.h"
#include "zip/ThreadDecompressor.h"

#include <algorithm>
#include <libdeflate.h>
#include <limits>
#include <new>
#include <zlib.h>

namespace tavrin::zip {
namespace {

// zlib's output is handed on in pieces of at most this size.
constexpr std::size_t kOutputChunk = std::size_t{1} << 18;
// A raw stream of at most this many bytes whose expected size is at most
// kWholeOutputLimit is first tried whole with libdeflate: the input and output both
// fit in memory at once without weighing on it.
constexpr std::uint64_t kWholeInputLimit = std::uint64_t{4} << 20;
constexpr std::uint64_t kWholeOutputLimit = std::uint64_t{1} << 20;
// Below this expected size the whole try is not made: zlib's inflater is set up once
// per thread, so a few bytes cost it no more than libdeflate, and a look at a stream's
// first byte (asked for every deflated header a scan meets) would pay for two decoders.
constexpr std::uint64_t kWholeOutputMinimum = 256;

DecodeStop StopOf(const MemberWindow& window)
{
    switch (window.Stop()) {
    case WindowStop::FileEnded: return DecodeStop::FileEnded;
    case WindowStop::ReadFailed: return DecodeStop::ReadFailed;
    case WindowStop::BudgetSpent: return DecodeStop::BudgetSpent;
    case WindowStop::Stopped: return DecodeStop::Stopped;
    case WindowStop::None:
    case WindowStop::WindowEnded: break;
    }
    return DecodeStop::WindowEnded;
}

// The CRC-32 layer between the decoder and the sink.
class Output {
public:
    Output(MemberSink& sink, DecodeResult& result) : sink_(sink), result_(result) {}
    bool Put(const unsigned char* data, std::size_t size)
    {
        if (size == 0)
            return true;
        result_.crc = static_cast<std::uint32_t>(crc32_z(result_.crc, data, size));
        if (!sink_.Write(data, size)) {
            result_.stop = DecodeStop::SinkFailed;
            result_.systemError = sink_.Error();
            return false;
        }
        result_.bytesOut += size;
        return true;
    }

private:
    MemberSink& sink_;
    DecodeResult& result_;
};

template <typename T>
std::unique_ptr<T[]> Allocate(std::size_t size)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[std::max<std::size_t>(size, 1)]);
}

} // namespace

struct MemberDecoder::Inflater {
    z_stream stream{};
    int windowBits = 0; // of the set-up stream; 0 while none is
    ~Inflater()
    {
        if (windowBits != 0)
            inflateEnd(&stream);
    }
    // A stream reset for a new member of the given coding; false when zlib cannot start.
    bool Ready(MemberCoding coding)
    {
        const int bits = coding == MemberCoding::Zlib ? MAX_WBITS : -MAX_WBITS;
        if (windowBits == bits)
            return inflateReset(&stream) == Z_OK;
        if (windowBits != 0)
            inflateEnd(&stream);
        stream = z_stream{};
        windowBits = inflateInit2(&stream, bits) == Z_OK ? bits : 0;
        return windowBits != 0;
    }
};

MemberDecoder::MemberDecoder() = default;
MemberDecoder::~MemberDecoder() = default;

namespace {

void CopyStored(MemberWindow& window, std::uint64_t limit, Output& out, DecodeResult& result)
{
    const auto buffer = Allocate<unsigned char>(static_cast<std::size_t>(std::min<std::uint64_t>(window.LargestChunk(), limit)));
    if (!buffer) {
        result.stop = DecodeStop::NoMemory;
        return;
    }
    for (;;) {
        if (result.bytesOut == limit) {
            result.stop = DecodeStop::Complete;
            break;
        }
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(window.NextChunk(), limit - result.bytesOut));
        const std::size_t got = window.Read(buffer.get(), want);
        if (got == 0) {
            result.stop = window.Stop() == WindowStop::WindowEnded ? DecodeStop::StreamEnded : StopOf(window);
            break;
        }
        if (!out.Put(buffer.get(), got))
            break;
    }
    result.inputUsed = window.Position();
    result.streamEnded = window.Position() == window.Length();
    if (result.stop == DecodeStop::ReadFailed)
        result.systemError = window.SystemError();
}

// The whole window decoded at once into exactly `size` bytes. True when that is the
// member; else `input` keeps what was read of the window (`got` bytes), for the
// streaming inflater to go on from.
bool InflateWhole(MemberWindow& window, std::uint64_t size, std::unique_ptr<unsigned char[]>& input, std::size_t& got,
                  Output& out, DecodeResult& result)
{
    libdeflate_decompressor* decompressor = ThreadDecompressor();
    const auto length = static_cast<std::size_t>(window.Length());
    input = Allocate<unsigned char>(length);
    const auto output = Allocate<unsigned char>(static_cast<std::size_t>(size));
    if (decompressor == nullptr || !input || !output)
        return false;
    while (got < length) {
        const std::size_t read = window.Read(input.get() + got, length - got);
        if (read == 0)
            break;
        got += read;
    }
    std::size_t consumed = 0;
    std::size_t produced = 0;
    if (got < length ||
        libdeflate_deflate_decompress_ex(decompressor, input.get(), got, output.get(), static_cast<std::size_t>(size),
                                         &consumed, &produced) != LIBDEFLATE_SUCCESS ||
        produced != size)
        return false;
    if (out.Put(output.get(), produced))
        result.stop = DecodeStop::Complete;
    result.inputUsed = consumed;
    result.streamEnded = true;
    return true;
}

// Sets a freshly reset raw inflater to go on from `resume`: the history as its window,
// and the rest of the first byte, from the block's first bit, as bits already taken in.
bool Resume(MemberWindow& window, const StreamResume& resume, z_stream& stream, DecodeResult& result)
{
    constexpr std::size_t kWindow = std::size_t{1} << 15;
    if (resume.firstBit > 7) {
        result.stop = DecodeStop::DataError;
        return false;
    }
    if (!resume.history.empty()) {
        const std::string_view last = resume.history.substr(resume.history.size() - std::min(resume.history.size(), kWindow));
        if (inflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(last.data()), static_cast<uInt>(last.size())) != Z_OK) {
            result.stop = DecodeStop::NoMemory;
            return false;
        }
    }
    if (resume.firstBit != 0) {
        unsigned char first = 0;
        if (window.Read(&first, 1) == 0) {
            result.stop = StopOf(window);
            result.systemError = window.SystemError();
            return false;
        }
        const int bits = 8 - static_cast<int>(resume.firstBit);
        if (inflatePrime(&stream, bits, first >> resume.firstBit) != Z_OK) {
            result.stop = DecodeStop::DataError;
            return false;
        }
    }
    return true;
}

} // namespace

DecodeResult MemberDecoder::Decode(MemberWindow& window, MemberCoding coding, const MemberExpectation& expected,
                                   MemberSink& sink, const StreamResume& resume)
{
    DecodeResult result;
    Output out(sink, result);
    const std::uint64_t limit = expected.size.value_or(std::numeric_limits<std::uint64_t>::max());
    const auto verdict = [&] {
        if (expected.crc)
            result.crcVerdict = result.crc == *expected.crc ? CrcVerdict::Matches : CrcVerdict::Differs;
        return result;
    };
    if (coding == MemberCoding::Stored) {
        CopyStored(window, limit, out, result);
        return verdict();
    }
    if (limit == 0)
        return verdict(); // nothing to decode: the window is not read

    std::unique_ptr<unsigned char[]> input;
    std::size_t pending = 0; // bytes of `input` read ahead and not yet given to zlib
    // Budgeted windows are read by their schedule alone: a whole read ahead would pay
    // for bytes a broken stream never needs.
    const bool resuming = coding == MemberCoding::RawDeflate && (resume.firstBit != 0 || !resume.history.empty());
    if (coding == MemberCoding::RawDeflate && !resuming && !window.HasBudget() && limit >= kWholeOutputMinimum &&
        limit <= kWholeOutputLimit &&
        window.Length() > 0 && window.Length() <= kWholeInputLimit &&
        InflateWhole(window, limit, input, pending, out, result))
        return verdict();

    if (!inflater_)
        inflater_.reset(new (std::nothrow) Inflater);
    if (!inflater_ || !inflater_->Ready(coding)) {
        result.stop = DecodeStop::NoMemory;
        return verdict();
    }
    z_stream& stream = inflater_->stream;
    if (resuming && !Resume(window, resume, stream, result))
        return verdict();
    const std::size_t inputSize = pending > 0 ? pending : window.LargestChunk();
    if (pending == 0)
        input = Allocate<unsigned char>(inputSize);
    const std::size_t outputSize = static_cast<std::size_t>(std::min<std::uint64_t>(limit, kOutputChunk));
    const auto output = Allocate<unsigned char>(outputSize);
    if (!input || !output) {
        result.stop = DecodeStop::NoMemory;
        return verdict();
    }
    stream.next_in = input.get();
    stream.avail_in = static_cast<uInt>(pending);
    bool inputDone = false;
    for (;;) {
        if (result.bytesOut == limit) {
            // Whether the stream ends right there is told by the input already read,
            // without room for a byte more; its end then confirms the expected size.
            stream.next_out = output.get();
            stream.avail_out = 0;
            result.streamEnded = inflate(&stream, Z_NO_FLUSH) == Z_STREAM_END;
            result.stop = DecodeStop::Complete;
            break;
        }
        if (stream.avail_in == 0 && !inputDone) {
            const std::size_t got = window.Read(input.get(), std::min(window.NextChunk(), inputSize));
            inputDone = got == 0;
            stream.next_in = input.get();
            stream.avail_in = static_cast<uInt>(got);
        }
        const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(outputSize, limit - result.bytesOut));
        stream.next_out = output.get();
        stream.avail_out = static_cast<uInt>(room);
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (!out.Put(output.get(), room - stream.avail_out))
            break;
        if (status == Z_STREAM_END) {
            result.streamEnded = true;
            result.stop = result.bytesOut == limit ? DecodeStop::Complete : DecodeStop::StreamEnded;
            break;
        }
        if (status == Z_OK)
            continue;
        if (status == Z_BUF_ERROR && inputDone) {
            // Nothing more can come out of the bytes the window gave.
            result.stop = StopOf(window);
            break;
        }
        // What came out before the damage is sound; damage met only after the expected
        // size came out (zlib may look ahead within one call) leaves the member whole.
        result.stop = result.bytesOut == limit ? DecodeStop::Complete
                      : status == Z_MEM_ERROR  ? DecodeStop::NoMemory
                                               : DecodeStop::DataError;
        break;
    }
    result.inputUsed = stream.total_in + (resuming && resume.firstBit != 0 ? 1 : 0);
    if (result.stop == DecodeStop::ReadFailed)
        result.systemError = window.SystemError();
    return verdict();
}

} // namespace tavrin::zip
