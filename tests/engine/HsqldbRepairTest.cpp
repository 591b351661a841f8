/*
 * Tests the mending of HSQLDB data files and the repair pass that decides what to change in an
 * extracted database folder. DataFile builds data files whose rows chain by their length prefixes;
 * HsqldbDataFile::Mend is checked on sound, garbled, cut and non-row input. Each repair case
 * writes files to a temporary folder, builds a MemberReport for each file from its Came value,
 * runs the engine chosen from the folder and compares the action codes, in order, and the files
 * left afterwards. Later tests cover a log beside a cleared modified flag, duplicate reports of
 * one name, and a deflate stream that ends early, run through ExtractMember.
 */
#include "engine/hsqldb/HsqldbRepair.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sys/stat.h>

#include "TestPackages.h"
#include "engine/batch/DatabaseEngines.h"
#include "engine/hsqldb/HsqldbDataFile.h"
#include "engine/hsqldb/HsqldbEngine.h"
#include "engine/members/MemberExtractor.h"

namespace tavrin {
namespace {

using namespace test;

// A data file of rows of the given lengths: the 32-byte header, then each row's length
// big-endian followed by filler that is never zero, so damage shows.
Bytes DataFile(const std::vector<std::uint32_t>& lengths)
{
    // The header is kHeaderSize bytes of 0x01. Each length counts its own 4 prefix bytes, so the
    // rows {24} give 32 + 4 + 20 = 56 bytes.
    Bytes bytes(HsqldbDataFile::kHeaderSize, '\x01');
    for (std::size_t row = 0; row < lengths.size(); ++row) {
        const std::uint32_t length = lengths[row];
        // The four shifts write the length big-endian, most significant byte first; the char casts
        // keep the low 8 bits of each.
        bytes += static_cast<char>(length >> 24);
        bytes += static_cast<char>(length >> 16);
        bytes += static_cast<char>(length >> 8);
        bytes += static_cast<char>(length);
        // The filler letter changes with each row and is never zero, so any stretch Mend clears
        // shows as zeros against it.
        bytes += Bytes(length - 4, static_cast<char>('a' + row % 26));
    }
    return bytes;
}

// Mend works in place on a vector of unsigned char, while the fixtures and file helpers use Bytes;
// these two helpers convert between them.
std::vector<unsigned char> AsVector(const Bytes& bytes)
{
    return {bytes.begin(), bytes.end()};
}

Bytes AsBytes(const std::vector<unsigned char>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

TEST(HsqldbDataFile, KeepsSoundRowsAndClearsOrCutsOnlyWhereTheChainBreaks)
{
    // 32+24=56, +40=96, +16=112, +64=176, +24=200, +32=232.
    const Bytes sound = DataFile({24, 40, 16, 64, 24, 32});
    // Row starts: 32, 56, 96, 112, 176, 200; end 232.
    {
        auto bytes = AsVector(sound);
        const HsqldbDataMending mending = HsqldbDataFile::Mend(bytes);
        EXPECT_EQ(mending.result, HsqldbDataMending::Result::Sound);
        EXPECT_EQ(AsBytes(bytes), sound);
    }
    {
        // Garbage from inside the second row over the third row's length: the second
        // and third rows are cleared, the chain resumes at the fourth.
        Bytes damaged = sound;
        // Bytes 80 to 95 lie in the body of the second row (56 to 95), and 96 to 99 overwrite the
        // third row's length with 0x7f7f7f7f. The row at 112 still chains on to 232, so 56 to 111
        // is cleared: 56 bytes, with nothing cut.
        for (std::size_t at = 80; at < 100; ++at)
            damaged[at] = '\x7f';
        auto bytes = AsVector(damaged);
        const HsqldbDataMending mending = HsqldbDataFile::Mend(bytes);
        EXPECT_EQ(mending.result, HsqldbDataMending::Result::Mended);
        EXPECT_EQ(mending.zeroedBytes, 112u - 56u);
        EXPECT_EQ(mending.cutBytes, 0u);
        Bytes expected = damaged;
        std::fill(expected.begin() + 56, expected.begin() + 112, '\0');
        EXPECT_EQ(AsBytes(bytes), expected);
    }
    {
        // A file cut inside its last row loses that row only.
        auto bytes = AsVector(sound.substr(0, 210));
        const HsqldbDataMending mending = HsqldbDataFile::Mend(bytes);
        EXPECT_EQ(mending.result, HsqldbDataMending::Result::Mended);
        EXPECT_EQ(AsBytes(bytes), sound.substr(0, 200));
        EXPECT_EQ(mending.cutBytes, 10u);
    }
    {
        // Cut, and garbage near the cut: no row after the damage chains to the end, so
        // the file ends before the row the damage began in.
        Bytes damaged = sound.substr(0, 190);
        for (std::size_t at = 120; at < 190; ++at)
            damaged[at] = '\x7f';
        auto bytes = AsVector(damaged);
        HsqldbDataFile::Mend(bytes);
        EXPECT_EQ(AsBytes(bytes), sound.substr(0, 112));
    }
}

TEST(HsqldbDataFile, LeavesFilesThatAreNotRowsAlone)
{
    // 4096 bytes that vary with their index and do not form a chain of row lengths; Mend must
    // report Unknown and write nothing.
    Bytes noise(4096, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    auto bytes = AsVector(noise);
    EXPECT_EQ(HsqldbDataFile::Mend(bytes).result, HsqldbDataMending::Result::Unknown);
    EXPECT_EQ(AsBytes(bytes), noise);

    // 20 bytes is less than the 32-byte header, so the result is TooShort and the size stays 20.
    auto header = AsVector(Bytes(20, '\x01'));
    EXPECT_EQ(HsqldbDataFile::Mend(header).result, HsqldbDataMending::Result::TooShort);
    EXPECT_EQ(header.size(), 20u);
}

// Properties of an unchanged database, with modified=no; the cases swap in a modified=yes variant.
const Bytes kProperties = "#HSQL Database Engine 1.8.0.10\nversion=1.8.0\nmodified=no\nreadonly=false\n";
// A complete script. Its last line, "SET WRITE_DELAY 2\n", is 18 bytes, which the case "script
// salvaged with its user lines" strips off.
const Bytes kScript =
    "SET DATABASE COLLATION \"Latin1_General\"\nCREATE SCHEMA PUBLIC AUTHORIZATION DBA\n"
    "CREATE CACHED TABLE \"T\"(\"ID\" INTEGER NOT NULL PRIMARY KEY)\nSET TABLE \"T\" INDEX'32 2'\n"
    "CREATE USER SA PASSWORD \"\"\nGRANT DBA TO SA\nSET WRITE_DELAY 2\n";
// Ends after the table definition, without the user lines; completion is expected to append
// exactly kUserLines.
const Bytes kScriptCut = "SET DATABASE COLLATION \"Latin1_General\"\nCREATE SCHEMA PUBLIC AUTHORIZATION DBA\n"
                         "CREATE CACHED TABLE \"T\"(\"ID\" INTEGER NOT NULL PRIMARY KEY)\n";
const Bytes kUserLines = "CREATE USER SA PASSWORD \"\"\nGRANT DBA TO SA\n";

// How a member came out of extraction: absent from the map means not in the package.
enum class Came { Whole, Salvaged, CutShort, CrcMismatch, NotInflated };

// One repair scenario: the files present and how each came out of extraction, the action codes
// expected in order, and the expected contents afterwards (nullopt means the file must not exist).
struct CompletionCase {
    const char* label;
    std::map<std::string, std::pair<Bytes, Came>> files;
    std::vector<std::string> actions;               // expected, in order
    std::map<std::string, std::optional<Bytes>> after; // expected contents (nullopt: no file)
};

// Only Whole and CrcMismatch set crcCheck; the other outcomes keep the report's default check.
MemberReport Report(const std::string& name, Came came)
{
    MemberReport report;
    report.name = name;
    switch (came) {
    case Came::Whole: report.outcome = MemberOutcome::Written; report.crcCheck = CrcCheck::Matches; break;
    case Came::Salvaged: report.outcome = MemberOutcome::Salvaged; break;
    case Came::CutShort: report.outcome = MemberOutcome::CutShort; break;
    case Came::CrcMismatch: report.outcome = MemberOutcome::Written; report.crcCheck = CrcCheck::Mismatch; break;
    case Came::NotInflated: report.outcome = MemberOutcome::NotInflated; break;
    }
    return report;
}

TEST(HsqldbRepair, ChangesOnlyWhatKeepsTheDatabaseFromOpeningWhole)
{
    // Four rows start at 32, 56, 96 and 112, and the file ends at 176.
    const Bytes data = DataFile({24, 40, 16, 64});
    const Bytes yes = "#HSQL Database Engine 1.8.0.10\nversion=1.8.0\nmodified=yes\nreadonly=false\n";
    // The same damage as in the mending test, so cleared is what Mend makes of garbled: 56 to 111
    // zeroed.
    Bytes garbled = data;
    for (std::size_t at = 80; at < 100; ++at)
        garbled[at] = '\x7f';
    Bytes cleared = garbled;
    std::fill(cleared.begin() + 56, cleared.begin() + 112, '\0');

    // The expected files show the rules. Restoring from the backup leaves the data as it came and
    // sets modified=yes. Mending keeps kProperties. A cut at 100 goes back to 96, the end of the
    // third row. A script stored whole is never touched, and completion keeps CR LF line ends. A
    // Firebird backup in the folder stops all HSQLDB changes.
    const CompletionCase cases[] = {
        {"everything whole",
         {{"database/script", {kScript, Came::Whole}}, {"database/properties", {yes, Came::Whole}},
          {"database/data", {data, Came::Whole}}, {"database/backup", {"zipped", Came::Whole}}},
         {},
         {{"database/properties", yes}, {"database/data", data}}},
        {"data salvaged, backup whole: restored from the backup",
         {{"database/script", {kScript, Came::Whole}}, {"database/properties", {kProperties, Came::Whole}},
          {"database/data", {data.substr(0, 70), Came::Salvaged}}, {"database/backup", {"zipped", Came::Whole}}},
         {"restore-from-backup"},
         {{"database/properties", yes}, {"database/data", data.substr(0, 70)}}},
        {"data lost, backup whole",
         {{"database/script", {kScript, Came::Whole}}, {"database/properties", {kProperties, Came::Whole}},
          {"database/data", {"", Came::NotInflated}}, {"database/backup", {"zipped", Came::Whole}}},
         {"restore-from-backup"},
         {{"database/properties", yes}}},
        {"data damaged, properties already modified=yes",
         {{"database/script", {kScript, Came::Whole}}, {"database/properties", {yes, Came::Whole}},
          {"database/data", {garbled, Came::CrcMismatch}}, {"database/backup", {"zipped", Came::Whole}}},
         {"restore-from-backup"},
         {{"database/properties", yes}, {"database/data", garbled}}},
        {"data damaged, backup damaged too: the data is mended instead",
         {{"database/script", {kScript, Came::Whole}}, {"database/properties", {kProperties, Came::Whole}},
          {"database/data", {garbled, Came::CrcMismatch}}, {"database/backup", {"zip", Came::CrcMismatch}}},
         {"data-mended"},
         {{"database/properties", kProperties}, {"database/data", cleared}}},
        {"data truncated, no backup: cut back to its last whole row",
         {{"database/script", {kScript, Came::Whole}}, {"database/properties", {kProperties, Came::Whole}},
          {"database/data", {data.substr(0, 100), Came::Salvaged}}},
         {"data-mended"},
         {{"database/data", data.substr(0, 96)}}},
        {"data shorter than its header, no backup",
         {{"database/script", {kScript, Came::Whole}}, {"database/properties", {kProperties, Came::Whole}},
          {"database/data", {data.substr(0, 10), Came::Salvaged}}},
         {"data-left-out"},
         {{"database/data", std::nullopt}}},
        {"modified=yes without a backup, data whole",
         {{"database/script", {kScript, Came::Whole}}, {"database/properties", {yes, Came::Whole}},
          {"database/data", {data, Came::Whole}}},
         {"modified-cleared"},
         {{"database/properties", kProperties}, {"database/data", data}}},
        {"modified=yes with a damaged backup, data whole",
         {{"database/script", {kScript, Came::Whole}}, {"database/properties", {yes, Came::Whole}},
          {"database/data", {data, Came::Whole}}, {"database/backup", {"zip", Came::Salvaged}}},
         {"modified-cleared"},
         {{"database/properties", kProperties}}},
        {"modified=yes, neither data nor backup: nothing to keep",
         {{"database/script", {kScript, Came::Whole}}, {"database/properties", {yes, Came::Whole}}},
         {},
         {{"database/properties", yes}}},
        {"properties lost, nothing to restore: HSQLDB does without",
         {{"database/script", {kScript, Came::Whole}}, {"database/data", {data, Came::Whole}}},
         {},
         {{"database/properties", std::nullopt}, {"database/data", data}}},
        {"properties and data lost, backup whole",
         {{"database/script", {kScript, Came::Whole}}, {"database/backup", {"zipped", Came::Whole}}},
         {"properties-written", "restore-from-backup"},
         {{"database/properties", "version=1.8.0\nmodified=yes\n"}}},
        {"properties and script lost, data without a record: left as it is",
         {{"database/data", {data, Came::Whole}}},
         {},
         {{"database/properties", std::nullopt}, {"database/data", data}}},
        {"script salvaged without its user lines",
         {{"database/script", {kScriptCut, Came::Salvaged}}, {"database/properties", {kProperties, Came::Whole}}},
         {"script-completed"},
         {{"database/script", kScriptCut + kUserLines}}},
        {"stored script cut inside a line",
         {{"database/script", {kScriptCut + "SET TABLE \"T\" IND", Came::CutShort}},
          {"database/properties", {kProperties, Came::Whole}}},
         {"script-completed"},
         {{"database/script", kScriptCut + kUserLines}}},
        {"script salvaged with its user lines",
         {{"database/script", {kScript.substr(0, kScript.size() - 18), Came::Salvaged}},
          {"database/properties", {kProperties, Came::Whole}}},
         {},
         {{"database/script", kScript.substr(0, kScript.size() - 18)}}},
        {"script whole but odd: never touched",
         {{"database/script", {kScriptCut, Came::Whole}}, {"database/properties", {kProperties, Came::Whole}}},
         {},
         {{"database/script", kScriptCut}}},
        {"script with CR LF lines",
         {{"database/script", {"SET DATABASE COLLATION \"X\"\r\nCREATE SCHEMA PUBLIC AUTHORIZATION DBA\r\n",
                               Came::Salvaged}},
          {"database/properties", {kProperties, Came::Whole}}},
         {"script-completed"},
         {{"database/script", "SET DATABASE COLLATION \"X\"\r\nCREATE SCHEMA PUBLIC AUTHORIZATION DBA\r\n"
                              "CREATE USER SA PASSWORD \"\"\r\nGRANT DBA TO SA\r\n"}}},
        {"embedded Firebird: not ours to change",
         {{"database/firebird.fbk", {"fbk", Came::Whole}}, {"database/properties", {yes, Came::Whole}},
          {"database/data", {data.substr(0, 70), Came::Salvaged}}, {"database/backup", {"zipped", Came::Whole}}},
         {},
         {{"database/properties", yes}}},
    };
    // SCOPED_TRACE adds the case label to every failure inside this iteration.
    for (const CompletionCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder folder;
        ::mkdir((folder / "database").c_str(), 0755);
        std::vector<MemberReport> members;
        for (const auto& [name, file] : c.files) {
            // A member that did not inflate still gets a report but no file, so the repair sees a
            // report for a file that is absent.
            if (file.second != Came::NotInflated)
                WriteFile(folder / name, file.first);
            members.push_back(Report(name, file.second));
        }
        // Through the table of engines, as the repair does: a Firebird package's files
        // are not HSQLDB's to change.
        std::vector<std::string> actions;
        // EmbeddedEngine picks the engine from the folder's files, so the Firebird case reaches no
        // HSQLDB repair and yields no actions.
        PackageTree tree(folder.path());
        for (const DatabaseRepair& done : EmbeddedEngine(tree).repair(tree, members)) {
            actions.push_back(ActionCode(done.action));
            // In these cases, which have no log, rowsMayBeLost is set exactly for codes that begin
            // with "data-" or for script-not-rebuilt.
            EXPECT_EQ(done.rowsMayBeLost, actions.back().rfind("data-", 0) == 0 || actions.back() == "script-not-rebuilt")
                << done.detail;
            // The log text of each repair is its detail followed by "....\r\n".
            EXPECT_EQ(DatabaseRepairLogText(done), done.detail + "....\r\n");
        }
        EXPECT_EQ(actions, c.actions);
        for (const auto& [name, contents] : c.after) {
            if (contents)
                EXPECT_EQ(ReadFile(folder / name), *contents) << name;
            else
                EXPECT_FALSE(Exists(folder / name)) << name;
        }
        // Nothing of ours is left beside the files.
        for (const std::string& file : FilesUnder(folder.path()))
            EXPECT_EQ(file.find(".tavrin"), std::string::npos) << file;
    }
}

// Clearing modified=yes keeps the rows of data, but a log beside it is not replayed
// over a backup any more: that is said, in red.
TEST(HsqldbRepair, ClearingModifiedWarnsOfALogBesideIt)
{
    TempFolder folder;
    ::mkdir((folder / "database").c_str(), 0755);
    WriteFile(folder / "database/script", kScript);
    WriteFile(folder / "database/properties", "modified=yes\n");
    WriteFile(folder / "database/data", DataFile({24}));
    WriteFile(folder / "database/log", "INSERT INTO \"T\" VALUES(7)\n");
    // Only the script is reported; the properties, data and log exist on disk without reports, and
    // the flag is still cleared.
    const auto done = RepairHsqldb(folder.path(), {Report("database/script", Came::Whole)});
    ASSERT_EQ(done.size(), 1u);
    EXPECT_STREQ(ActionCode(done[0].action), "modified-cleared");
    // A log beside the data is no longer replayed once modified is cleared, so rows may be lost
    // even though the data file is kept.
    EXPECT_TRUE(done[0].rowsMayBeLost);
    EXPECT_NE(done[0].detail.find("database/log"), std::string::npos) << done[0].detail;
    EXPECT_EQ(ReadFile(folder / "database/properties"), "modified=no\n");
}

TEST(HsqldbRepair, TheLastCommittedReportOfANameDecidesItsState)
{
    const Bytes data = DataFile({24, 40});
    TempFolder folder;
    ::mkdir((folder / "database").c_str(), 0755);
    WriteFile(folder / "database/script", kScript);
    WriteFile(folder / "database/properties", kProperties);
    WriteFile(folder / "database/data", data);
    WriteFile(folder / "database/backup", "zipped");
    // A second copy of data that did not inflate left the first, whole one in place.
    std::vector<MemberReport> members = {Report("database/data", Came::Whole), Report("database/data", Came::NotInflated),
                                         Report("database/backup", Came::Whole)};
    // The whole first report still stands, because the report that did not inflate wrote no file,
    // and properties say modified=no, so nothing is done.
    EXPECT_TRUE(RepairHsqldb(folder.path(), members).empty());
    // A damaged second copy replaced it.
    members.push_back(Report("database/data", Came::CrcMismatch));
    const auto done = RepairHsqldb(folder.path(), members);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_STREQ(ActionCode(done[0].action), "restore-from-backup");
}

// A flipped bit in a deflated data file can turn one of its blocks into the final one:
// the stream ends cleanly, short of the member's size. From extraction to completion the
// rows before that point come back when nothing else can stand in, and a whole backup
// still wins when there is one.
TEST(HsqldbRepair, DataWhoseStreamEndsEarlyKeepsItsRowsUnlessABackupStandsIn)
{
    // Six rows ending at 232; the stored block below holds 100 of these bytes.
    const Bytes data = DataFile({24, 40, 16, 64, 24, 32});
    // A final stored block with the header, two rows and the start of the third; what
    // follows it in the package is never read.
    const Bytes start = data.substr(0, 100);
    // Byte 0x01 opens a final stored deflate block. LEN 100 and its ones' complement NLEN follow,
    // little-endian, then the 100 raw bytes. The stream ends there, so the deflated rest is never
    // inflated.
    const Bytes packed = "\x01" + Le16(100) + Le16(0xFFFF ^ 100) + start + Deflate(data.substr(100));
    // The compressed size is the packed length and the uncompressed size is all 232 bytes, so
    // extraction ends 132 bytes short.
    const PackageEntry entry{"database/data", static_cast<std::uint32_t>(packed.size()),
                             static_cast<std::uint32_t>(data.size()), 0};
    for (const bool withBackup : {false, true}) {
        SCOPED_TRACE(withBackup ? "with a whole backup" : "without a backup");
        TempFolder folder;
        ::mkdir((folder / "database").c_str(), 0755);
        WriteFile(folder / "p.odb", packed);
        WriteFile(folder / "database/script", kScript);
        WriteFile(folder / "database/properties", kProperties);
        std::vector<MemberReport> members = {Report("database/script", Came::Whole),
                                             Report("database/properties", Came::Whole)};
        if (withBackup) {
            WriteFile(folder / "database/backup", "zipped");
            members.push_back(Report("database/backup", Came::Whole));
        }
        // The salvage rule comes from HsqldbEngine for this member name, so the early end is
        // reported as Salvaged and the first 100 bytes are kept.
        members.push_back(ExtractMember(entry, folder / "p.odb", folder / "database/data", -1, nullptr,
                                        HsqldbEngine().salvageRuleFor(entry.name)));
        ASSERT_EQ(members.back().outcome, MemberOutcome::Salvaged) << members.back().error;
        ASSERT_EQ(ReadFile(folder / "database/data"), start);

        std::vector<std::string> actions;
        for (const DatabaseRepair& done : RepairHsqldb(folder.path(), members))
            actions.push_back(ActionCode(done.action));
        // A whole backup takes precedence over the salvaged data. Without one, the third row (96
        // to 111) is cut at 100, so Mend cuts back to 96 and properties stay unchanged.
        if (withBackup) {
            EXPECT_EQ(actions, std::vector<std::string>{"restore-from-backup"});
            EXPECT_NE(ReadFile(folder / "database/properties").find("modified=yes"), std::string::npos);
        } else {
            EXPECT_EQ(actions, std::vector<std::string>{"data-mended"});
            EXPECT_EQ(ReadFile(folder / "database/data"), data.substr(0, 96)); // the header and two whole rows
            EXPECT_EQ(ReadFile(folder / "database/properties"), kProperties);
        }
    }
}

} // namespace
} // namespace tavrin
