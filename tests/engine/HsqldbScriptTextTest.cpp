// How names and texts become lines of an HSQLDB 1.8 script and come back: as HSQLDB's
// own writer and reader do, so that nothing in a name can end its quotes.
#include "engine/hsqldb/HsqldbScriptText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/hsqldb/HsqldbScriptCheck.h"
#include "engine/hsqldb/HsqldbScriptTables.h"

namespace tavrin {
namespace {

TEST(HsqldbScriptText, WritesEveryCharacterThatCouldBeReadAsAnotherAsAnEscape)
{
    const struct {
        const char* label;
        std::string statement;
        std::string line;
        bool readBack = true; // the line reads back as the statement
    } cases[] = {
        {"printable ASCII as it is", "CREATE TABLE \"a\"\"b\"('it''s';)", "CREATE TABLE \"a\"\"b\"('it''s';)"},
        {"an escape typed as text", "x\\u0022y", "x\\u005cu0022y"},
        {"a backslash anywhere", "a\\b\\", "a\\u005cb\\u005c"},
        {"line ends and controls", std::string("a\nb\rc\td") + '\0' + "e", "a\\u000ab\\u000dc\\u0009d\\u0000e"},
        {"DEL", "a\x7f", "a\\u007f"},
        {"non-ASCII, one escape a UTF-16 unit", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\\u00e9\\u20ac\\ud83d\\ude00"},
        {"a byte that is no UTF-8 stands for itself", "caf\xe9", "caf\\u00e9", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HsqldbLineText(c.statement), c.line) << c.label;
        if (c.readBack) {
            EXPECT_EQ(HsqldbStatementOf(c.line), c.statement) << c.label;
        }
    }
}

TEST(HsqldbScriptText, ReadsLinesAsHsqldbsReaderDoes)
{
    const struct {
        std::string line;
        std::string statement;
    } cases[] = {
        {"no escape", "no escape"},
        {"\\u005cu0022", "\\u0022"},             // the escape of a backslash ends the escape
        {"\\u00E9\\u00e9", "\xc3\xa9\xc3\xa9"},  // either case of hex digit
        {"\\ud83d\\ude00", "\xf0\x9f\x98\x80"},  // a pair of units is one character
        {"ab\\u00e", "ab\\u00e"},                // too near the end of the line
        {"\\u0041\\u0042cd", "ABcd"},
        {"\\uzzzz.", "\xee\xbb\xaf."},           // -1 for each digit: (char) -4369
    };
    for (const auto& c : cases)
        EXPECT_EQ(HsqldbStatementOf(c.line), c.statement) << c.line;
}

// A line HSQLDB 1.8's jar wrote for a table of hostile names: read back, each name is
// what it was created with.
TEST(HsqldbScriptText, NamesOfALineHsqldbWroteReadBackAsCreated)
{
    const std::string line =
        "CREATE MEMORY TABLE \"t\\u005cu0022x\"(\"a\"\"b\" INTEGER,\"c\\u00e9\\u0001\\u000a\x7f\\\" INTEGER,"
        "\"\\x\" VARCHAR(10),\"\\ud83d\\ude00;'\" INTEGER)";
    const auto table = ParseHsqldbTable(HsqldbStatementOf(line));
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->name, "t\\u0022x");
    std::vector<std::string> names;
    for (const HsqldbScriptColumn& column : table->columns)
        names.push_back(column.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a\"b", "c\xc3\xa9\x01\n\x7f\\", "\\x", "\xf0\x9f\x98\x80;'"}));
    // Written again (a MEMORY table stays one), the same names come back.
    const auto again = ParseHsqldbTable(HsqldbStatementOf(table->MemoryLine()));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->name, table->name);
    ASSERT_EQ(again->columns.size(), table->columns.size());
    for (std::size_t c = 0; c < names.size(); ++c)
        EXPECT_EQ(again->columns[c].name, names[c]);
}

TEST(HsqldbScriptText, QuotedNamesAndTextsStayOneNameOrTextWhateverTheyHold)
{
    const std::vector<std::string> hostile = {
        "plain", "a\"b", "\"", "x\\u0022y", "x\\u005cu0022", "\\", "it's", "semi;colon", "line\nend", "\xc3\xa9t\xc3\xa9",
        "\xf0\x9f\x98\x80", "\\u000a", "tab\there",
    };
    for (const std::string& name : hostile) {
        const std::string line = HsqldbLineText("INSERT INTO " + HsqldbQuotedName(name) + " VALUES(" +
                                                HsqldbStringLiteral(name) + ")");
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << name;
        for (const char c : line)
            EXPECT_TRUE(c >= 0x20 && c < 0x7f) << name;
        const std::string statement = HsqldbStatementOf(line);
        std::size_t at = 12;
        EXPECT_EQ(HsqldbNameAt(statement, at), std::optional<std::string>(name));
        EXPECT_EQ(statement.substr(at), " VALUES(" + HsqldbStringLiteral(name) + ")") << name;
    }
}

// A line is judged as HSQLDB reads it: an escape can close a quote the line's own
// characters leave open, or the other way round.
TEST(HsqldbScriptText, TheScriptCheckJudgesALineAsHsqldbReadsIt)
{
    std::vector<HsqldbScriptTable> tables;
    ASSERT_TRUE(HsqldbScriptCheck::Keep("CREATE MEMORY TABLE \"T\"(\"A\" VARCHAR(10),\"B\" VARCHAR(10))", tables));
    ASSERT_TRUE(HsqldbScriptCheck::Keep("CREATE MEMORY TABLE \"Gr\\u00fc\\u00dfe\"(\"A\" INTEGER)", tables));
    const struct {
        const char* line;
        bool kept;
    } cases[] = {
        {"INSERT INTO \"T\" VALUES('a\\u005cu0027','b')", true},  // an escaped backslash, then text
        {"INSERT INTO \"T\" VALUES('a\\u0027,\\u0027b','c')", false}, // read: 'a','b','c', three values
        {"INSERT INTO \"T\" VALUES('a''b','\\u00e9')", true},
        {"INSERT INTO \"Gr\\u00fc\\u00dfe\" VALUES(1)", true},        // the table its escapes name
        {"INSERT INTO \"Gr\xc3\xbc\xc3\x9f""e\" VALUES(1)", true},     // the same name written as UTF-8
        {"INSERT INTO \"Gr\\u00fc\" VALUES(1)", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HsqldbScriptCheck::Keep(c.line, tables), c.kept) << c.line;
}

} // namespace
} // namespace tavrin
