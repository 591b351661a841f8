// The block scanner must list exactly what the byte-by-byte window rule lists. The
// reference below follows that rule literally: a seek and a 4-byte read per offset.
#include "engine/scan/PackageScanner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>

#include "TestPackages.h"
#include "engine/members/MemberExtractor.h"

namespace tavrin {
namespace {

using namespace test;

std::uint32_t Get32(const unsigned char* p)
{
    // Little-endian read of four bytes; the top byte is widened to 32 bits before its shift of 24,
    // so a byte of 0x80 or more never shifts into an int's sign bit. Bytes 78 56 34 12 give
    // 0x12345678.
    return static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Every offset is tried in turn as a local header signature, the header's name and extra field are
// read directly, and the cursor then jumps over the data by the compressed size, so a signature
// inside data is never seen. A folder is skipped, a member with lost sizes is sized from the next
// signed data descriptor, and a member is listed only with a non-empty name and a non-zero size.
ScanList SlowScan(const std::string& path)
{
    ScanList entries;
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct stat info {};
    ::fstat(fd, &info);
    const auto length = static_cast<std::uint64_t>(info.st_size);
    // Reads at `at`; the cursor after the read is `at` plus what came back.
    auto readAt = [fd](std::uint64_t at, unsigned char* out, std::size_t size) {
        const ssize_t got = ::pread(fd, out, size, static_cast<off_t>(at));
        return got < 0 ? std::size_t{0} : static_cast<std::size_t>(got);
    };
    std::uint64_t c = 0;
    while (c < length) {
        // The window starts three bytes back, so each full read moves the cursor one byte on: from
        // c = 10 the window covers 7 to 10 and c becomes 11. The first read, from 0, sets c to 4.
        const std::uint64_t w = c >= 3 ? c - 3 : c;
        unsigned char window[4];
        const std::size_t got = readAt(w, window, 4);
        // Once c is 3 or more a full window always fits before the end, so only a file under four
        // bytes gives a short read; the cursor then lands on the end and the loop stops.
        c = w + got;
        if (got < 4 || std::string(reinterpret_cast<char*>(window), 4) != std::string("PK\3\4", 4))
            continue;
        unsigned char header[26];
        // After the signature come version, flags, method, time, date, CRC, both sizes and the two
        // lengths, 26 bytes in all; a header cut off by the end of the file ends the whole scan.
        if (readAt(c, header, 26) < 26)
            break;
        const unsigned method = static_cast<unsigned>(header[4] | (header[5] << 8));
        std::uint32_t crc = Get32(header + 10);
        std::uint32_t compressed = Get32(header + 14);
        std::uint32_t uncompressed = Get32(header + 18);
        const unsigned n = static_cast<unsigned>(header[22] | (header[23] << 8));
        const unsigned m = static_cast<unsigned>(header[24] | (header[25] << 8));
        // Zero-filled with two spare bytes; a name cut short by the end of the file also ends the
        // scan.
        std::vector<unsigned char> name(n + 2, 0);
        if (readAt(c + 26, name.data(), n) < n)
            break;
        // p is where the extra field starts; the member's data starts m bytes later.
        const std::uint64_t p = c + 26 + n;
        // A folder: nothing listed, the search goes on behind its header.
        if (n > 0 && (name[n - 1] == '/' || name[n - 1] == '\\')) {
            c = p + m;
            continue;
        }
        // ZIP64 sizes of the marked fields, uncompressed first.
        std::vector<unsigned char> extra(m);
        // The extra field is cut to what the file still holds, so fields running past the end are
        // read only as far as they go.
        extra.resize(readAt(p, extra.data(), m));
        // Walks the fields as id, size and body; a field whose size runs past the extra field's
        // end stops the walk and leaves later fields unread.
        for (std::size_t at = 0; at + 4 <= extra.size();) {
            const unsigned id = extra[at] | (extra[at + 1] << 8);
            const std::size_t size = extra[at + 2] | (extra[at + 3] << 8);
            if (at + 4 + size > extra.size())
                break;
            const unsigned char* field = extra.data() + at + 4;
            if (id == 1) {
                std::size_t next = 0;
                // A 64-bit value is taken only where its 32-bit header size is marked 0xFFFFFFFF
                // and its high word is zero, so it still fits the 32-bit sizes; Zip64Extra(5, 5)
                // gives 5 and 5.
                const bool uncompressedMarked = uncompressed == 0xFFFFFFFF;
                if (uncompressedMarked && size >= 8 && Get32(field + 4) == 0)
                    uncompressed = Get32(field);
                // The compressed value sits at 8 when the uncompressed one is marked or the field
                // is 16 bytes or more, else at 0: an 8-byte field with only the compressed size
                // marked holds that size first.
                if (uncompressedMarked || size >= 16)
                    next = 8;
                if (compressed == 0xFFFFFFFF && size >= next + 8 && Get32(field + next + 4) == 0)
                    compressed = Get32(field + next);
            }
            at += 4 + size;
        }
        const unsigned flags = static_cast<unsigned>(header[2] | (header[3] << 8));
        SizeSource source = SizeSource::LocalHeader;
        // Sizes count as lost when both are zero on a deflated member or on a stored one with flag
        // bit 3 set, or when a method IsForeignMethod accepts has no compressed size; a stored
        // member with zero sizes and no flag is an empty file, left unsearched and unlisted.
        const bool sizesLost = (compressed == 0 && uncompressed == 0 && (method == 8 || (method == 0 && (flags & 8) != 0))) ||
                               (IsForeignMethod(static_cast<std::uint16_t>(method)) && compressed == 0);
        if (sizesLost) {
            compressed = 0;
            uncompressed = 0;
            // The descriptor search starts at p, the extra field, not at the data, with the same
            // one-byte window steps as the header search.
            std::uint64_t d = p;
            while (d < length) {
                const std::uint64_t dw = d >= 3 ? d - 3 : d;
                const std::size_t dgot = readAt(dw, window, 4);
                d = dw + dgot;
                if (dgot < 4)
                    continue;
                const std::string text(reinterpret_cast<char*>(window), 4);
                // A later local header ends the search with both sizes still zero, so the member
                // is not listed and the header search goes on just behind its extra field.
                if (text == std::string("PK\3\4", 4))
                    break;
                if (text == std::string("PK\7\x08", 4)) {
                    unsigned char fields[12];
                    // The signed descriptor holds CRC, compressed and uncompressed size; if the
                    // file ends within those 12 bytes, the sizes stay zero.
                    if (readAt(d, fields, 12) == 12) {
                        crc = Get32(fields);
                        source = SizeSource::DataDescriptor;
                        compressed = Get32(fields + 4);
                        uncompressed = Get32(fields + 8);
                    }
                    break;
                }
            }
        }
        std::string text(reinterpret_cast<char*>(name.data()), n);
        // Names longer than 1023 bytes are cut; a name keeps any zero bytes it holds, since the
        // string is built with its length n.
        text = text.substr(0, 1023);
        // An entry needs a name and at least one non-zero size; its data offset is just behind the
        // extra field.
        if ((compressed != 0 || uncompressed != 0) && !text.empty())
            entries.push_back(
                PackageEntry{text, compressed, uncompressed, p + m, crc, source, static_cast<std::uint16_t>(method)});
        // Skips the data by the compressed size, even past the end of the file, which then ends
        // the loop; with sizes lost and no descriptor found this is p + m, and the search goes on
        // there.
        c = p + m + compressed;
    }
    ::close(fd);
    return entries;
}

// The scanner under test on the same file, with a given block size and no running flag; with
// sizing it gets an UnsizedMemberRecovery, which may add members the rule leaves out.
ScanList FastScan(const std::string& path, std::size_t blockSize, bool sizing = false)
{
    ScanList entries;
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct stat info {};
    ::fstat(fd, &info);
    const auto length = static_cast<std::uint64_t>(info.st_size);
    UnsizedMemberRecovery sizer(fd, length);
    PackageScanner(nullptr, blockSize).Scan(fd, length, entries, sizing ? &sizer : nullptr);
    ::close(fd);
    return entries;
}

// Block sizes down to the window itself, so signatures straddle block ends everywhere.
const std::size_t kBlockSizes[] = {4, 5, 7, 13, 64, 4096, PackageScanner::kDefaultBlockSize};

void ExpectSameAsRule(const std::string& path)
{
    // The rule's list is made once and compared with the scanner's at every block size.
    const ScanList expected = SlowScan(path);
    for (const std::size_t block : kBlockSizes)
        EXPECT_EQ(FastScan(path, block), expected) << path << " with blocks of " << block;
}

bool SizedByInflation(const PackageEntry& entry)
{
    // True for members whose sizes came from inflating the stream, alone or together with a
    // descriptor.
    return entry.sizeSource == SizeSource::Inflation || entry.sizeSource == SizeSource::InflationAndDescriptor;
}

TEST(PackageScanner, ListsExactlyWhatTheByteRuleListsOnEveryFixture)
{
    int fixtures = 0;
    for (const auto& item : std::filesystem::directory_iterator(TAVRIN_TEST_DATA_DIR "/fixtures")) {
        if (item.path().extension() != ".odb")
            continue;
        ++fixtures;
        ExpectSameAsRule(item.path().string());
        // Sizing by inflation only adds members the rule leaves out: on real packages,
        // damaged or not, it never changes one the rule lists, nor a declared size.
        ScanList sized = FastScan(item.path().string(), PackageScanner::kDefaultBlockSize, true);
        // Removing the inflation-sized members must leave exactly the rule's list, in order.
        std::erase_if(sized, SizedByInflation);
        EXPECT_EQ(sized, SlowScan(item.path().string())) << item.path();
    }
    // Fails when the fixture folder holds no package, so the test cannot pass on nothing.
    EXPECT_GT(fixtures, 0);
}

// Random mixtures of real members, damaged headers, lone descriptors, "PK" pairs and
// noise: the places where a block scanner goes wrong.
TEST(PackageScanner, ListsExactlyWhatTheByteRuleListsOnGeneratedDamage)
{
    TempFolder folder;
    // A fixed seed makes every round repeat from run to run, so a failing round can be reproduced.
    std::mt19937 random(20261210);
    auto noise = [&random](std::size_t size) {
        Bytes bytes(size, '\0');
        for (char& c : bytes)
            c = "PK\3\4\7\x08xyz\0"[random() % 10];
        return bytes;
    };
    for (int round = 0; round < 300; ++round) {
        Bytes package;
        const int pieces = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < pieces; ++i) {
            // Eight kinds of piece; the trailing 8 given to LocalHeader in case 2 sets the
            // descriptor flag, as in the hand-written stored case that takes the descriptor's
            // sizes.
            switch (random() % 8) {
            case 0: package += StoredMember("s" + std::to_string(i), noise(random() % 40)); break;
            case 1: package += DeflatedMember("d/" + std::to_string(i), noise(random() % 200)); break;
            case 2: // descriptor-style member, descriptor with or without its signature
                package += LocalHeader("dd", 8, 0, 0, {}, 8) + Deflate(noise(30)) + Descriptor(12, 30, random() % 2 == 0);
                break;
            case 3: // sizes that point anywhere, even past the end
                package += LocalHeader("bad", static_cast<std::uint16_t>(random() % 9),
                                       static_cast<std::uint32_t>(random() % 100 == 0 ? 0xFFFFFFFFu : random() % 90),
                                       static_cast<std::uint32_t>(random() % 90));
                break;
            case 4: package += std::string("PKPK\3\4", 6); break;
            case 5: package += noise(random() % 50); break;
            // An empty name with zero sizes, then a descriptor: the rule lists nothing for it,
            // since an entry needs a name.
            case 6: package += LocalHeader("", 8, 0, 0) + Descriptor(0, 0); break;
            default: package += std::string("PK\3\4", 4) + noise(random() % 30); break; // header cut short
            }
        }
        const std::string path = folder / "generated.odb";
        WriteFile(path, package);
        ExpectSameAsRule(path);
        // Stops at the first failing round so one fault does not repeat across all 300 rounds.
        if (HasFailure())
            break;
    }
}

// Scans with blocks of 64 and the inflation sizer; brokenKept goes to KeepBrokenMembers, and the
// count of members the scanner then did not keep comes back through brokenNotKept.
ScanList ScanForRepair(const std::string& path, std::size_t brokenKept, std::uint64_t* brokenNotKept)
{
    ScanList entries;
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct stat info {};
    ::fstat(fd, &info);
    const auto length = static_cast<std::uint64_t>(info.st_size);
    UnsizedMemberRecovery sizer(fd, length);
    PackageScanner scanner(nullptr, 64);
    scanner.KeepBrokenMembers(brokenKept);
    scanner.Scan(fd, length, entries, &sizer);
    *brokenNotKept = scanner.BrokenNotKept();
    ::close(fd);
    return entries;
}

// A member the scan leaves out as broken must be one the extraction could give nothing
// of; every other member stays listed, in order. Random real, damaged and fake deflated
// members, database ones among them (their readable start is salvaged).
TEST(PackageScanner, MembersLeftOutAsBrokenWouldGiveNothingBack)
{
    TempFolder folder;
    std::mt19937 random(1210);
    const char* names[] = {"content.xml", "database/script", "database/data", "a/b.xml"};
    auto text = [&random](std::size_t size) {
        Bytes bytes(size, '\0');
        for (char& c : bytes)
            c = "abc PK\n\3\4"[random() % 10];
        return bytes;
    };
    std::uint64_t leftOut = 0;
    for (int round = 0; round < 300; ++round) {
        Bytes package;
        for (int i = 0, n = 1 + static_cast<int>(random() % 10); i < n; ++i) {
            const std::string name = names[random() % 4];
            const Bytes data = text(1 + random() % 300);
            // The second argument runs from 0, which writes stored blocks as the repair tests
            // below rely on, up to 9.
            Bytes packed = Deflate(data, static_cast<int>(random() % 10));
            const auto packedSize = static_cast<std::uint32_t>(packed.size());
            switch (random() % 5) {
            case 0: package += DeflatedMember(name, data); break;
            case 1: // damage anywhere, the first bytes included
                // One byte anywhere in the stream is overwritten, the first included, while the
                // header keeps the true sizes.
                packed[random() % packed.size()] = static_cast<char>(random());
                package += LocalHeader(name, 8, packedSize, static_cast<std::uint32_t>(data.size())) + packed;
                break;
            case 2: // sizes that lie
                package += LocalHeader(name, 8, static_cast<std::uint32_t>(random() % 400),
                                       static_cast<std::uint32_t>(random() % 3 == 0 ? 0 : random() % 600)) + packed;
                break;
            case 3: // garbage as a stream
                package += LocalHeader(name, static_cast<std::uint16_t>(random() % 2 * 8), 40, 80) + text(40);
                break;
            default: package += StoredMember(name, data); break;
            }
        }
        const std::string path = folder / "p.odb";
        WriteFile(path, package);
        std::uint64_t notKeptAll = 0;
        std::uint64_t notKeptNone = 0;
        // SIZE_MAX keeps every broken member and 0 keeps none; what the second list lacks is what
        // the scan left out as broken.
        const ScanList all = ScanForRepair(path, SIZE_MAX, &notKeptAll);
        const ScanList kept = ScanForRepair(path, 0, &notKeptNone);
        EXPECT_EQ(notKeptAll, 0u);
        // next walks the kept list in step with the full one: each full entry equal to kept[next]
        // advances it, and any other entry is one left out.
        std::size_t next = 0;
        for (const PackageEntry& entry : all) {
            if (next < kept.size() && kept[next] == entry) {
                ++next;
                continue;
            }
            ++leftOut;
            // A left-out member must extract to nothing: not inflated or not written, and no
            // output file.
            const MemberReport report = ExtractMember(entry, path, folder / "out");
            EXPECT_TRUE(report.outcome == MemberOutcome::NotInflated || report.outcome == MemberOutcome::NotWritten)
                << "round " << round << ": " << entry.name << " at " << entry.dataOffset << " is "
                << ToString(report.outcome);
            EXPECT_FALSE(Exists(folder / "out")) << "round " << round;
            // Removes any output so the next left-out member's check starts without a file.
            std::remove((folder / "out").c_str());
        }
        // If next falls short, some kept entry was not found, in order, in the full list.
        EXPECT_EQ(next, kept.size()) << "round " << round << ": a member was listed that the full scan did not list";
        // The scanner's own count of members not kept must equal the entries missing from the kept
        // list.
        EXPECT_EQ(all.size() - kept.size(), notKeptNone) << "round " << round;
        if (HasFailure())
            break;
    }
    // Over all rounds more than 100 members must have been left out, so the extraction check above
    // ran often.
    EXPECT_GT(leftOut, 100u); // the generator makes broken streams aplenty
}

// One hand-built package with its label and the exact list both scans must give.
struct HexCase {
    const char* label;
    Bytes bytes;
    ScanList expected;
};

// A ZIP64 extra field as a local header holds it: both sizes, uncompressed first.
Bytes Zip64Extra(std::uint32_t uncompressed, std::uint32_t compressed)
{
    // Header id 1 and length 16, then each size as 64 bits with a zero high word, 20 bytes in all;
    // a header carrying it puts its data 20 bytes further on.
    return Le16(1) + Le16(16) + Le32(uncompressed) + Le32(0) + Le32(compressed) + Le32(0);
}

TEST(PackageScanner, HandWrittenCases)
{
    const Bytes data = "hello";
    const Bytes packed = Deflate("abcabcabcabc");
    // A stored entry as the scan lists it.
    auto stored = [](std::string name, std::uint32_t size, std::uint64_t offset, std::uint32_t crc = 0) {
        // Both sizes equal the stored length, the source is the local header and the CRC defaults
        // to 0, which every stored case here expects.
        return PackageEntry{std::move(name), size, size, offset, crc, SizeSource::LocalHeader, kMethodStored};
    };
    // A header is 30 bytes plus its name, so a one-letter member's data starts at 31: behind a
    // leading "PK" it is 2 + 31, behind a first 36-byte member 36 + 31, and with the 6-byte extra
    // "EXTRA!" 37. In the descriptor cases the CRC 0x12345678 and the sizes come from the
    // descriptor, replacing the header's zeros; an unsigned descriptor is never found, so x.xml
    // goes unlisted and b is found behind its 12 bytes. The folder case adds 52, 32, 2 and 33.
    const HexCase cases[] = {
        {"overlapping PKPK\\3\\4", "PK" + StoredMember("a", data), {stored("a", 5, 2 + 31)}},
        {"header at offset 0 and one right behind it",
         StoredMember("a", data) + StoredMember("b", data),
         {stored("a", 5, 31), stored("b", 5, 36 + 31)}},
        {"descriptor with signature gives the sizes",
         LocalHeader("x.xml", 8, 0, 0, {}, 8) + packed + Descriptor(static_cast<std::uint32_t>(packed.size()), 12),
         {{"x.xml", static_cast<std::uint32_t>(packed.size()), 12, 35, 0x12345678, SizeSource::DataDescriptor}}},
        {"next header before any descriptor: not listed",
         LocalHeader("x.xml", 8, 0, 0, {}, 8) + packed + Descriptor(7, 12, false) + StoredMember("b", data),
         {stored("b", 5, 35 + packed.size() + 12 + 31)}},
        {"stored member with zero sizes and no descriptor flag is an empty file, never searched",
         LocalHeader("s", 0, 0, 0) + Descriptor(5, 5), {}},
        {"stored member with the descriptor flag takes the descriptor's sizes",
         LocalHeader("s", 0, 0, 0, {}, 8) + data + Descriptor(5, 5),
         {{"s", 5, 5, 31, 0x12345678, SizeSource::DataDescriptor, kMethodStored}}},
        {"name keeps its zero bytes", LocalHeader(std::string("ab\0cd", 5), 0, 1, 1) + "z",
         {stored(std::string("ab\0cd", 5), 1, 35)}},
        {"extra field skipped", LocalHeader("e", 0, 1, 1, "EXTRA!") + "z", {stored("e", 1, 37)}},
        {"header cut short lists nothing", StoredMember("a", data) + std::string("PK\3\4\x14\0", 6),
         {stored("a", 5, 31)}},
        {"sizes past the end of the file", LocalHeader("big", 0, 0xFFFFFFFF, 0xFFFFFFFF) + "tail",
         {{"big", 0xFFFFFFFF, 0xFFFFFFFF, 33, 0, SizeSource::LocalHeader, kMethodStored}}},
        {"ZIP64 sizes of a stored member", LocalHeader("z", 0, 0xFFFFFFFF, 0xFFFFFFFF, Zip64Extra(5, 5)) + data +
                                               StoredMember("b", data),
         {stored("z", 5, 31 + 20), stored("b", 5, 31 + 20 + 5 + 31)}},
        {"folder entries, stored or as an empty deflate stream, are no members",
         LocalHeader("d/", 0, 0xFFFFFFFF, 0xFFFFFFFF, Zip64Extra(0, 0)) + LocalHeader("e/", 8, 2, 0) + Bytes("\3\0", 2) +
             StoredMember("d/a", data),
         {stored("d/a", 5, 32 + 20 + 32 + 2 + 33)}},
        {"not a zip", "<html>PK no header here</html>", {}},
    };
    TempFolder folder;
    for (const HexCase& test : cases) {
        const std::string path = folder / "case.odb";
        WriteFile(path, test.bytes);
        // Each case must give its list from the rule and from the scanner at every block size, so
        // all three agree.
        EXPECT_EQ(SlowScan(path), test.expected) << test.label;
        for (const std::size_t block : kBlockSizes)
            EXPECT_EQ(FastScan(path, block), test.expected) << test.label << " with blocks of " << block;
    }
}

TEST(PackageScanner, NamesAreCutAtTheLongestKeptLength)
{
    TempFolder folder;
    const std::string path = folder / "long.odb";
    // A 1500-byte name is longer than the kept length, so the listed name must be its first
    // kMaxMemberNameLength bytes.
    WriteFile(path, StoredMember(std::string(1500, 'n'), "z"));
    const ScanList entries = FastScan(path, PackageScanner::kDefaultBlockSize);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, std::string(kMaxMemberNameLength, 'n'));
}

TEST(PackageScanner, StopsWhenTheRunningFlagIsCleared)
{
    TempFolder folder;
    const std::string path = folder / "two.odb";
    WriteFile(path, StoredMember("a", "x") + StoredMember("b", "y"));
    std::atomic<int> running{0};
    ScanList entries;
    const int fd = ::open(path.c_str(), O_RDONLY);
    // The flag is zero before the scan starts; 64 is the file's full size, two 32-byte stored
    // members, yet nothing may be listed.
    PackageScanner(&running).Scan(fd, 64, entries);
    ::close(fd);
    EXPECT_TRUE(entries.empty());
}

} // namespace
} // namespace tavrin

namespace tavrin {
namespace {

using namespace test;

// The fields the repair cases compare; offset, CRC and method are left out, so only name, sizes
// and their source are checked.
struct Found {
    std::string name;
    std::uint32_t compressed;
    std::uint32_t uncompressed;
    SizeSource source;
};

std::vector<Found> RepairScan(const std::string& path, std::uint64_t length)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    ScanList entries;
    UnsizedMemberRecovery sizer(fd, length);
    // The default scanner with the inflation sizer, the way these repair cases scan.
    PackageScanner().Scan(fd, length, entries, &sizer);
    ::close(fd);
    std::vector<Found> found;
    for (const PackageEntry& entry : entries)
        found.push_back({entry.name, entry.compressedSize, entry.uncompressedSize, entry.sizeSource});
    return found;
}

// Equality over the four fields, used by EXPECT_EQ on vectors of Found.
bool operator==(const Found& a, const Found& b)
{
    return a.name == b.name && a.compressed == b.compressed && a.uncompressed == b.uncompressed && a.source == b.source;
}

// gtest calls PrintTo to show a Found in a failure message.
void PrintTo(const Found& found, std::ostream* out)
{
    *out << found.name << " " << found.compressed << "/" << found.uncompressed << " " << ToString(found.source);
}

// For a repair a claimed size is believed only as far as the bytes confirm it: a size
// that runs past the end of the file or into later members leaves those members found,
// and a descriptor is taken only where it records its own distance from the data.
TEST(PackageScanner, ForARepairSizesThatOverrunDoNotHideTheMembersBehind)
{
    // Three hundred rows, each holding the descriptor signature, so fake descriptors stand
    // throughout the data.
    const Bytes rows = [] {
        Bytes text;
        for (int row = 0; row < 300; ++row)
            text += "INSERT INTO T VALUES(" + std::to_string(row) + ",'PK\7\x08 row " + std::to_string(row * 31) + "')\n";
        return text;
    }();
    // Stored blocks show the text as it is, so the fake descriptor stands in the raw data.
    const Bytes raw = Deflate(rows, 0);
    const auto c = static_cast<std::uint32_t>(raw.size());
    const auto u = static_cast<std::uint32_t>(rows.size());
    const Bytes behind = StoredMember("b", "bee") + StoredMember("c", "sea");
    // b and c, 3 bytes each, must be found behind the first member in every case.
    const std::vector<Found> bc = {{"b", 3, 3, SizeSource::LocalHeader}, {"c", 3, 3, SizeSource::LocalHeader}};
    const auto with = [&](std::vector<Found> first) {
        first.insert(first.end(), bc.begin(), bc.end());
        return first;
    };
    // A ZIP64 field whose values are both zero, so the marked sizes read as zero and the member
    // counts as streamed.
    const Bytes zip64Extra = Le16(1) + Le16(16) + Bytes(16, '\0');
    struct Case {
        const char* label;
        Bytes package;
        std::vector<Found> expected;
    };
    // The rule would jump from a past the end or into b in the first three cases; here b and c
    // stay found: 0x01000003 runs past the file, and 13 from a's data ends 10 bytes into b's
    // header, since "abc" is 3. The ZIP64 descriptor holds CRC 0, then c and u, each with a zero
    // high word. The last case's outer member holds exactly the 36-byte inner member, so that
    // header is only data.
    const Case cases[] = {
        {"erased flash: both sizes 0xFFFFFFFF on a stored member",
         LocalHeader("a", 0, 0xFFFFFFFF, 0xFFFFFFFF) + "abc" + behind,
         with({{"a", 0xFFFFFFFF, 0xFFFFFFFF, SizeSource::LocalHeader}})},
        {"a hit high byte carries the size over the members behind",
         LocalHeader("a", 0, 0x01000003, 0x01000003) + "abc" + behind,
         with({{"a", 0x01000003, 0x01000003, SizeSource::LocalHeader}})},
        {"a size that ends inside the next member's header",
         LocalHeader("a", 0, 13, 13) + "abc" + behind, with({{"a", 13, 13, SizeSource::LocalHeader}})},
        {"a ZIP64 header of a streamed member, sizes behind the data",
         LocalHeader("database/script", 8, 0xFFFFFFFF, 0xFFFFFFFF, zip64Extra, 8) + raw + "PK\7\x08" + Le32(0) +
             Le32(c) + Le32(0) + Le32(u) + Le32(0) + behind,
         with({{"database/script", c, u, SizeSource::DataDescriptor}})},
        {"a fake descriptor inside the data of a streamed member",
         LocalHeader("database/script", 8, 0, 0, {}, 8) + raw + Descriptor(c, u) + behind,
         with({{"database/script", c, u, SizeSource::DataDescriptor}})},
        {"a fake descriptor and none behind the stream: sized by inflating",
         LocalHeader("database/script", 8, 0, 0, {}, 8) + raw + behind,
         with({{"database/script", c, u, SizeSource::Inflation}})},
        {"a size that ends right: jumped over, a header inside the data is only data",
         StoredMember("outer", StoredMember("inner", "x")) + behind,
         with({{"outer", 36, 36, SizeSource::LocalHeader}})},
    };
    TempFolder folder;
    for (const Case& test : cases) {
        const std::string path = folder / "case.odb";
        WriteFile(path, test.package);
        // Checked by RepairScan alone, not against SlowScan, which would miss b and c in the first
        // case.
        EXPECT_EQ(RepairScan(path, test.package.size()), test.expected) << test.label;
    }
    // What the streamed member with a fake descriptor inside extracts to is its text.
    const Bytes package = LocalHeader("database/script", 8, 0, 0, {}, 8) + raw + Descriptor(c, u) + behind;
    const std::string path = folder / "fake-descriptor.odb";
    WriteFile(path, package);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ScanList entries;
    UnsizedMemberRecovery sizer(fd, package.size());
    PackageScanner().Scan(fd, package.size(), entries, &sizer);
    ::close(fd);
    ASSERT_FALSE(entries.empty());
    // The member must be written whole and equal the rows, so the descriptor taken was the one
    // behind the stream and not a fake one in the data.
    EXPECT_EQ(ExtractMember(entries.front(), path, folder / "script").outcome, MemberOutcome::Written);
    EXPECT_EQ(ReadFile(folder / "script"), rows);
}

// A size hit by damage may still land on a later member's end. An extent that holds a
// local header is then believed only when its bytes give the CRC-32 it recorded; else
// the members inside it are searched for, not hidden.
TEST(PackageScanner, ForARepairAnExtentOverAHeaderMustGiveItsCrc)
{
    const Bytes text = "<office:document-content/>";
    const Bytes hidden = StoredMember("database/script", "CREATE SCHEMA PUBLIC\n");
    const Bytes behind = StoredMember("c", "sea");
    // The size spans the text and the whole hidden member, so the extent crosses hidden's local
    // header.
    const auto overSize = static_cast<std::uint32_t>(text.size() + hidden.size());
    const auto crossing = [&](std::uint32_t crc) {
        return LocalHeader("content.xml", 0, overSize, overSize, {}, 0, crc) + text + hidden + behind;
    };
    // A ZIP stored whole inside a member: its headers are the member's data.
    const Bytes inner = StoredMember("inner", "x");
    // The whole inner member is the data, so its own local header lies inside the extent.
    const auto innerSize = static_cast<std::uint32_t>(inner.size());
    const Bytes raw = Deflate(text + hidden, 0); // stored blocks: the header stands in the raw bytes
    const auto rawSize = static_cast<std::uint32_t>(raw.size());
    // The over-long entry is listed with its recorded sizes whether or not the member inside it is
    // found.
    const Found over{"content.xml", overSize, overSize, SizeSource::LocalHeader};
    const Found script{"database/script", 21, 21, SizeSource::LocalHeader};
    const Found c{"c", 3, 3, SizeSource::LocalHeader};
    struct Case {
        const char* label;
        Bytes package;
        std::vector<Found> expected;
    };
    // A CRC of the text alone misses the extent's bytes, so hidden's header is searched and found;
    // a matching CRC, or none recorded, lets the extent stand and the header inside stays data.
    const Case cases[] = {
        {"the bytes miss the CRC: the member inside is found", crossing(Crc32(text)), {over, script, c}},
        {"the bytes give the CRC: the header inside is only data",
         LocalHeader("embedded.zip", 0, innerSize, innerSize, {}, 0, Crc32(inner)) + inner + behind,
         {{"embedded.zip", innerSize, innerSize, SizeSource::LocalHeader}, c}},
        {"a deflated member whose stream gives the CRC", 
         LocalHeader("content.xml", 8, rawSize, overSize, {}, 0, Crc32(text + hidden)) + raw + behind,
         {{"content.xml", rawSize, overSize, SizeSource::LocalHeader}, c}},
        {"no CRC recorded: nothing to check the extent by, it stands", crossing(0), {over, c}},
    };
    TempFolder folder;
    for (const Case& test : cases) {
        const std::string path = folder / "case.odb";
        WriteFile(path, test.package);
        EXPECT_EQ(RepairScan(path, test.package.size()), test.expected) << test.label;
    }
}

// A local header cut off by the end of the file is a member lost, not silence; bytes
// that only start with the signature are not.
TEST(PackageScanner, ForARepairAHeaderCutByTheEndOfTheFileIsKeptAsLost)
{
    const Bytes before = StoredMember("mimetype", "application/vnd.oasis.opendocument.base");
    // A deflated header with a 15-byte name, 45 bytes in all; each case keeps only a leading part
    // of it as the end of the file.
    const Bytes header = LocalHeader("database/script", 8, 100, 200, {}, 0, 0x12345678);
    struct Case {
        const char* label;
        Bytes tail;
        bool lost;
        std::string name;
    };
    // Eight bytes reach past the flags, 38 reach 8 bytes into the name and give "database"; 6
    // bytes end after the version and are too few to count as a header.
    const Case cases[] = {
        {"cut after the flags", header.substr(0, 8), true, ""},
        {"cut inside the CRC", header.substr(0, 18), true, ""},
        {"cut inside the name", header.substr(0, 38), true, "database"},
        {"cut after the version: too little to judge", header.substr(0, 6), false, ""},
        {"the signature and bytes no writer writes", std::string("PK\3\4", 4) + Bytes(12, '\xFF'), false, ""},
        {"a method no package uses", header.substr(0, 8) + Le16(77) + Le16(0), false, ""},
    };
    TempFolder folder;
    for (const Case& test : cases) {
        const Bytes package = before + test.tail;
        const std::string path = folder / "case.odb";
        WriteFile(path, package);
        const int fd = ::open(path.c_str(), O_RDONLY);
        ScanList entries;
        UnsizedMemberRecovery sizer(fd, package.size());
        PackageScanner().Scan(fd, package.size(), entries, &sizer);
        ::close(fd);
        // Only mimetype is listed; the cut header shows, if at all, only in the sizer's Lost list.
        ASSERT_EQ(entries.size(), 1u) << test.label;
        ASSERT_EQ(sizer.Lost().size(), test.lost ? 1u : 0u) << test.label;
        if (!test.lost)
            continue;
        const LostMember& lost = sizer.Lost().front();
        EXPECT_EQ(lost.entry.name, test.name) << test.label;
        // The lost member's offset is where its header starts, right after the mimetype member,
        // and that one member was listed ahead of it.
        EXPECT_EQ(lost.entry.dataOffset, before.size()) << test.label;
        EXPECT_EQ(lost.listedBefore, 1u) << test.label;
        EXPECT_EQ(lost.defect, MemberDefect::HeaderCutOff) << test.label;
    }
}

} // namespace
} // namespace tavrin
