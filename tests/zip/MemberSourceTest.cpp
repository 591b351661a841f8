/*
 * Checks DecodeMember, which pulls a member's bytes through a MemberWindow (over memory or a range
 * of an open file), decodes them as raw DEFLATE, zlib or stored data, and pushes the output into a
 * MemberSink, returning a DecodeResult. Inputs are made with zlib's own deflater, and DecodeBytes
 * wraps a decode into memory; FailingReads and RefusingSink inject read and write failures. The
 * tests check which DecodeStop ends each decode, how many bytes came out and how much input was
 * used, the CRC verdict, read budgets and stop flags, and resuming a stream at a block boundary
 * with earlier output as history. FileIo::Install returns the object it replaced, and each test
 * puts that object back.
 */
#include "zip/MemberSource.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>

#include "DeflatedBytes.h"
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>
#include <zlib.h>

#include "ScratchFolder.h"
#include "platform/FileDescriptor.h"
#include "platform/FileIo.h"

using namespace tavrin::zip;
using tavrin::test::Deflated;

namespace {

// One final stored block holding "hello".
const char* const kHello = "01 0500 faff 68656c6c6f";
// A stored block "hello" that is not the last, then a block of the reserved type 3.
const char* const kHelloThenBadBlock = "00 0500 faff 68656c6c6f 07";

// zlib's crc32_z seeded with 0 over the whole string. Every crc and expected CRC below is compared
// against it, so it also covers outputs cut short by a failure.
std::uint32_t Crc(const std::string& data)
{
    return static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

// Bytes that do not compress.
std::string Noise(std::size_t size)
{
    std::string noise(size, '\0');
    // A fixed seed, so every run yields the same bytes and the same deflated size.
    std::uint32_t state = 12345;
    for (char& c : noise)
        c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    return noise;
}

// MemberWindow's memory constructor takes unsigned bytes; this views the string's storage without
// copying it.
const unsigned char* Data(const std::string& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

// Pairs the result with what the sink actually received, so bytesOut can be checked against the
// real output size.
struct Decoded {
    DecodeResult result;
    std::string bytes;
};

// The window points into `bytes`, which outlives the call because it is the caller's reference. No
// resume is passed, so decoding starts at the stream's first bit.
Decoded DecodeBytes(const std::string& bytes, MemberCoding coding, MemberExpectation expected)
{
    Decoded decoded;
    MemberWindow window(Data(bytes), bytes.size());
    MemorySink sink(decoded.bytes);
    decoded.result = DecodeMember(window, coding, expected, sink);
    return decoded;
}

// The first `allowed` ReadAt calls go to the real FileIo and every later one fails with EIO. With
// FailingReads(1), the first call sees 1 > 0 and reads, leaving 0; the second sees 0 > 0 as false
// and fails.
class FailingReads : public tavrin::platform::FileIo {
public:
    explicit FailingReads(int allowed) : allowed_(allowed) {}
    ssize_t ReadAt(int fd, void* buffer, std::size_t size, off_t offset) override
    {
        if (allowed_-- > 0)
            return FileIo::ReadAt(fd, buffer, size, offset);
        errno = EIO;
        return -1;
    }

private:
    int allowed_;
};

// Refuses every write. Error gives ENOSPC, which the decoder is expected to copy into systemError.
class RefusingSink : public MemberSink {
public:
    bool Write(const unsigned char*, std::size_t) override { return false; }
    int Error() const override { return ENOSPC; }
};

TEST(MemberSource, EveryStopIsToldApartWithHowFarDecodingGot)
{
    // Noise then a run of 'x' gives a deflated stream with both incompressible and well compressed
    // stretches, long enough to be cut in half.
    const std::string text = Noise(4000) + std::string(1000, 'x') + "the end";
    const std::string deflated = Deflated(text, -15);
    const auto size = static_cast<std::uint64_t>(text.size());
    using S = DecodeStop;
    // A marker for "more than 0 but fewer than `size`", used where the exact count depends on how
    // far the halved window got.
    constexpr std::size_t kSome = std::string::npos; // some bytes, fewer than the member's
    const struct {
        const char* what;
        std::string window;
        MemberCoding coding;
        std::optional<std::uint64_t> expectedSize;
        DecodeStop stop;
        std::size_t bytesOut;
        bool streamEnded;
    } cases[] = {
        {"whole stream, its size expected", deflated, MemberCoding::RawDeflate, size, S::Complete, size, true},
        {"no size expected: to the stream's end", deflated, MemberCoding::RawDeflate, std::nullopt, S::StreamEnded, size, true},
        {"size expected too large", deflated, MemberCoding::RawDeflate, size + 100, S::StreamEnded, size, true},
        {"size expected too small", deflated, MemberCoding::RawDeflate, 100, S::Complete, 100, false},
        {"size expected exactly, stream ends there", Hex(kHello), MemberCoding::RawDeflate, 5, S::Complete, 5, true},
        {"window shorter than the stream", deflated.substr(0, deflated.size() / 2), MemberCoding::RawDeflate, size,
         S::WindowEnded, kSome, false},
        {"no DEFLATE data", std::string(40, '\xff'), MemberCoding::RawDeflate, size, S::DataError, 0, false},
        {"sound bytes before damage all come out", Hex(kHelloThenBadBlock), MemberCoding::RawDeflate, 100, S::DataError, 5,
         false},
        {"damage only after the expected size", Hex(kHelloThenBadBlock), MemberCoding::RawDeflate, 5, S::Complete, 5, false},
        {"empty window", "", MemberCoding::RawDeflate, 10, S::WindowEnded, 0, false},
        {"nothing expected reads nothing", std::string(40, '\xff'), MemberCoding::RawDeflate, 0, S::Complete, 0, false},
        {"zlib stream", Deflated(text, 15), MemberCoding::Zlib, std::nullopt, S::StreamEnded, size, true},
        {"zlib stream with a wrong Adler-32", Deflated(text, 15).substr(0, Deflated(text, 15).size() - 1) + "\x01",
         MemberCoding::Zlib, std::nullopt, S::DataError, size, false},
        {"raw stream read as zlib", deflated, MemberCoding::Zlib, std::nullopt, S::DataError, 0, false},
        {"stored, its size expected", text, MemberCoding::Stored, size, S::Complete, size, true},
        {"stored, window shorter than expected", text, MemberCoding::Stored, size + 1, S::StreamEnded, size, true},
        {"stored, window longer than expected", text, MemberCoding::Stored, 10, S::Complete, 10, false},
    };
    // Each case passes only an expected size, never a CRC, so crcVerdict is not checked here.
    for (const auto& c : cases) {
        const Decoded decoded = DecodeBytes(c.window, c.coding, {c.expectedSize, std::nullopt});
        EXPECT_EQ(decoded.result.stop, c.stop) << c.what;
        if (c.bytesOut == kSome) {
            EXPECT_GT(decoded.result.bytesOut, 0u) << c.what;
            EXPECT_LT(decoded.result.bytesOut, size) << c.what;
        } else {
            EXPECT_EQ(decoded.result.bytesOut, c.bytesOut) << c.what;
        }
        // Holds for every stop: each byte counted in bytesOut reached the sink, including on
        // DataError or WindowEnded.
        EXPECT_EQ(decoded.bytes.size(), decoded.result.bytesOut) << c.what;
        EXPECT_EQ(decoded.result.streamEnded, c.streamEnded) << c.what;
        // The result's crc covers whatever came out, not only complete members. On "size expected
        // too small" it is the CRC of the first 100 bytes.
        EXPECT_EQ(decoded.result.crc, Crc(decoded.bytes)) << c.what;
        // Only cases that produced the whole text are compared byte for byte; a partial output is
        // checked only through its size and CRC.
        if (c.bytesOut == size) {
            EXPECT_EQ(decoded.bytes, text) << c.what;
        }
    }
    // Where the stream ended, and where it broke, in the window.
    EXPECT_EQ(DecodeBytes(deflated + "trailing bytes", MemberCoding::RawDeflate, {}).result.inputUsed, deflated.size());
    // 11 is every byte of that stream, the byte holding the reserved block type included. A break
    // is counted after the byte where it was found.
    EXPECT_EQ(DecodeBytes(Hex(kHelloThenBadBlock), MemberCoding::RawDeflate, {}).result.inputUsed, 11u);
}

TEST(MemberSource, TheExpectedCrcIsCheckedOnWhatCameOut)
{
    const std::string hello = "hello";
    // With both size and CRC given, the verdict compares the expected CRC with the CRC of the five
    // decoded bytes.
    EXPECT_EQ(DecodeBytes(Hex(kHello), MemberCoding::RawDeflate, {5, Crc(hello)}).result.crcVerdict, CrcVerdict::Matches);
    // Same bytes, but the expected CRC is of a string differing in one letter, so the verdict is
    // Differs while decoding still completes.
    EXPECT_EQ(DecodeBytes(Hex(kHello), MemberCoding::RawDeflate, {5, Crc("hellO")}).result.crcVerdict, CrcVerdict::Differs);
    EXPECT_EQ(DecodeBytes(hello, MemberCoding::Stored, {5, Crc(hello)}).result.crcVerdict, CrcVerdict::Matches);
    // Without an expected CRC the verdict is NotExpected rather than Matches, even though a crc
    // was still computed.
    EXPECT_EQ(DecodeBytes(hello, MemberCoding::Stored, {5, std::nullopt}).result.crcVerdict, CrcVerdict::NotExpected);
}

TEST(MemberSource, AMemberIsDecodedAgainUnderAnotherHypothesis)
{
    // A flipped bit turns the stored block's length into garbage; the same call on a
    // copy with the byte set right gives the member whole and its CRC.
    std::string damaged = Hex(kHello);
    // Changes the byte just after the block header, which the test's own comment says holds the
    // stored length.
    damaged[1] = '\x06';
    EXPECT_EQ(DecodeBytes(damaged, MemberCoding::RawDeflate, {5, Crc("hello")}).result.stop, DecodeStop::DataError);
    std::string corrected = damaged;
    // The decoder keeps no state between calls, so a caller can try another reading of the same
    // member on a corrected copy.
    corrected[1] = '\x05';
    const Decoded again = DecodeBytes(corrected, MemberCoding::RawDeflate, {5, Crc("hello")});
    EXPECT_EQ(again.result.stop, DecodeStop::Complete);
    EXPECT_EQ(again.result.crcVerdict, CrcVerdict::Matches);
    EXPECT_EQ(again.bytes, "hello");
}

TEST(MemberSource, FileWindowsReadTheirPartOfTheFileOnly)
{
    ScratchFolder scratch;
    const std::string member = Noise(300000);
    const std::string deflated = Deflated(member, -15);
    // "front matter" is 12 bytes, which is why every window below starts at offset 12. The
    // trailing bytes stand for a following member that must not be read as part of this one.
    const std::string path = scratch.Write("package", "front matter" + deflated + "PK\3\4 next member");
    const tavrin::platform::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.IsOpen());
    const struct {
        const char* what;
        std::uint64_t length;
        ReadBudget* budget;
        DecodeStop stop;
    } cases[] = {
        {"the member's data", deflated.size(), nullptr, DecodeStop::Complete},
        {"the rest of the file", 1u << 30, nullptr, DecodeStop::Complete},
        {"cut short", deflated.size() - 1, nullptr, DecodeStop::WindowEnded},
    };
    for (const auto& c : cases) {
        // Offset and length are applied to the shared descriptor, so each case reads only its own
        // slice of the same open file.
        MemberWindow window(fd.Get(), 12, c.length);
        std::string bytes;
        MemorySink sink(bytes);
        const DecodeResult result = DecodeMember(window, MemberCoding::RawDeflate, {member.size(), Crc(member)}, sink);
        EXPECT_EQ(result.stop, c.stop) << c.what;
        if (c.stop == DecodeStop::Complete) {
            EXPECT_EQ(bytes, member) << c.what;
            EXPECT_EQ(result.crcVerdict, CrcVerdict::Matches) << c.what;
            EXPECT_EQ(result.inputUsed, deflated.size()) << c.what;
        }
    }
    // A window claiming more than the file holds: the file's end, not the stream's.
    const std::string cut = scratch.Write("cut", deflated.substr(0, deflated.size() / 2));
    const tavrin::platform::FileDescriptor cutFd(::open(cut.c_str(), O_RDONLY | O_CLOEXEC));
    MemberWindow window(cutFd.Get(), 0, deflated.size());
    DiscardSink nothing;
    const DecodeResult result = DecodeMember(window, MemberCoding::RawDeflate, {member.size(), std::nullopt}, nothing);
    // The file ended before the window did, and that is reported as FileEnded, apart from
    // WindowEnded.
    EXPECT_EQ(result.stop, DecodeStop::FileEnded);
    EXPECT_GT(result.bytesOut, 0u);
    MemberWindow stored(cutFd.Get(), 0, deflated.size());
    // Stored data asks for more bytes than the file holds and also stops with FileEnded.
    EXPECT_EQ(DecodeMember(stored, MemberCoding::Stored, {deflated.size(), std::nullopt}, nothing).stop,
              DecodeStop::FileEnded);
}

TEST(MemberSource, AFailedReadIsTheSystemsErrorNotTheEndOfThePackage)
{
    ScratchFolder scratch;
    // A large noise member, so the test expects decoding to need a second read, which FailingReads
    // then fails.
    const std::string member = Noise(3000000);
    const std::string deflated = Deflated(member, -15);
    const std::string path = scratch.Write("p", deflated);
    const tavrin::platform::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    for (const MemberCoding coding : {MemberCoding::RawDeflate, MemberCoding::Stored}) {
        FailingReads io(1); // the first chunk arrives, the next read fails
        tavrin::platform::FileIo* previous = tavrin::platform::FileIo::Install(&io);
        MemberWindow window(fd.Get(), 0, deflated.size());
        DiscardSink nothing;
        const DecodeResult result = DecodeMember(window, coding, {member.size(), std::nullopt}, nothing);
        // Put back before the assertions, so the real FileIo is in place for the next coding and
        // for later tests.
        tavrin::platform::FileIo::Install(previous);
        EXPECT_EQ(result.stop, DecodeStop::ReadFailed);
        // systemError carries the errno of the failed read, which tells it apart from the package
        // simply ending.
        EXPECT_EQ(result.systemError, EIO);
        EXPECT_GT(result.bytesOut, 0u);
    }
}

TEST(MemberSource, BudgetAndStopFlagBoundTheReading)
{
    const std::string member = Noise(200000);
    const std::string deflated = Deflated(member, -15);
    DiscardSink nothing;
    // A budget shared by two windows: the first decodes whole, the second runs dry.
    for (const ReadBudget::Overdraw overdraw : {ReadBudget::Overdraw::ReadWhatIsLeft, ReadBudget::Overdraw::Refuse}) {
        // A budget of 1.5 times the stream: the first window spends the full stream, leaving half,
        // and the second needs a full stream again.
        ReadBudget budget(deflated.size() + deflated.size() / 2, overdraw);
        MemberWindow first(Data(deflated), deflated.size());
        first.WithBudget(&budget).WithChunks(4096, 65536);
        EXPECT_EQ(DecodeMember(first, MemberCoding::RawDeflate, {member.size(), std::nullopt}, nothing).stop,
                  DecodeStop::Complete);
        // The first decode spends exactly deflated.size() from the budget, the bytes it read and
        // no more.
        EXPECT_EQ(budget.Left(), deflated.size() / 2);
        MemberWindow second(Data(deflated), deflated.size());
        second.WithBudget(&budget).WithChunks(4096, 65536);
        const DecodeResult result = DecodeMember(second, MemberCoding::RawDeflate, {member.size(), std::nullopt}, nothing);
        EXPECT_EQ(result.stop, DecodeStop::BudgetSpent);
        // Reading what is left spends the budget to its last byte; refusing leaves
        // what no whole read could be paid with.
        if (overdraw == ReadBudget::Overdraw::ReadWhatIsLeft)
            EXPECT_EQ(budget.Left(), 0u);
        else
            EXPECT_GT(budget.Left(), 0u);
    }
    // A stop flag holding 0 stops the decode before any input is taken, which the zero inputUsed
    // shows.
    std::atomic<int> running{0};
    MemberWindow stopped(Data(deflated), deflated.size());
    stopped.WithStopFlag(&running);
    const DecodeResult result = DecodeMember(stopped, MemberCoding::RawDeflate, {member.size(), std::nullopt}, nothing);
    EXPECT_EQ(result.stop, DecodeStop::Stopped);
    EXPECT_EQ(result.inputUsed, 0u);
}

TEST(MemberSource, SinksTakeTheSameBytes)
{
    ScratchFolder scratch;
    const std::string member = Noise(100000) + std::string(100000, 'a');
    const std::string deflated = Deflated(member, -15);
    const std::string target = scratch / "out";
    {
        // Scoped so the descriptor is closed before the file is read back below.
        const tavrin::platform::FileDescriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        MemberWindow window(Data(deflated), deflated.size());
        FileSink file(out.Get());
        EXPECT_EQ(DecodeMember(window, MemberCoding::RawDeflate, {member.size(), std::nullopt}, file).stop,
                  DecodeStop::Complete);
    }
    // The file sink and the memory sink (checked on the next line) must receive identical bytes.
    EXPECT_EQ(ScratchFolder::Read(target), member);
    EXPECT_EQ(DecodeBytes(deflated, MemberCoding::RawDeflate, {member.size(), std::nullopt}).bytes, member);

    MemberWindow window(Data(deflated), deflated.size());
    RefusingSink full;
    const DecodeResult refused = DecodeMember(window, MemberCoding::RawDeflate, {member.size(), std::nullopt}, full);
    EXPECT_EQ(refused.stop, DecodeStop::SinkFailed);
    EXPECT_EQ(refused.systemError, ENOSPC);
    // Bytes the sink refused are not counted as output.
    EXPECT_EQ(refused.bytesOut, 0u);
}

// A whole member that fits is decoded in one go; one read under a budget is decoded
// step by step. Both must give the same bytes and the same account.
TEST(MemberSource, WholeAndStepByStepDecodingAgree)
{
    // 1 byte, a size past 64 KiB, and 1 MiB. For size 1, size / 2 is 0, so the member is a single
    // 'q'.
    for (const std::size_t size : {std::size_t{1}, std::size_t{70000}, std::size_t{1} << 20}) {
        const std::string member = Noise(size / 2) + std::string(size - size / 2, 'q');
        const std::string deflated = Deflated(member, -15);
        const Decoded whole = DecodeBytes(deflated, MemberCoding::RawDeflate, {member.size(), Crc(member)});
        Decoded steps;
        // A budget this large never runs dry. Attaching it puts the window on the step-by-step
        // path named in the comment above the test.
        ReadBudget unbounded(std::uint64_t{1} << 40);
        MemberWindow window(Data(deflated), deflated.size());
        window.WithBudget(&unbounded);
        MemorySink sink(steps.bytes);
        steps.result = DecodeMember(window, MemberCoding::RawDeflate, {member.size(), Crc(member)}, sink);
        // Every check is run on both decodes, so any difference in bytes, verdict or input used
        // fails the test.
        for (const Decoded* decoded : std::initializer_list<const Decoded*>{&whole, &steps}) {
            EXPECT_EQ(decoded->result.stop, DecodeStop::Complete) << size;
            EXPECT_EQ(decoded->bytes, member) << size;
            EXPECT_EQ(decoded->result.crcVerdict, CrcVerdict::Matches) << size;
            EXPECT_TRUE(decoded->result.streamEnded) << size;
            EXPECT_EQ(decoded->result.inputUsed, deflated.size()) << size;
        }
    }
}

} // namespace

namespace {

// A raw stream of `first` then `second`, with a block boundary between the two; says
// at which byte and bit the second block starts.
struct SplitStream {
    // The whole raw stream with both blocks.
    std::string bytes;
    // Index of the byte where the second block's first bit lies. That byte still holds the first
    // block's last bits.
    std::size_t secondByte = 0;
    // The bit within secondByte where the second block begins.
    unsigned secondBit = 0;
};

// Z_BLOCK makes deflate finish the block holding `first` and stop at a block boundary.
// deflatePending then says how many bits of the last byte are still held back, and those bits
// share that byte with the next block's start.
SplitStream DeflatedInTwoBlocks(const std::string& first, const std::string& second)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 8, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // Room beyond deflateBound for the extra block ending that the Z_BLOCK flush adds.
    std::string out(deflateBound(&stream, first.size() + second.size()) + 64, '\0');
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(first.data()));
    stream.avail_in = static_cast<uInt>(first.size());
    EXPECT_EQ(deflate(&stream, Z_BLOCK), Z_OK);
    SplitStream split;
    unsigned pending = 0;
    int bits = 0;
    EXPECT_EQ(deflatePending(&stream, &pending, &bits), Z_OK);
    // No whole byte may be pending, so total_out is exactly the byte in which the partial bits
    // will land.
    EXPECT_EQ(pending, 0u);
    split.secondByte = stream.total_out;
    split.secondBit = static_cast<unsigned>(bits);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(second.data()));
    stream.avail_in = static_cast<uInt>(second.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    split.bytes = out;
    return split;
}

} // namespace

// Behind a hole the stream is taken up again at a block boundary: from its bit, with the
// bytes before it as the history its copies refer back to.
TEST(MemberSource, AStreamIsTakenUpAgainAtABlockBoundary)
{
    std::string before;
    for (int row = 0; row < 300; ++row)
        before += "row " + std::to_string(row) + ": " + std::to_string(row * row) + "\n";
    // The second part repeats 600 characters of the first, so the second block's copies can refer
    // back across the boundary.
    const std::string after = before.substr(before.find("row 100:"), 600) + "the end\n";
    const SplitStream split = DeflatedInTwoBlocks(before, after);
    // Before testing the resume, the split stream must decode as one stream into both parts.
    ASSERT_EQ(DecodeBytes(split.bytes, MemberCoding::RawDeflate, {}).bytes, before + after);
    // A boundary at bit 0 would not test bit-level resumption.
    ASSERT_NE(split.secondBit, 0u) << "the case needs a block that starts inside a byte";
    const std::string rest = split.bytes.substr(split.secondByte);

    std::string bytes;
    MemorySink sink(bytes);
    MemberWindow window(Data(rest), rest.size());
    // Resumes at the given bit of the window's first byte. `before` serves as the history that the
    // block's back-references copy from.
    const DecodeResult resumed = DecodeMember(window, MemberCoding::RawDeflate, {after.size(), Crc(after)}, sink,
                                              StreamResume{split.secondBit, before});
    EXPECT_EQ(resumed.stop, DecodeStop::Complete);
    EXPECT_EQ(bytes, after);
    EXPECT_EQ(resumed.crcVerdict, CrcVerdict::Matches);
    // inputUsed counts from the start of `rest`, the byte shared with the first block included.
    EXPECT_EQ(resumed.inputUsed, rest.size());

    // Without the history the copy from before the boundary cannot be made.
    std::string alone;
    MemorySink aloneSink(alone);
    MemberWindow again(Data(rest), rest.size());
    const DecodeResult noHistory = DecodeMember(again, MemberCoding::RawDeflate, {after.size(), std::nullopt}, aloneSink,
                                                StreamResume{split.secondBit, {}});
    EXPECT_EQ(noHistory.stop, DecodeStop::DataError);
    // Output stops at the first copy that needs history, so fewer bytes than the whole part come
    // out.
    EXPECT_LT(noHistory.bytesOut, after.size());
}
