/*
 * Tests MemberStream, which inflates one deflated member of a package file into caller buffers and
 * says on each Read why it stopped, and the codes and texts of MemberDefect. ReadAll drives a
 * stream until a read is not NeedsMoreRoom or yields nothing, keeping every status and all decoded
 * bytes. FailingReads is put in place through FileIo::Install to make reads fail with EIO, and the
 * previous FileIo is put back afterwards so later tests read files normally.
 */
#include "engine/members/MemberStream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <unistd.h>

#include "TestPackages.h"
#include "engine/report/MemberDefect.h"
#include "platform/FileIo.h"

namespace tavrin {
namespace {

using namespace test;

// Fails every read of the file once `allowed` reads went through.
class FailingReads : public platform::FileIo {
public:
    explicit FailingReads(int allowed) : allowed_(allowed) {}
    ssize_t Read(int fd, void* buffer, std::size_t size) override
    {
        // Post-decrement: with allowed 1 the first call sees 1 and reads, the second sees 0 and
        // fails, and so does every later call. Read and ReadAt share this one counter.
        if (allowed_-- > 0)
            return FileIo::Read(fd, buffer, size);
        // Setting errno lets the stream record EIO as its system error, which the second test
        // checks.
        errno = EIO;
        return -1;
    }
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

struct Reading {
    std::vector<MemberRead> statuses;
    Bytes decoded;
    int systemError = 0;
};

// The member is read from offset 0 of path: compressed is its packed length, declared the size the
// stream is told to expect, and room the buffer size given to each Read.
Reading ReadAll(const std::string& path, std::uint32_t compressed, std::uint32_t declared, std::uint32_t room)
{
    Reading reading;
    MemberStream stream(path, -1, 0, compressed, declared);
    EXPECT_TRUE(stream.IsOpen());
    std::vector<unsigned char> buffer(room);
    // The cap of 1000 calls ends the loop even if the stream keeps asking for more room.
    for (int calls = 0; calls < 1000; ++calls) {
        const MemberReadResult read = stream.Read(buffer.data(), room);
        reading.statuses.push_back(read.status);
        reading.decoded.append(reinterpret_cast<const char*>(buffer.data()), read.bytes);
        // A NeedsMoreRoom that delivered zero bytes makes no progress, so it also ends the loop.
        if (read.status != MemberRead::NeedsMoreRoom || read.bytes == 0)
            break;
    }
    reading.systemError = stream.SystemError();
    return reading;
}

TEST(MemberStream, EachReadSaysWhyItStopped)
{
    TempFolder tmp;
    const Bytes text(5000, 'x');
    const Bytes deflated = Deflate(text + "the end");
    // 5000 'x' bytes plus the seven bytes of "the end" give 5007.
    const auto size = static_cast<std::uint32_t>(text.size() + 7);
    const auto packed = static_cast<std::uint32_t>(deflated.size());
    WriteFile(tmp / "whole", deflated);
    WriteFile(tmp / "cut", deflated.substr(0, deflated.size() / 2));
    WriteFile(tmp / "junk", Bytes(40, '\xff'));
    using R = MemberRead;
    // With room 2048, the 5007 bytes come back as 2048, 2048 and 911, so the statuses are
    // NeedsMoreRoom twice and then Complete.
    const struct {
        const char* what;
        const char* file;
        std::uint32_t declared;
        std::uint32_t room;
        std::vector<MemberRead> statuses;
        std::size_t decoded;
    } cases[] = {
        {"room for all", "whole", size, size, {R::Complete}, size},
        {"room in pieces", "whole", size, 2048, {R::NeedsMoreRoom, R::NeedsMoreRoom, R::Complete}, size},
        {"size declared too large", "whole", size + 100, 8192, {R::StreamEnded}, size},
        {"package cut inside", "cut", size, 8192, {R::InputEndedEarly}, 0},
        {"no deflate data", "junk", size, 8192, {R::DataError}, 0},
    };
    for (const auto& c : cases) {
        const Reading reading = ReadAll(tmp / c.file, packed, c.declared, c.room);
        EXPECT_EQ(reading.statuses, c.statuses) << c.what;
        EXPECT_EQ(reading.decoded.size(), c.decoded) << c.what;
        // Content is compared only for the rows that got every byte back.
        if (c.decoded == size) {
            EXPECT_EQ(reading.decoded, text + "the end") << c.what;
        }
    }
}

TEST(MemberStream, AFailedReadIsTheSystemsErrorNotTheEndOfThePackage)
{
    TempFolder tmp;
    // Bytes that do not compress, more than a whole-member read takes at once, so the
    // stream needs more than one read of input.
    Bytes noise(3000000, '\0');
    // A fixed-seed linear congruential generator gives the same noise on every run. Each byte is
    // the top eight bits of the state.
    std::uint32_t state = 12345;
    for (char& c : noise)
        c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    const Bytes deflated = Deflate(noise);
    WriteFile(tmp / "p", deflated);
    FailingReads io(1); // the first chunk of input arrives, the next read fails
    platform::FileIo* previous = platform::FileIo::Install(&io);
    const Reading reading = ReadAll(tmp / "p", static_cast<std::uint32_t>(deflated.size()), 3000000, 100000);
    // The old FileIo is put back before any ASSERT, so a failure here cannot leave FailingReads in
    // place for other tests.
    platform::FileIo::Install(previous);
    ASSERT_FALSE(reading.statuses.empty());
    EXPECT_EQ(reading.statuses.back(), MemberRead::ReadError);
    EXPECT_EQ(reading.systemError, EIO);
}

TEST(MemberStream, AStreamThatCannotOpenSaysSo)
{
    MemberStream missing("/nonexistent/p.odb", -1, 0, 10, 10);
    EXPECT_FALSE(missing.IsOpen());
    unsigned char byte = 0;
    EXPECT_EQ(missing.Read(&byte, 1).status, MemberRead::ReadError);
}

TEST(MemberDefect, EveryDefectHasItsOwnCodeAndWords)
{
    std::set<std::string> codes;
    // Walks every value from None to CrcMismatch; insert returns false in .second when a code
    // repeats.
    for (int i = static_cast<int>(MemberDefect::None); i <= static_cast<int>(MemberDefect::CrcMismatch); ++i) {
        const auto defect = static_cast<MemberDefect>(i);
        EXPECT_TRUE(codes.insert(DefectCode(defect)).second) << DefectCode(defect);
        if (defect != MemberDefect::None) {
            EXPECT_STRNE(DefectText(defect), "") << DefectCode(defect);
        }
    }
    // Codes are read by scripts: these must not change.
    EXPECT_STREQ(DefectCode(MemberDefect::CrcMismatch), "crc-mismatch");
    EXPECT_STREQ(DefectCode(MemberDefect::SizesLost), "sizes-lost");
    // The two-argument DefectText adds the system's message after a colon.
    EXPECT_EQ(DefectText(MemberDefect::ReadFailed, "Input/output error"), "reading the package failed: Input/output error");
}

} // namespace
} // namespace tavrin
