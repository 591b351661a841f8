// Names of lost tables read from the rest of a package, and their matching to the
// carved tables.
#include "engine/hsqldb/HsqldbPackageNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace tavrin {
namespace {

// Keys each entry by its table name, so a later entry for the same table replaces an earlier one.
// The tests read the map with operator[], so a table that is missing reads back as a default,
// empty entry rather than failing.
std::map<std::string, HsqldbTableNames> ByTable(const std::vector<HsqldbTableNames>& names)
{
    std::map<std::string, HsqldbTableNames> result;
    for (const HsqldbTableNames& table : names)
        result[table.table] = table;
    return result;
}

// Takes the vector by value and sorts that copy, so a check of someColumns ignores the order in
// which the names were found. That order is not fixed for joins and forms.
std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// Wraps a fragment in the document-content, body and database elements with no namespace
// declarations, so these tests parse by prefix alone.
std::string Content(const std::string& inside)
{
    return "<?xml version=\"1.0\"?><office:document-content><office:body><office:database>" + inside +
           "</office:database></office:body></office:document-content>";
}

TEST(HsqldbPackageNames, QueriesFormsTableSettingsAndLogEachTellWhatTheyCan)
{
    const std::string content = Content(
        // A join: qualified columns go to their table through its alias; the result's
        // own name ("Total") is no column; no order is told.
        "<db:queries><db:query db:name=\"Berlin totals\" db:command=\"SELECT &quot;c&quot;.&quot;LastName&quot;, "
        "SUM(&quot;o&quot;.&quot;Amount&quot;) AS &quot;Total&quot; FROM &quot;Customers&quot; &quot;c&quot; JOIN "
        "&quot;Orders&quot; &quot;o&quot; ON &quot;o&quot;.&quot;CustomerID&quot; = &quot;c&quot;.&quot;ID&quot; "
        "WHERE &quot;c&quot;.&quot;City&quot; = 'Berlin' GROUP BY &quot;c&quot;.&quot;LastName&quot;\"/>"
        // Plain columns of one table: their order.
        "<db:query db:name=\"all\" db:command=\"SELECT &quot;Code&quot;, &quot;Name&quot;, &quot;Size&quot; FROM "
        "&quot;Regions&quot; WHERE &quot;Size&quot; &gt; 3\"/>"
        // An expression among them: no order.
        "<db:query db:name=\"calc\" db:command=\"SELECT &quot;A&quot;, &quot;B&quot; + 1 FROM &quot;Calc&quot;\"/>"
        "</db:queries>"
        "<db:table-representations><db:table-representation db:name=\"Notes\"><db:columns>"
        "<db:column db:name=\"Text\"/></db:columns></db:table-representation></db:table-representations>");
    // The subform "Sub" on Pets is nested inside the form on People, and the Family field comes
    // after the subform closes, so it must be credited to People again.
    const std::string form =
        "<office:document-content><office:body><office:forms><form:form form:name=\"F\" form:command=\"People\" "
        "form:command-type=\"table\"><form:text form:data-field=\"Given\"/><form:form form:name=\"Sub\" "
        "form:command=\"Pets\" form:command-type=\"table\"><form:text form:data-field=\"Species\"/></form:form>"
        "<form:text form:data-field=\"Family\"/></form:form></office:forms></office:body></office:document-content>";
    // Late is defined by a CREATE statement. Bin's two inserts have NULLs in different places, and
    // the DELETE names its ID column. The two Bad rows hold 2 and 3 values, and the Cut statement
    // has no line end.
    const std::string log = "/*C1*/SET WRITE_DELAY 0\n"
                            "CREATE CACHED TABLE \"Late\"(\"K\" VARCHAR(10) NOT NULL PRIMARY KEY, \"N\" INTEGER)\n"
                            "INSERT INTO \"Bin\" VALUES(9,'0102',NULL,TRUE,-1.5E0)\n"
                            "/*C2*/INSERT INTO \"Bin\" VALUES(10,NULL,'2001-01-01',FALSE,NULL)\n"
                            "DELETE FROM \"Bin\" WHERE \"ID\"=1\n"
                            "INSERT INTO \"Bad\" VALUES(1,'a')\nINSERT INTO \"Bad\" VALUES(1,'a',2)\n"
                            "INSERT INTO \"Cut\" VALUES(1,'a'"; // no line end: cut short
    // One content document, one form document and one log are read together into a single list of
    // tables.
    auto names = ByTable(HsqldbNamesFrom(content, {form}, log));

    // Columns qualified by the alias c go to Customers; "Total" is an AS name and is left out. A
    // join gives no column order, so the names land in someColumns and columns stays empty.
    EXPECT_EQ(Sorted(names["Customers"].someColumns), (std::vector<std::string>{"City", "ID", "LastName"}));
    EXPECT_TRUE(names["Customers"].columns.empty());
    EXPECT_EQ(Sorted(names["Orders"].someColumns), (std::vector<std::string>{"Amount", "CustomerID"}));
    EXPECT_EQ(names["Orders"].source, "the query 'Berlin totals'");
    // A single table with plain columns gives an ordered list. A query still does not define the
    // table, so columnsDefined stays false.
    EXPECT_EQ(names["Regions"].columns, (std::vector<std::string>{"Code", "Name", "Size"}));
    EXPECT_FALSE(names["Regions"].columnsDefined);
    // The expression "B" + 1 sits among the selected columns, so no order is kept for Calc, not
    // even for "A".
    EXPECT_TRUE(names["Calc"].columns.empty());
    EXPECT_EQ(names["Notes"].someColumns, (std::vector<std::string>{"Text"}));
    EXPECT_EQ(Sorted(names["People"].someColumns), (std::vector<std::string>{"Family", "Given"}))
        << "a subform's fields belong to the subform's table";
    EXPECT_EQ(names["Pets"].someColumns, (std::vector<std::string>{"Species"}));

    // Only the log's CREATE statement defines columns. Here VARCHAR(10) maps to Counted and
    // INTEGER to Int32.
    EXPECT_EQ(names["Late"].columns, (std::vector<std::string>{"K", "N"}));
    EXPECT_TRUE(names["Late"].columnsDefined);
    EXPECT_EQ(names["Late"].kinds, (std::vector<HsqldbColumnKind>{HsqldbColumnKind::Counted, HsqldbColumnKind::Int32}));
    using H = HsqldbValueHint;
    EXPECT_EQ(names["Bin"].hints, (std::vector<H>{H::Number, H::Quoted, H::Quoted, H::Truth, H::Number}))
        << "rows fill in each other's NULLs";
    // The INSERTs name no columns, so ID comes only from the DELETE's WHERE clause.
    EXPECT_EQ(names["Bin"].someColumns, (std::vector<std::string>{"ID"}));
    EXPECT_TRUE(names["Bad"].hints.empty()) << "rows of two shapes tell nothing";
    // A statement with no line end is dropped whole; "Cut" is never indexed above, so count sees
    // the parser's result alone.
    EXPECT_EQ(names.count("Cut"), 0u);
}

TEST(HsqldbPackageNames, DamagedContentStillGivesWhatStandsBeforeTheDamage)
{
    const std::string content = Content("<db:queries><db:query db:name=\"q\" db:command=\"SELECT * FROM "
                                        "&quot;Kept&quot;\"/><db:query db:name=\"r\" db:comm");
    // rfind plus 7 keeps exactly "db:comm" and drops all the closing markup, so the text ends
    // inside an unfinished attribute name of the second query.
    const auto names = ByTable(HsqldbNamesFrom(content.substr(0, content.rfind("db:comm") + 7), {}, ""));
    EXPECT_EQ(names.count("Kept"), 1u);
}

// Hostile documents stay cheap: one copy of a name however deep the elements within it,
// nesting read to its bound, overlong names passed over, many controls looked up.
TEST(HsqldbPackageNames, FormsAndTableSettingsAreReadWithinBounds)
{
    // A name of 1024 characters must be kept and one of 1025 passed over, which pins the length
    // bound between the two.
    const std::string kept(1024, 'K');
    const std::string overlong(1025, 'L');
    // Wraps inside in depth levels of a bare <e> element, to drive the reader's nesting bound.
    auto nested = [](std::size_t depth, const std::string& inside) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i)
            text += "<e>";
        text += inside;
        for (std::size_t i = 0; i < depth; ++i)
            text += "</e>";
        return text;
    };
    auto form = [](const std::string& table, const std::string& inside) {
        return "<office:document-content><office:body><office:forms><form:form form:command=\"" + table +
               "\" form:command-type=\"table\">" + inside + "</form:form></office:forms></office:body>"
               "</office:document-content>";
    };
    // 100,000 queries all naming the one table Asked, named q0 to q99999, to test how long the
    // source line grows.
    std::string manyQueries;
    for (int i = 0; i < 100'000; ++i)
        manyQueries += "<db:query db:name=\"q" + std::to_string(i) + "\" db:command=\"SELECT &quot;A&quot; FROM "
                       "&quot;Asked&quot;\"/>";
    // 100,000 distinct fields F0 to F99999, followed by a repeat of F7 that must not be counted
    // twice.
    std::string manyControls;
    for (int i = 0; i < 100'000; ++i)
        manyControls += "<c form:data-field=\"F" + std::to_string(i) + "\"/>";
    // Deep holds a field 200 levels down that must be read and one 100,000 levels down that must
    // not. The overlong table takes its field with it. Table kept mixes an overlong field with a
    // 1024-character one.
    const std::vector<std::string> forms = {
        // Fields at the deepest level read, and beyond it (the document stops there).
        form("Deep", nested(200, "<c form:data-field=\"Within\"/>") +
                         nested(100'000, "<c form:data-field=\"Beyond\"/>")),
        form(overlong, "<c form:data-field=\"OfNoTable\"/>"),
        form(kept, "<c form:data-field=\"" + overlong + "\"/><c form:data-field=\"" + kept + "\"/>"),
        form("Many", manyControls + "<c form:data-field=\"F7\"/>"),
    };
    // The table-representation with the overlong name is dropped with its "Lost" column. Set skips
    // its overlong column but still finds "Inner" 100 levels deep.
    const std::string content = Content(
        "<db:table-representations><db:table-representation db:name=\"" + overlong + "\"><db:columns>"
        "<db:column db:name=\"Lost\"/></db:columns></db:table-representation>"
        "<db:table-representation db:name=\"Set\"><db:columns><db:column db:name=\"" + overlong + "\"/>" +
        nested(100, "<db:column db:name=\"Inner\"/>") + "</db:columns></db:table-representation>"
        "</db:table-representations><db:queries>" + manyQueries + "</db:queries>");
    auto names = ByTable(HsqldbNamesFrom(content, forms, ""));

    EXPECT_EQ(names["Deep"].someColumns, (std::vector<std::string>{"Within"}));
    EXPECT_EQ(names[kept].someColumns, (std::vector<std::string>{kept}));
    // 100,001 controls reduce to 100,000 names because the second F7 is not added again; the
    // first-seen order puts F99999 last.
    EXPECT_EQ(names["Many"].someColumns.size(), 100'000u) << "each control once";
    EXPECT_EQ(names["Many"].someColumns[99'999], "F99999");
    EXPECT_EQ(names["Set"].someColumns, (std::vector<std::string>{"Inner"}));
    // Only the first four queries are named, then "and more", however many queries name the table.
    EXPECT_EQ(names["Asked"].source, "the query 'q0', the query 'q1', the query 'q2', the query 'q3' and more")
        << "a hundred thousand queries of one table, told in a short line";
    // Removing the five expected tables leaves only tables that should not exist, such as one
    // named by the 1025-character string. The message prints just 20 characters of such a name.
    names.erase("Deep");
    names.erase(kept);
    names.erase("Many");
    names.erase("Set");
    names.erase("Asked");
    EXPECT_TRUE(names.empty()) << "an overlong name is no table's: " << names.begin()->first.substr(0, 20);
}

} // namespace
} // namespace tavrin
