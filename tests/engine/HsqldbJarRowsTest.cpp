// Rows of data files that HSQLDB 1.8's own jar wrote (tests/engine/hsqldb, made by
// MakeBerlinRows.java in the zone of Berlin), carved into a new script.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "TestPackages.h"
#include "engine/hsqldb/HsqldbRepair.h"
#include "engine/hsqldb/HsqldbScriptText.h"
#include "engine/members/MemberExtractor.h"

namespace tavrin {
namespace {

using namespace test;

const std::string kFixtures = TAVRIN_HSQLDB_FIXTURE_DIR;

// Runs the rest of a scope in the zone `name`.
class Zone {
public:
    explicit Zone(const char* name)
    {
        const char* zone = std::getenv("TZ");
        had_ = zone != nullptr;
        saved_ = zone ? zone : "";
        ::setenv("TZ", name, 1);
        ::tzset();
    }
    ~Zone()
    {
        if (had_)
            ::setenv("TZ", saved_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;

private:
    bool had_ = false;
    std::string saved_;
};

MemberReport Whole(const std::string& name)
{
    MemberReport member;
    member.name = name;
    member.outcome = MemberOutcome::Written;
    return member;
}

// The script rebuilt from the jar's data file alone (the script lost).
std::string RebuiltScript(const char* zone, const char* fixture = "berlin-rows.data")
{
    const Zone inZone(zone);
    TempFolder folder;
    EXPECT_EQ(::mkdir((folder / "database").c_str(), 0700), 0);
    WriteFile(folder / "database/data", ReadFile(kFixtures + "/" + fixture));
    WriteFile(folder / "database/properties", "version=1.8.0\nmodified=no\n");
    const auto done = RepairHsqldb(folder.path(), {Whole("database/data"), Whole("database/properties")});
    EXPECT_FALSE(done.empty());
    return ReadFile(folder / "database/script");
}

std::string Hex(const std::string& bytes)
{
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : bytes)
        text += std::string{kHex[byte >> 4], kHex[byte & 15]};
    return text;
}

TEST(HsqldbJarRows, BinariesKeepTheirBytesAndTimesTheWritersZoneOnAnyMachine)
{
    // Written in Berlin: dates are stored as 23:00 UTC, times an hour behind the clock.
    // The script must say what the Berlin clock said, wherever the repair runs.
    const std::string berlin = RebuiltScript("Europe/Berlin");
    EXPECT_EQ(RebuiltScript("America/New_York"), berlin);
    EXPECT_EQ(RebuiltScript("Asia/Tokyo"), berlin);
    EXPECT_EQ(RebuiltScript("UTC"), berlin);
    // West of UTC the dates are midnights of the same day (05:00 UTC).
    const std::string newYork = RebuiltScript("Asia/Tokyo", "newyork-rows.data");
    EXPECT_EQ(RebuiltScript("America/New_York", "newyork-rows.data"), newYork);
    EXPECT_EQ(newYork, berlin);
    EXPECT_NE(berlin.find("\"COL2\" LONGVARBINARY,\"COL3\" LONGVARBINARY,\"COL4\" LONGVARBINARY,\"COL5\" DATE,"
                          "\"COL6\" TIME,\"COL7\" TIMESTAMP"),
              std::string::npos)
        << berlin;
    for (int i = 0; i < 4; ++i) {
        std::string big;
        for (int k = 0; k < 40 + i; ++k)
            big += static_cast<char>(k * 7 + i);
        const std::string row = "INSERT INTO \"TABLE1\" VALUES(" + std::to_string(i) + ",'dead0" + std::to_string(i) +
                                "ff','00018" + std::to_string(i) + "','" + Hex(big) + "','2000-02-2" +
                                std::to_string(6 + i) + "','13:45:5" + std::to_string(i) + "','2024-01-0" +
                                std::to_string(1 + i) + " 23:30:59.123456789')\n";
        EXPECT_NE(berlin.find(row), std::string::npos) << row << berlin;
    }
}

TEST(HsqldbJarRows, ChangesInTheLogAreKeptForHsqldbToReplayOverTheCarvedRows)
{
    // The jar's log after its checkpoint: a row added, one deleted, one updated (logged
    // as a delete and an insert), a table created with a row. Added here: a row of a
    // table no script defines, and a statement cut short.
    const Zone inZone("UTC");
    TempFolder folder;
    ASSERT_EQ(::mkdir((folder / "database").c_str(), 0700), 0);
    WriteFile(folder / "database/data", ReadFile(kFixtures + "/berlin-rows.data"));
    WriteFile(folder / "database/log", ReadFile(kFixtures + "/berlin-rows.log") + "INSERT INTO \"Gone\" VALUES(1)\n" +
                                           "/*C2*/INSERT INTO \"Bin\" VALUES(7,'01'");
    const auto done = RepairHsqldb(folder.path(), {Whole("database/data"), Whole("database/log")});
    ASSERT_EQ(done.size(), 1u);
    EXPECT_NE(done[0].detail.find("Bin from database/log"), std::string::npos) << done[0].detail;
    EXPECT_NE(done[0].detail.find("6 statements of database/log"), std::string::npos) << done[0].detail;
    EXPECT_NE(done[0].detail.find("2 statements of database/log that name tables"), std::string::npos) << done[0].detail;
    EXPECT_TRUE(done[0].rowsMayBeLost);
    const std::string script = ReadFile(folder / "database/script");
    EXPECT_NE(script.find("CREATE MEMORY TABLE \"Bin\"(\"COL1\" INTEGER NOT NULL PRIMARY KEY,"), std::string::npos)
        << "the log's rows name the one table they fit\n"
        << script;
    EXPECT_EQ(ReadFile(folder / "database/log"),
              "/*C1*/SET WRITE_DELAY 0\n"
              "DELETE FROM \"Bin\" WHERE \"COL1\"=9\n"
              "INSERT INTO \"Bin\" VALUES(9,'01020304','aa','bbcc','2001-01-01','01:02:03','2001-01-01 "
              "01:02:03.500000000')\n"
              "DELETE FROM \"Bin\" WHERE \"ID\"=1\n"
              "SET AUTOCOMMIT FALSE\n"
              "DELETE FROM \"Bin\" WHERE \"ID\"=2\n"
              "DELETE FROM \"Bin\" WHERE \"COL1\"=2\n"
              "INSERT INTO \"Bin\" VALUES(2,'dead02ff','0102','020910171e252c333a41484f565d646b727980878e959ca3aab1b8bf"
              "c6cdd4dbe2e9f0f7fe050c131a21','2000-02-28','13:45:52','2024-01-03 23:30:59.123456789')\n"
              "SET AUTOCOMMIT TRUE\n"
              "CREATE CACHED TABLE \"Late\"(\"K\" VARCHAR(10) NOT NULL PRIMARY KEY, \"N\" INTEGER)\n"
              "DELETE FROM \"Late\" WHERE \"K\"='a''b'\n"
              "INSERT INTO \"Late\" VALUES('a''b',5)\n");
    EXPECT_EQ(ReadFile(folder / "database/properties"), "version=1.8.0\nmodified=yes\n")
        << "HSQLDB replays a log only when asked to";
}

TEST(HsqldbJarRows, ALogOfNothingThatFitsIsRemoved)
{
    TempFolder folder;
    ASSERT_EQ(::mkdir((folder / "database").c_str(), 0700), 0);
    WriteFile(folder / "database/data", ReadFile(kFixtures + "/berlin-rows.data"));
    WriteFile(folder / "database/properties", "version=1.8.0\nmodified=no\n");
    WriteFile(folder / "database/log", "/*C1*/INSERT INTO \"Gone\" VALUES(1)\nALTER TABLE \"X\" ADD \"Y\" INTEGER\n");
    const auto done = RepairHsqldb(folder.path(), {Whole("database/data"), Whole("database/log")});
    ASSERT_EQ(done.size(), 1u);
    EXPECT_NE(done[0].detail.find("2 statements of database/log that name tables"), std::string::npos) << done[0].detail;
    EXPECT_FALSE(Exists(folder / "database/log"));
    EXPECT_EQ(ReadFile(folder / "database/properties"), "version=1.8.0\nmodified=no\n");
}

// Names a package gives a lost script's tables go into the rebuilt database/script.
// HSQLDB turns every \uXXXX of a script line into its character before it parses the
// line, so these names, written as they stand, closed their quotes and ran the rest as
// SQL (a new administrator, a table of the attacker's). HSQLDB's own jar reads the
// rebuilt database back: exactly these names, the rows, the one user, nothing more.
const char* const kHsqldbJar = "/usr/share/java/hsqldb1.8.0.jar";

std::string XmlAttribute(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "&#10;"; break;
        case '\t': out += "&#9;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Utf8Hex(const std::string& text)
{
    return text.empty() ? "-" : Hex(text);
}

std::vector<std::string> JarListing(const std::vector<std::string>& databases)
{
    std::string command = std::string("java -cp ") + kHsqldbJar + " " + kFixtures + "/ListNames.java";
    for (const std::string& database : databases)
        command += " '" + database + "'";
    command += " 2>&1";
    std::vector<std::string> lines;
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return lines;
    std::string line;
    for (int c; (c = std::fgetc(pipe.get())) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    return lines;
}

TEST(HsqldbJarRows, HostileNamesFromThePackageReadBackAsExactlyThoseNames)
{
    if (::access(kHsqldbJar, R_OK) != 0 || std::system("java -version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs java and HSQLDB 1.8's jar (" << kHsqldbJar << ")";
    const std::string table = "Kunden\\u0022(\\u0022A\\u0022 INTEGER);CREATE USER EVIL PASSWORD \\u0022\\u0022 ADMIN;"
                              "CREATE TABLE \\u0022Z";
    const std::vector<std::string> columns = {
        "a\"b\"\"",                                 // quotes as they are
        "it's",                                     // a string's quote
        "x\\u000aCREATE USER E2 PASSWORD \"\" ADMIN", // a line end typed as an escape
        "line\nbreak\ttab",                         // a real line end and tab
        "semi;colon -- /*",                         // statement and comment marks
        "Gr\xc3\xbc\xc3\x9f""e \xf0\x9f\x98\x80",        // non-ASCII, beyond the BMP too
        "back\\slash\\u005c\\",                    // a backslash alone, before 'u', at the end
    };
    std::string select = "SELECT ";
    for (std::size_t c = 0; c < columns.size(); ++c)
        select += (c ? ", " : "") + HsqldbQuotedName(columns[c]);
    select += " FROM " + HsqldbQuotedName(table);

    const Zone inZone("Europe/Berlin");
    TempFolder folder;
    ASSERT_EQ(::mkdir((folder / "database").c_str(), 0700), 0);
    WriteFile(folder / "database/data", ReadFile(kFixtures + "/berlin-rows.data"));
    WriteFile(folder / "database/properties", "version=1.8.0\nmodified=no\n");
    WriteFile(folder / "content.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
              "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
              "xmlns:db=\"urn:oasis:names:tc:opendocument:xmlns:database:1.0\"><office:body><office:database>"
              "<db:queries><db:query db:name=\"q\" db:command=\"" +
                  XmlAttribute(select) + "\"/></db:queries></office:database></office:body></office:document-content>");
    const auto done = RepairHsqldb(folder.path(), {Whole("database/data"), Whole("database/properties")});
    ASSERT_EQ(done.size(), 1u);
    EXPECT_STREQ(ActionCode(done[0].action), "script-rebuilt");
    EXPECT_EQ(done[0].detail.find('\n'), std::string::npos) << "a name's line end must not break the log line";

    // HSQLDB's file names beside each other: db.script, db.properties.
    TempFolder copy;
    WriteFile(copy / "db.script", ReadFile(folder / "database/script"));
    WriteFile(copy / "db.properties", ReadFile(folder / "database/properties"));
    std::vector<std::string> expected = {"database 0", "table " + Utf8Hex("PUBLIC") + " " + Utf8Hex(table) + " 4"};
    for (const std::string& column : columns)
        expected.push_back("column " + Utf8Hex(table) + " " + Utf8Hex(column));
    expected.push_back("user " + Utf8Hex("SA") + " true");
    EXPECT_EQ(JarListing({copy / "db"}), expected) << ReadFile(folder / "database/script");
}

} // namespace
} // namespace tavrin
