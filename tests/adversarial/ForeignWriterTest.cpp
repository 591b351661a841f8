// ZIP members as other writers write them (ZIP64 sizes, folder entries, data
// descriptors, methods this program does not decode, names with odd bytes), each in a
// small package repaired by tavrin-repair as a user runs it: what the rebuilt package
// holds (read back by Python's zipfile), what the log and the JSON report say, and the
// exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "TestPackages.h"

namespace tavrin {
namespace {

using namespace test;
namespace fs = std::filesystem;

const Bytes kMimetype = "application/vnd.oasis.opendocument.base";
const Bytes kScript = "CREATE TABLE CUSTOMERS(ID INT PRIMARY KEY, NAME VARCHAR(40))\n";
const Bytes kText = "a member as another writer wrote it\n";

Bytes HealthyStart()
{
    return StoredMember("mimetype", kMimetype) + DeflatedMember("database/script", kScript);
}

Bytes Zip64Extra(std::uint32_t uncompressed, std::uint32_t compressed)
{
    return Le16(1) + Le16(16) + Le32(uncompressed) + Le32(0) + Le32(compressed) + Le32(0);
}

// The Info-ZIP Unicode Path field: version 1, the CRC-32 of the header's name, UTF-8.
Bytes UnicodePathExtra(const Bytes& storedName, const Bytes& utf8)
{
    return Le16(0x7075) + Le16(static_cast<std::uint32_t>(5 + utf8.size())) + Bytes(1, '\1') + Le32(Crc32(storedName)) +
           utf8;
}

// A data descriptor with the member's true CRC-32.
Bytes TrueDescriptor(const Bytes& data, std::uint32_t compressed)
{
    return Bytes("PK\7\x08", 4) + Le32(Crc32(data)) + Le32(compressed) + Le32(static_cast<std::uint32_t>(data.size()));
}

std::uint32_t Size(const Bytes& bytes)
{
    return static_cast<std::uint32_t>(bytes.size());
}

// A small PNG picture: signature, header chunk, end chunk (with the end chunk's CRC).
Bytes Png()
{
    return Bytes("\x89PNG\r\n\x1a\n", 8) + Le32(13) + "IHDR" + Bytes("\0\0\0\1\0\0\0\1\x08\x06\0\0\0", 13) +
           Bytes("\x1f\x15\xc4\x89", 4) + Le32(0) + "IEND" + Bytes("\xae\x42\x60\x82", 4);
}

struct ForeignCase {
    const char* name;
    Bytes package; // appended to a healthy mimetype and database/script
    // Every member of the rebuilt package besides mimetype, database/script, content.xml
    // and the manifest, with its exact contents.
    std::map<std::string, Bytes> saved;
    std::vector<std::string> logLines; // log lines expected, "{pkg}" for the package
    int exitStatus;
    std::size_t packageNumber = 1; // the package of the file whose rebuilt members are `saved`
};

// Packages 2 to 17 behind the first, each with a member "forms/x" of its own.
Bytes SixteenMorePackages()
{
    Bytes bytes;
    for (int number = 2; number <= 17; ++number)
        bytes += HealthyStart() + StoredMember("forms/x", "package " + std::to_string(number));
    return bytes;
}

std::vector<ForeignCase> Cases()
{
    const Bytes packed = Deflate(kText);
    const Bytes bz(40, '\x42'); // bytes of another method's stream: never saved as they are
    const Bytes png = Png();
    const std::string foundByCrc = " had lost its sizes, its end was found where its bytes give the CRC-32 the "
                                   "package recorded: ";
    // Two names of 1046 bytes that differ in their last byte, past the scan's cut at 1023.
    std::string longName;
    for (int level = 0; level < 5; ++level)
        longName += std::string(200, 'a') + "/";
    longName += std::string(40, 'b');
    const std::string cutName = longName.substr(0, 1023);
    return {
        // Python's zipfile with force_zip64: the marker in the header, the sizes in the extra field.
        {"Zip64StoredMember",
         LocalHeader("forms/a.txt", 0, 0xFFFFFFFF, 0xFFFFFFFF, Zip64Extra(Size(kText), Size(kText)), 0, Crc32(kText)) +
             kText + StoredMember("after.txt", "behind it"),
         {{"forms/a.txt", kText}, {"after.txt", "behind it"}},
         {},
         0},
        {"Zip64DeflatedMember",
         LocalHeader("forms/b.txt", 8, 0xFFFFFFFF, 0xFFFFFFFF, Zip64Extra(Size(kText), Size(packed)), 0, Crc32(kText)) +
             packed + StoredMember("after.txt", "behind it"),
         {{"forms/b.txt", kText}, {"after.txt", "behind it"}},
         {},
         0},
        // Java's jar writer: a folder entry with an empty deflate stream and a descriptor;
        // and a stored ZIP64 folder entry. Neither is a file; the members under them are saved.
        {"FolderEntries",
         LocalHeader("jar/", 8, 0, 0, {}, 8) + Bytes("\3\0", 2) + TrueDescriptor("", 2) +
             DeflatedMember("jar/inside.txt", kText) +
             LocalHeader("z64/", 0, 0xFFFFFFFF, 0xFFFFFFFF, Zip64Extra(0, 0)) + StoredMember("z64/inside.txt", "z"),
         {{"jar/inside.txt", kText}, {"z64/inside.txt", "z"}},
         {},
         0},
        {"StoredMemberWithDescriptorAndZeroSizes",
         LocalHeader("stored.txt", 0, 0, 0, {}, 8) + kText + TrueDescriptor(kText, Size(kText)),
         {{"stored.txt", kText}},
         {},
         0},
        {"StoredMemberWithZeroSizesAndNoDescriptor",
         LocalHeader("stored.txt", 0, 0, 0, {}, 8) + kText,
         {},
         {"{pkg} member stored.txt is stored, its sizes are lost and no data descriptor behind its data gives them, "
          "it is left out....\r\n"},
         3},
        // Sizes zeroed, the CRC-32 kept: the member ends where its bytes give it, before the
        // next header, or at the picture's own end when what follows is no header.
        {"StoredPictureWithZeroedSizesBeforeAMember",
         LocalHeader("Pictures/p.png", 0, 0, 0, {}, 0, Crc32(png)) + png + StoredMember("after.txt", "behind it"),
         {{"Pictures/p.png", png}, {"after.txt", "behind it"}},
         {"{pkg} member Pictures/p.png" + foundByCrc + std::to_string(png.size()) + " bytes....\r\n"},
         0},
        {"StoredPictureWithZeroedSizesBeforeDamage",
         LocalHeader("Pictures/p.png", 0, 0, 0, {}, 8, Crc32(png)) + png + Bytes(24, '\x5a'),
         {{"Pictures/p.png", png}},
         {"{pkg} member Pictures/p.png" + foundByCrc + std::to_string(png.size()) + " bytes....\r\n"},
         0},
        // A CRC no end gives: no end is guessed, and a size 0 with a CRC that is not an
        // empty member's is no empty member either.
        {"StoredMemberWithZeroedSizesAndAnotherCrc",
         LocalHeader("stored.txt", 0, 0, 0, {}, 0, Crc32(kText) ^ 1) + kText,
         {},
         {"{pkg} member stored.txt is stored, its sizes are lost and no data descriptor behind its data gives them, "
          "it is left out....\r\n"},
         3},
        {"DeflatedMemberWithOnlyItsUncompressedSize",
         LocalHeader("deflated.txt", 8, 0, Size(kText), {}, 8) + packed + TrueDescriptor(kText, Size(packed)),
         {{"deflated.txt", kText}},
         {},
         0},
        // Stored, with an uncompressed size that is wrong: copied, never inflated.
        {"StoredMemberWithAWrongSize",
         LocalHeader("wrong.txt", 0, Size(kText), Size(kText) + 7, {}, 0, Crc32(kText)) + kText,
         {{"wrong.txt", kText}},
         {},
         0},
        {"MemberWithoutAName",
         LocalHeader("", 0, 4, 4) + "data",
         {},
         {"{pkg} member without a name at byte " + std::to_string(HealthyStart().size() + 30) +
          " could not be written (the name leaves nothing to write) and is left out....\r\n"},
         3},
        {"Bzip2Member",
         LocalHeader("bzip2.txt", 12, Size(bz), 200, {}, 0, 0x01020304) + bz,
         {},
         {"{pkg} member bzip2.txt is compressed with method 12, which this program does not decode, it is left "
          "out....\r\n"},
         3},
        {"Deflate64MemberWithDescriptor",
         LocalHeader("d64.bin", 9, 0, 0, {}, 8) + bz + Bytes("PK\7\x08", 4) + Le32(0x01020304) + Le32(Size(bz)) +
             Le32(300) + StoredMember("after.txt", "behind it"),
         {{"after.txt", "behind it"}},
         {"{pkg} member d64.bin is compressed with method 9, which this program does not decode, it is left out....\r\n"},
         3},
        {"ZstdMemberWithLostSizes",
         LocalHeader("zstd.bin", 93, 0, 0, {}, 8) + bz,
         {},
         {"{pkg} member zstd.bin is compressed with method 93, which this program does not decode, it is left "
          "out....\r\n"},
         3},
        {"ZeroByteInAName",
         StoredMember(Bytes("te\0t", 4), "nul"),
         {{"te%00t", "nul"}},
         {"{pkg} the name te\\x00t cannot be read by LibreOffice (it would refuse the whole package), it is saved as "
          "te%00t....\r\n"},
         0},
        // "caf\x82.txt" in code page 437, its UTF-8 name in the Unicode Path field.
        {"UnicodePathField",
         LocalHeader("caf\x82.txt", 0, 4, 4, UnicodePathExtra("caf\x82.txt", "caf\xC3\xA9.txt")) + "menu",
         {{"caf\xC3\xA9.txt", "menu"}},
         {},
         0},
        // A field whose CRC-32 is not the name's names another member: not used.
        {"UnicodePathFieldOfAnotherName",
         LocalHeader("caf\x82.txt", 0, 4, 4, UnicodePathExtra("renamed.txt", "caf\xC3\xA9.txt")) + "menu",
         {{"caf%82.txt", "menu"}},
         {},
         0},
        // Distinct members whose names come to one path are both kept, the one whose name
        // is not its path as it stands at a path of its own, said and listed as renamed.
        {"ColonDroppedFromAName",
         StoredMember("forms/Obj1/g:h", "colon") + StoredMember("forms/Obj1/gh", "plain"),
         {{"forms/Obj1/gh", "plain"}, {"forms/Obj1/gh~2", "colon"}},
         {"{pkg} the name forms/Obj1/g:h is the path of another member too, it is saved as forms/Obj1/gh~2....\r\n"},
         0},
        {"BackslashAsSeparator",
         StoredMember("x\\y", "backslash") + StoredMember("x/y", "slash") + StoredMember("x/y~2", "taken"),
         {{"x/y", "slash"}, {"x/y~2", "taken"}, {"x/y~3", "backslash"}},
         {"{pkg} the name x\\y is the path of another member too, it is saved as x/y~3....\r\n"},
         0},
        {"NamesAlikeUpToTheCut",
         StoredMember(longName + "1", "first") + StoredMember(longName + "2", "second"),
         {{cutName, "first"}, {cutName + "~2", "second"}},
         {"{pkg} the name " + cutName + " is the path of another member too, it is saved as " + cutName + "~2....\r\n"},
         0},
        // The 17th package is rebuilt with the 16th: its members are its own, not copies.
        {"SeventeenthPackage",
         SixteenMorePackages(),
         {{"forms/x", "package 16"}, {"forms/x~2", "package 17"}, {"mimetype~2", kMimetype},
          {"database/script~2", kScript}},
         {"{pkg} (package 16) the name forms/x is the path of another member too, it is saved as forms/x~2....\r\n"},
         0,
         16},
        // Copies of one name stay copies: the one that matches its CRC-32 is kept.
        {"CopiesOfOneName",
         LocalHeader("copy.txt", 0, 5, 5, {}, 0, Crc32("right")) + "wrong" +
             LocalHeader("copy.txt", 0, 5, 5, {}, 0, Crc32("right")) + "right",
         {{"copy.txt", "right"}},
         {},
         0},
    };
}

void PrintTo(const ForeignCase& row, std::ostream* out)
{
    *out << row.name;
}

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Unhex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// The members of a saved archive as Python's zipfile reads them, after it checked
// every member's CRC: name and contents. Empty on any failure.
std::map<std::string, Bytes> ArchiveMembers(const std::string& archive, const std::string& listing)
{
    const std::string command =
        "/usr/bin/python3 -c 'import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "open(sys.argv[2], \"w\").write(\"\".join(i.orig_filename.encode(\"utf-8\" if i.flag_bits & 0x800 else "
        "\"cp437\").hex() + \" \" + z.read(i).hex() + \"\\n\" for i in z.infolist()))' " +
        Quote(archive) + " " + Quote(listing);
    std::map<std::string, Bytes> members;
    if (std::system(command.c_str()) != 0)
        return members;
    const std::string text = ReadFile(listing);
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        const std::size_t space = line.find(' ');
        members[Unhex(line.substr(0, space))] = Unhex(line.substr(space + 1));
    }
    return members;
}

class RepairRun : public ::testing::Test {
protected:
    // Runs tavrin-repair in the test folder, TMPDIR inside it; returns the exit status.
    int Run(const std::string& arguments)
    {
        const std::string command = "cd " + Quote(tmp.path()) + " && TMPDIR=" + Quote(tmp / "tmp") + " " +
                                    Quote(TAVRIN_REPAIR_EXE) + " " + arguments + " >stdout.txt 2>stderr.txt";
        const int status = std::system(command.c_str());
        out = ReadFile(tmp / "stdout.txt");
        err = ReadFile(tmp / "stderr.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TempFolder tmp;
    std::string out;
    std::string err;
};

class ForeignWriters : public RepairRun, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignWriters, SavedReportedAndCountedAsTheMemberIs)
{
    const ForeignCase& c = GetParam();
    const Bytes original = HealthyStart() + c.package;
    WriteFile(tmp / "foreign.odb", original);
    fs::create_directories(tmp / "tmp");
    fs::create_directories(tmp / "out");

    EXPECT_EQ(Run("-o out foreign.odb"), c.exitStatus) << out << err;
    for (const std::string& line : c.logLines) {
        // The terminal gets the log's lines with plain line ends.
        std::string expected = "foreign.odb" + line.substr(line.find("{pkg}") + 5);
        expected.replace(expected.size() - 2, 2, "\n");
        EXPECT_NE((out + err).find(expected), std::string::npos) << "missing: " << expected << "in:\n" << out << err;
    }
    const std::string rebuilt =
        c.packageNumber == 1 ? "TAVRINREP_foreign.odb" : "TAVRINREP_foreign-" + std::to_string(c.packageNumber) + ".odb";
    std::map<std::string, Bytes> members = ArchiveMembers(tmp / ("out/" + rebuilt), tmp / "listing");
    ASSERT_FALSE(members.empty()) << "the rebuilt package does not read back";
    EXPECT_EQ(members["mimetype"], kMimetype);
    EXPECT_EQ(members["database/script"], kScript);
    for (const char* made : {"mimetype", "database/script", "content.xml", "META-INF/manifest.xml"})
        members.erase(made);
    EXPECT_EQ(members, c.saved);
    EXPECT_EQ(ReadFile(tmp / "foreign.odb"), original) << "the package was modified";
}

INSTANTIATE_TEST_SUITE_P(Table, ForeignWriters, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ForeignCase>& row) { return std::string(row.param.name); });

// The JSON report gives a name with a zero byte whole, lists a member saved at a path
// of its own as renamed, and gives a member of another method its own defect.
TEST_F(RepairRun, JsonReportKeepsWholeNamesAndSaysWhichMethodWasNotDecoded)
{
    WriteFile(tmp / "foreign.odb", HealthyStart() + StoredMember(Bytes("te\0t", 4), "nul") +
                                       StoredMember("g:h", "colon") + StoredMember("gh", "plain") +
                                       LocalHeader("lzma.bin", 14, 0, 0, {}, 8) + Bytes(20, 'L') +
                                       Bytes("PK\7\x08", 4) + Le32(7) + Le32(20) + Le32(90));
    fs::create_directories(tmp / "tmp");
    fs::create_directories(tmp / "out");
    ASSERT_EQ(Run("--json -q -o out foreign.odb"), 3) << err;
    WriteFile(tmp / "report.json", out);
    const std::string check = R"(
import json, sys
(p,) = json.load(open(sys.argv[1]))["packages"]
m = {x["name"]: x for x in p["members"]}
assert m["te\u0000t"]["outcome"] == "written", m
assert p["renamed"] == [{"from": "te\u0000t", "to": "te%00t"}, {"from": "g:h", "to": "gh~2"}], p
assert m["g:h"]["outcome"] == "written" and m["gh"]["outcome"] == "written", m
assert m["lzma.bin"]["defect"] == "method-not-decoded", m
assert m["lzma.bin"]["error"] == "compressed with method 14, which this program does not decode", m
assert p["members_not_recovered"] == ["lzma.bin"], p
assert p["result"] == "saved-with-losses", p
)";
    WriteFile(tmp / "check.py", check);
    EXPECT_EQ(std::system(("/usr/bin/python3 " + Quote(tmp / "check.py") + " " + Quote(tmp / "report.json")).c_str()), 0)
        << out;
}

} // namespace
} // namespace tavrin
