/*
 * Tests that build HSQLDB data files by hand, carve their rows back out and rebuild or repair
 * scripts from them. Small encoders turn values into bytes, and DataFile lays rows and their index
 * nodes out as records. Carved runs HsqldbRowCarver over one such file and keeps the carver and
 * its carving open. Script hands one or more carvings to HsqldbScriptRebuild::Write and collects
 * the text it writes. Other tests run RepairHsqldb on a package folder, or check the script parser
 * and line checker on their own.
 */
#include "engine/hsqldb/HsqldbRowCarver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TestPackages.h"
#include "engine/hsqldb/HsqldbRepair.h"
#include "engine/hsqldb/HsqldbScriptCheck.h"
#include "engine/hsqldb/HsqldbScriptRebuild.h"
#include "engine/hsqldb/HsqldbScriptTables.h"
#include "engine/members/MemberExtractor.h"

namespace tavrin {
namespace {

using namespace test;

// Appends the low `size` bytes of value, most significant first; Put(b, 300, 4) adds 00 00 01 2C.
void Put(std::string& bytes, std::uint64_t value, int size)
{
    // The shift starts at the top byte of the width and steps down by 8 to 0, so size 1 writes
    // only the low byte and larger values are cut to the width.
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
        bytes += static_cast<char>((value >> shift) & 0xff);
}

// One value with its presence byte, as HSQLDB writes it.
std::string Int(std::int64_t value, int size)
{
    // The leading 0x01 marks the value as present; kNull is the single 0x00 that stands for SQL
    // NULL.
    std::string bytes = "\x01";
    Put(bytes, static_cast<std::uint64_t>(value), size);
    return bytes;
}
// A counted string: presence byte, 4-byte length of the UTF-8 bytes, then the bytes. Text("ab") is
// 01 00 00 00 02 'a' 'b'.
std::string Text(const std::string& utf8)
{
    std::string bytes = "\x01";
    Put(bytes, utf8.size(), 4);
    return bytes + utf8;
}
// A decimal as the carver reads it: presence byte, 4-byte length, the raw unscaled bytes, then the
// 4-byte scale.
std::string Decimal(const std::string& unscaled, int scale)
{
    std::string bytes = "\x01";
    Put(bytes, unscaled.size(), 4);
    bytes += unscaled;
    Put(bytes, static_cast<std::uint64_t>(scale), 4);
    return bytes;
}
// Milliseconds as an 8-byte Int (with its presence byte), followed by the nanoseconds as 4 more
// bytes with no presence byte of their own.
std::string Timestamp(std::int64_t ms, std::int32_t nanos)
{
    std::string bytes = Int(ms, 8);
    Put(bytes, static_cast<std::uint32_t>(nanos), 4);
    return bytes;
}
// The double's bit pattern is copied out unchanged and written as an 8-byte integer, which is why
// a DOUBLE column is carved as kind Int64.
std::string Double(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return Int(static_cast<std::int64_t>(bits), 8);
}
std::string Boolean(bool value) { return std::string("\x01") + (value ? '\x01' : '\x00'); }
// One zero byte, the absent-value marker, which replaces the whole value.
const std::string kNull(1, '\0');

// One index node of a row. Each link is a 1-based row number in the file, or 0 for none, and
// DataFile turns it into a byte offset.
struct Node {
    std::uint32_t left = 0, right = 0, parent = 0;
};

// A row's index nodes, one per index of its table, followed by its already encoded values.
struct RowSpec {
    std::vector<Node> nodes;     // one per index
    std::vector<std::string> values;
};

// A data file of the rows, one after another from byte 32; node links name rows by
// their index (+1, 0 for none) and are turned into offsets.
std::string DataFile(const std::vector<RowSpec>& rows)
{
    // The first pass only sizes the rows so that every offset is known before any link is written.
    std::vector<std::string> bodies;
    std::vector<std::uint32_t> offsets;
    std::uint32_t at = 32;
    for (const RowSpec& row : rows) {
        // 4 bytes of length, 16 per node, then the values. An Order row has 4 + 32 + 5 + 5 + 12 =
        // 58 bytes, which rounds up to 64.
        std::size_t size = 4 + 16 * row.nodes.size();
        for (const std::string& value : row.values)
            size += value.size();
        // Records are padded to a multiple of 8 bytes.
        size = (size + 7) / 8 * 8;
        offsets.push_back(at);
        at += static_cast<std::uint32_t>(size);
    }
    // The first 32 bytes are left zero, so the first record sits at offset 32.
    std::string file(32, '\0');
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::string record;
        // A record's stored length is the gap to the next record's offset, or to the file's end
        // for the last one, so the length includes the padding.
        const std::uint32_t length = (r + 1 < offsets.size() ? offsets[r + 1] : at) - offsets[r];
        Put(record, length, 4);
        // Row 0 means no link, and row k maps to offsets[k-1], the offset of the k-th row in the
        // file.
        auto link = [&](std::uint32_t row) { return row == 0 ? 0u : offsets[row - 1]; };
        for (const Node& node : rows[r].nodes) {
            // Each node starts with a zero word, followed by its left, right and parent offsets.
            Put(record, 0, 4);
            Put(record, link(node.left), 4);
            Put(record, link(node.right), 4);
            Put(record, link(node.parent), 4);
        }
        for (const std::string& value : rows[r].values)
            record += value;
        // Pads the record with zeros up to the length already written at its start.
        record.resize(length, '\0');
        file += record;
    }
    return file;
}

// Rows of a table whose primary-key tree is a chain: row 1 the root, each next row
// the right child of the one before (links count rows from `first`).
std::vector<Node> Chain(std::size_t row, std::size_t count, std::uint32_t first)
{
    // Links count from `first`, the 1-based file row of the chain's first row. Chain(2, 5, 5)
    // gives parent 6 and right child 8.
    Node node;
    // Only the first row of a chain is a root without a parent.
    node.parent = row == 0 ? 0 : first + static_cast<std::uint32_t>(row) - 1;
    // The last row gets no right child, which ends the chain.
    node.right = row + 1 < count ? first + static_cast<std::uint32_t>(row) + 1 : 0;
    return {node};
}

// Owns the written file's descriptor and the carver built on it, and both stay open for the
// object's lifetime. Script keeps pointers to the carver and to its carving, so a Carved must
// outlive any Script call that uses it.
struct Carved {
    std::string path;
    int fd = -1;
    HsqldbRowCarver* carver = nullptr;
    HsqldbCarving carving;
    // Writes the bytes to folder/name, opens the file read-only and carves it at once. `damaged`
    // is passed to Carve, and it decides whether rows cut off from their tree are kept.
    Carved(const std::string& folder, const std::string& name, const std::string& bytes, bool damaged)
        : path(folder + "/" + name)
    {
        WriteFile(path, bytes);
        fd = ::open(path.c_str(), O_RDONLY);
        // The carver is given the descriptor and the byte count of the written file.
        carver = new HsqldbRowCarver(fd, bytes.size());
        carving = carver->Carve(damaged);
    }
    // The carver is deleted before its descriptor is closed.
    ~Carved()
    {
        delete carver;
        ::close(fd);
    }
};

// Rebuilds one script from all the given carvings, in order, optionally with table names from the
// package, and returns the text that was written.
std::string Script(const std::vector<const Carved*> carved, HsqldbRebuiltScript& result,
                   const std::vector<HsqldbTableNames>& names = {})
{
    std::vector<HsqldbCarvedSource> sources;
    for (const Carved* c : carved)
        sources.push_back({c->carver, &c->carving});
    std::string text;
    // Both output callbacks of Write append to the same string and report success, so the returned
    // text is everything Write emits.
    const auto append = [&](const std::string& part) {
        text += part;
        return true;
    };
    // Write must succeed here. `result` receives its counts and table naming for the test to
    // check.
    EXPECT_TRUE(HsqldbScriptRebuild::Write(sources, names, nullptr, append, append, result));
    return text;
}

// Customers: ID INTEGER, NAME VARCHAR, BORN DATE, CREDIT DECIMAL(10,2), ACTIVE BOOLEAN,
// SEEN TIMESTAMP, SCORE DOUBLE, QTY SMALLINT; one index.
RowSpec Customer(std::vector<Node> nodes, int id, const std::string& name, const std::string& credit)
{
    // Values derive from id: a date one day (86400000 ms) later per id, a timestamp 1 ms and
    // 1000000 ns later per id, ACTIVE true for even ids, SCORE 2.5 + id and QTY 40 + id. Id 1
    // gives '2000-03-01', '...59.124456789', 3.5E0 and 41 in the expected lines. An empty name is
    // written as NULL.
    return {std::move(nodes),
            {Int(id, 4), name.empty() ? kNull : Text(name), Int(951782400000 + id * 86400000LL, 8),
             Decimal(credit, 2), Boolean(id % 2 == 0), Timestamp(1709214359123 + id, 123456789 + id * 1000000),
             Double(2.5 + id), Int(40 + id, 2)}};
}

// Orders: ID INTEGER, CUSTOMER INTEGER, NOTE VARCHAR; two indexes (key, foreign key).
RowSpec Order(std::vector<Node> nodes, int id)
{
    // Adds the second index's node with no links, so the rows hang only in the primary-key tree.
    nodes.push_back(Node{});
    return {std::move(nodes), {Int(1000 + id, 4), Int(id % 3, 4), id == 2 ? kNull : Text("order " + std::to_string(id))}};
}

// Every test in this fixture runs with TZ set to UTC, and the zone in force before is restored
// afterwards.
class HsqldbRowCarverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Times are written in the local time of the JVM that wrote them.
        const char* zone = std::getenv("TZ");
        // The saved value and the hadZone_ flag are kept apart so that an unset TZ can be told
        // from an empty one on restore.
        savedZone_ = zone ? zone : "";
        hadZone_ = zone != nullptr;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    // Puts back the zone seen in SetUp, or unsets TZ if it was unset, then calls tzset again so
    // the change takes effect.
    void TearDown() override
    {
        if (hadZone_)
            ::setenv("TZ", savedZone_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    std::string savedZone_;
    bool hadZone_ = false;
};

// Ten records: customers in rows 1-4 as one chain, orders in rows 5-9 as another, and one deleted
// order in row 10. The carving is expected to find 10 records, 9 of them live and 1 unreachable.
std::vector<RowSpec> TwoTables()
{
    std::vector<RowSpec> rows;
    // Raw unscaled decimal bytes, one per customer, each stored with scale 2.
    const std::string credits[] = {std::string("\x0f\x34\xf6", 3), std::string("\xff\x38", 2), std::string("\x00", 1),
                                   std::string("\x01\x00", 2)};
    const std::string names[] = {"S\xc3\xb8ren", "O'Brien", "", "back\\slash \xe2\x82\xac"};
    for (int i = 0; i < 4; ++i)
        rows.push_back(Customer(Chain(static_cast<std::size_t>(i), 4, 1), i, names[i], credits[i]));
    for (int i = 0; i < 5; ++i)
        rows.push_back(Order(Chain(static_cast<std::size_t>(i), 5, 5), i));
    // A deleted order: it still names row 7 its parent, which no longer points back.
    RowSpec deleted = Order({Node{0, 0, 7}}, 9);
    // Row 10 names row 7 (order id 2) as its parent, but row 7 links only to row 8, so the tree
    // cannot reach row 10.
    rows.push_back(deleted);
    return rows;
}

// A whole file, carved without the damaged flag, gives two tables whose kinds come from the bytes
// alone. Text is carved as Counted, and DATE and DOUBLE are both carved as Int64. With no names
// given, the rebuilt script makes up TABLEn and COLn names.
TEST_F(HsqldbRowCarverTest, FindsTablesTheirLayoutsAndLiveRowsOfAWholeFile)
{
    TempFolder folder;
    const Carved carved(folder.path(), "data", DataFile(TwoTables()), false);
    ASSERT_EQ(carved.carving.result, HsqldbCarving::Result::Carved);
    // All 10 records are counted, and the one not reachable from any root is reported apart from
    // the 9 live rows.
    EXPECT_EQ(carved.carving.records, 10u);
    EXPECT_EQ(carved.carving.unreachable, 1u);
    ASSERT_EQ(carved.carving.tables.size(), 2u);
    using K = HsqldbColumnKind;
    // The first number is the index count, taken from the nodes per row: 1 for customers and 2 for
    // orders.
    EXPECT_EQ(carved.carving.tables[0].layout,
              (HsqldbRowLayout{1, {K::Int32, K::Counted, K::Int64, K::Decimal, K::Boolean, K::Timestamp, K::Int64,
                                   K::Int16}}));
    EXPECT_EQ(carved.carving.tables[1].layout, (HsqldbRowLayout{2, {K::Int32, K::Int32, K::Counted}}));
    EXPECT_EQ(carved.carving.tables[0].rows.size(), 4u);
    EXPECT_EQ(carved.carving.tables[1].rows.size(), 5u);

    HsqldbRebuiltScript result;
    const std::string script = Script({&carved}, result);
    // Nine rows are written: 4 customers and 5 orders, without the deleted order.
    EXPECT_EQ(result.rows, 9u);
    EXPECT_NE(script.find("CREATE MEMORY TABLE \"TABLE1\"(\"COL1\" INTEGER NOT NULL PRIMARY KEY,\"COL2\" VARCHAR(12),"
                          "\"COL3\" DATE,\"COL4\" DECIMAL(18,2),\"COL5\" BOOLEAN,\"COL6\" TIMESTAMP,\"COL7\" DOUBLE,"
                          "\"COL8\" SMALLINT)\n"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find("CREATE USER SA PASSWORD \"\"\nGRANT DBA TO SA\n"), std::string::npos);
    for (const char* line : {
             "INSERT INTO \"TABLE1\" VALUES(0,'S\\u00f8ren','2000-02-29',9965.98,TRUE,'2024-02-29 13:45:59.123456789',"
             "2.5E0,40)\n",
             "INSERT INTO \"TABLE1\" VALUES(1,'O''Brien','2000-03-01',-2.00,FALSE,'2024-02-29 13:45:59.124456789',"
             "3.5E0,41)\n",
             "INSERT INTO \"TABLE1\" VALUES(2,NULL,'2000-03-02',0.00,TRUE,'2024-02-29 13:45:59.125456789',4.5E0,42)\n",
             "INSERT INTO \"TABLE1\" VALUES(3,'back\\u005cslash \\u20ac','2000-03-03',2.56,FALSE,"
             "'2024-02-29 13:45:59.126456789',5.5E0,43)\n",
             "INSERT INTO \"TABLE2\" VALUES(1002,2,NULL)\n",
         })
        EXPECT_NE(script.find(line), std::string::npos) << line << script;
    // The deleted order would show as 1009 (1000 + 9), so that text must be absent.
    EXPECT_EQ(script.find("1009"), std::string::npos) << "a deleted row came back";
}

// Without the root, the five rows below it reach no root. They are dropped as unreachable on a
// whole file but kept, unrooted, when the file is known to be damaged.
TEST_F(HsqldbRowCarverTest, KeepsRowsBelowALostRootOnlyWhenTheFileIsKnownDamaged)
{
    // The root comes last and is cut off: the rows before it lost their tree.
    std::vector<RowSpec> rows;
    for (int i = 0; i < 6; ++i) {
        Node node;
        // Each of rows 1-5 names the next row as its parent, and the next row names it as its left
        // child, so row 6 is the root.
        node.parent = i < 5 ? static_cast<std::uint32_t>(i + 2) : 0;
        if (i > 0)
            node.left = static_cast<std::uint32_t>(i);
        rows.push_back(Customer({node}, i, "n" + std::to_string(i), std::string("\x10", 1)));
    }
    const std::string file = DataFile(rows);
    // Cutting the last 20 bytes damages the last record, which is the root.
    const std::string cut = file.substr(0, file.size() - 20);
    TempFolder folder;
    const Carved whole(folder.path(), "whole", cut, false);
    EXPECT_TRUE(whole.carving.tables.empty());
    // Rows 1-5 are the five counted as unreachable, and row 6 does not count among them.
    EXPECT_EQ(whole.carving.unreachable, 5u);
    const Carved damaged(folder.path(), "damaged", cut, true);
    ASSERT_EQ(damaged.carving.tables.size(), 1u);
    EXPECT_EQ(damaged.carving.tables[0].rows.size(), 5u);
    // The table is found, but it is marked as having no root.
    EXPECT_FALSE(damaged.carving.tables[0].rooted);
}

// The newer file (data) holds orders 0-2, with order 1's note changed, and the older one (backup)
// holds orders 0-4. Keys 1000-1002 appear in both and are written once. The changed note comes
// from data, which is listed first, while orders 3 and 4 come only from the backup.
TEST_F(HsqldbRowCarverTest, MergesDataAndBackupWithTheKeyDecidingAndNoRowTwice)
{
    std::vector<RowSpec> older;
    for (int i = 0; i < 5; ++i)
        older.push_back(Order(Chain(static_cast<std::size_t>(i), 5, 1), i));
    std::vector<RowSpec> newer;
    for (int i = 0; i < 3; ++i)
        newer.push_back(Order(Chain(static_cast<std::size_t>(i), 3, 1), i));
    // Replaces order 1's third value, the note, so the test can tell which copy of key 1001 was
    // kept.
    newer[1].values[2] = Text("changed");
    TempFolder folder;
    const Carved data(folder.path(), "data", DataFile(newer), true);
    const Carved backup(folder.path(), "backup", DataFile(older), false);
    HsqldbRebuiltScript result;
    const std::string script = Script({&data, &backup}, result);
    EXPECT_EQ(result.rows, 5u);
    ASSERT_EQ(result.tables.size(), 1u);
    // The three keys found in both files are counted as duplicates, which leaves 5 rows.
    EXPECT_EQ(result.tables[0].duplicates, 3u);
    EXPECT_NE(script.find("VALUES(1001,1,'changed')"), std::string::npos) << script;
    EXPECT_EQ(script.find("'order 1'"), std::string::npos) << script;
    EXPECT_NE(script.find("VALUES(1004,1,'order 4')"), std::string::npos) << script;
}

// With only database/data in the package, RepairHsqldb writes a new script from the carved rows
// and removes the data file. It also sets the properties flag to modified=no.
TEST_F(HsqldbRowCarverTest, LostScriptIsRebuiltFromDataInThePackageFolder)
{
    TempFolder folder;
    ASSERT_EQ(::mkdir((folder / "database").c_str(), 0700), 0);
    WriteFile(folder / "database/data", DataFile(TwoTables()));
    WriteFile(folder / "database/properties", "version=1.8.0\nmodified=yes\n");
    MemberReport data;
    data.name = "database/data";
    data.outcome = MemberOutcome::Written;
    // Only the data member is reported, so the script is treated as lost.
    const auto done = RepairHsqldb(folder.path(), {data});
    ASSERT_EQ(done.size(), 1u);
    EXPECT_STREQ(ActionCode(done[0].action), "script-rebuilt");
    EXPECT_EQ(done[0].rowsCarved, 9u);
    EXPECT_TRUE(done[0].namesGuessed);
    EXPECT_TRUE(done[0].rowsMayBeLost) << "guessed names are told in red";
    const std::string script = ReadFile(folder / "database/script");
    EXPECT_NE(script.find("INSERT INTO \"TABLE2\" VALUES(1004,1,'order 4')"), std::string::npos);
    EXPECT_NE(::access((folder / "database/data").c_str(), F_OK), 0) << "the rows live in the script now";
    // Only the modified flag is changed, and the version line stays as it was.
    EXPECT_EQ(ReadFile(folder / "database/properties"), "version=1.8.0\nmodified=no\n");
}

// Names for one table known only in part: some of its columns and/or the value kinds of one row,
// with a source that describes where they were found.
HsqldbTableNames Named(const std::string& table, std::vector<std::string> some, std::vector<HsqldbValueHint> hints = {})
{
    HsqldbTableNames names;
    names.table = table;
    names.someColumns = std::move(some);
    names.hints = std::move(hints);
    names.source = "the query '" + table + "'";
    return names;
}

// Each case gives the rebuild a set of names and checks which carved table each name goes to. A
// name is used only when it fits exactly one table, and a table that gets no name falls back to
// TABLEn.
TEST_F(HsqldbRowCarverTest, NamesFromThePackageGoOnlyToTheOneTableTheyFit)
{
    // The carved tables: 8 columns (customers), 3 columns (orders).
    TempFolder folder;
    const Carved carved(folder.path(), "data", DataFile(TwoTables()), false);
    using H = HsqldbValueHint;
    HsqldbTableNames defined;
    defined.table = "Orders";
    defined.columns = {"ID", "CUST", "NOTE"};
    defined.columnsDefined = true;
    using K = HsqldbColumnKind;
    defined.kinds = {K::Int32, K::Int32, K::Counted};
    // Same names, but with kinds (Int32, Counted, Counted) that no carved table has, so the
    // definition fits nothing.
    HsqldbTableNames misdefined = defined;
    misdefined.kinds = {K::Int32, K::Counted, K::Counted};
    // `first` and `second` name the customer and order tables. `firstSource` is the nameSource
    // expected for the first table, empty when its name is made up.
    struct Case {
        const char* what;
        std::vector<HsqldbTableNames> names;
        std::string first, second; // the names the two tables get
        std::string firstSource;
    } cases[] = {
        {"four columns fit only the wider table, a row of three only the other",
         {Named("People", {"a", "b", "c", "d"}), Named("Orders", {}, {H::Number, H::Number, H::Quoted})},
         "People", "Orders", "the query 'People'"},
        {"two names that fit both tables: neither is taken", {Named("X", {"a"}), Named("Y", {"b"})}, "TABLE1", "TABLE2", ""},
        {"two names known by a column beside one known by a row's shape: the row's table is named, the others not",
         {Named("People", {"a"}), Named("Pets", {"b"}), Named("Orders", {}, {H::Number, H::Any, H::Quoted})}, "TABLE1",
         "Orders", ""},
        {"a name known by a row's shape is not kept from its table by one known by a column: the latter then takes "
         "the other",
         {Named("People", {"a"}), Named("Orders", {"ID"}, {H::Number, H::Number, H::Quoted})}, "People", "Orders",
         "the query 'People'"},
        {"a row whose kinds fit no table", {Named("Orders", {}, {H::Truth, H::Number, H::Quoted})}, "TABLE1", "TABLE2", ""},
        {"a definition gives every column name", {defined}, "TABLE1", "Orders", ""},
        {"a definition whose kinds the rows do not have", {misdefined}, "TABLE1", "TABLE2", ""},
        {"a name the made-up ones must step around", {Named("TABLE1", {}, {H::Number, H::Number, H::Quoted})},
         "TABLE2", "TABLE1", ""},
    };
    // Every case must still give both tables, and the orders must be inserted under the name the
    // case expects.
    for (const Case& c : cases) {
        HsqldbRebuiltScript result;
        const std::string script = Script({&carved}, result, c.names);
        ASSERT_EQ(result.tables.size(), 2u) << c.what;
        EXPECT_EQ(result.tables[0].name, c.first) << c.what;
        EXPECT_EQ(result.tables[1].name, c.second) << c.what;
        EXPECT_EQ(result.tables[0].nameSource, c.firstSource) << c.what;
        EXPECT_NE(script.find("INSERT INTO \"" + c.second + "\" VALUES(1004,1,'order 4')"), std::string::npos)
            << c.what << script;
    }
    // With the full definition, the orders table takes its column names and types from it, while
    // the customer table keeps made-up names.
    HsqldbRebuiltScript result;
    const std::string script = Script({&carved}, result, {defined});
    EXPECT_NE(script.find("CREATE MEMORY TABLE \"Orders\"(\"ID\" INTEGER NOT NULL PRIMARY KEY,\"CUST\" INTEGER,\"NOTE\" "),
              std::string::npos)
        << script;
    EXPECT_FALSE(result.tables[1].columnNamesGuessed);
    EXPECT_TRUE(result.tables[1].nameSource.empty()) << "its own definition is no guess";
    // The customer table got no name from the package, so its name is marked as guessed.
    EXPECT_TRUE(result.tables[0].nameGuessed);
}

// A tree of one row cannot tell a table of one row from a row whose links were lost (or
// a deleted one of an emptied table): a file of thousands of them must give a table per
// layout, not a table per row.
TEST_F(HsqldbRowCarverTest, OneRowTreesOfOneLayoutAreOneTable)
{
    // 1500 single-row trees each of one Int32 value and of one text value are added to the usual
    // ten records. They must collect into two tables (one per layout) and not into 3000 tables.
    std::vector<RowSpec> rows = TwoTables();
    // Even i gives an integer row and odd i a text row, so each layout gets 1500 rows.
    for (int i = 0; i < 3000; ++i) {
        if (i % 2 == 0)
            rows.push_back({{Node{}}, {Int(100000 + i, 4)}});
        else
            rows.push_back({{Node{}}, {Text("lone " + std::to_string(i))}});
    }
    TempFolder folder;
    const Carved carved(folder.path(), "data", DataFile(rows), false);
    ASSERT_EQ(carved.carving.result, HsqldbCarving::Result::Carved);
    // Single-row trees are kept as live rows, while the deleted order, which names a parent, stays
    // unreachable.
    EXPECT_EQ(carved.carving.unreachable, 1u) << "the deleted order stays out";
    EXPECT_EQ(carved.carving.tablesLeftOut, 0u);
    ASSERT_EQ(carved.carving.tables.size(), 4u);
    using K = HsqldbColumnKind;
    EXPECT_EQ(carved.carving.tables[0].rows.size(), 4u);
    EXPECT_EQ(carved.carving.tables[1].rows.size(), 5u);
    EXPECT_EQ(carved.carving.tables[2].layout, (HsqldbRowLayout{1, {K::Int32}}));
    // The lone rows join into tables by layout, as 1500 + 1500, after the two real tables.
    EXPECT_EQ(carved.carving.tables[2].rows.size(), 1500u);
    EXPECT_EQ(carved.carving.tables[3].layout, (HsqldbRowLayout{1, {K::Counted}}));
    EXPECT_EQ(carved.carving.tables[3].rows.size(), 1500u);

    HsqldbRebuiltScript result;
    const std::string script = Script({&carved}, result);
    // 9 rows from the real tables plus the 3000 lone rows.
    EXPECT_EQ(result.rows, 3009u);
    ASSERT_EQ(result.tables.size(), 4u);
    // i = 2998 is the last even i: 100000 + 2998.
    EXPECT_NE(script.find("INSERT INTO \"TABLE3\" VALUES(102998)\n"), std::string::npos);
    EXPECT_NE(script.find("INSERT INTO \"TABLE4\" VALUES('lone 2999')\n"), std::string::npos);
}

// Past HsqldbRowCarver::kMostTables trees, and past HsqldbScriptRebuild::kMostNames names
// from the package, the rest is left out and said so, in a log line that stays short.
TEST_F(HsqldbRowCarverTest, TablesAndNamesPastTheirCapsAreLeftOutAndCounted)
{
    // Three trees more than the cap. Each tree is a two-row order chain starting at file row 2 *
    // tree + 1.
    const std::size_t trees = HsqldbRowCarver::kMostTables + 3;
    std::vector<RowSpec> rows;
    for (std::size_t tree = 0; tree < trees; ++tree)
        for (std::size_t row = 0; row < 2; ++row)
            rows.push_back(
                Order(Chain(row, 2, static_cast<std::uint32_t>(2 * tree + 1)), static_cast<int>(2 * tree + row)));
    // 100 queries beyond the name cap, each naming a table T<n> with one column "a", written into
    // content.xml for RepairHsqldb to read.
    const std::size_t queries = HsqldbScriptRebuild::kMostNames + 100;
    // Quotes inside the attribute are written as &quot; entities.
    std::string content = "<office:document-content><db:queries>";
    for (std::size_t query = 0; query < queries; ++query)
        content += "<db:query db:name=\"Q" + std::to_string(query) +
                   "\" db:command=\"SELECT &quot;a&quot; FROM &quot;T" + std::to_string(query) + "&quot;\"/>";
    content += "</db:queries></office:document-content>";

    TempFolder folder;
    ASSERT_EQ(::mkdir((folder / "database").c_str(), 0700), 0);
    const std::string file = DataFile(rows);
    WriteFile(folder / "database/data", file);
    WriteFile(folder / "content.xml", content);
    {
        // A separate copy is carved directly to check the cap counts, and it is closed before the
        // repair runs on the package.
        const Carved carved(folder.path(), "copy", file, false);
        EXPECT_EQ(carved.carving.tables.size(), HsqldbRowCarver::kMostTables);
        EXPECT_EQ(carved.carving.tablesLeftOut, 3u);
        // Three trees left out, with two rows each.
        EXPECT_EQ(carved.carving.rowsLeftOut, 6u);
    }
    MemberReport data;
    data.name = "database/data";
    data.outcome = MemberOutcome::Written;
    const auto done = RepairHsqldb(folder.path(), {data});
    ASSERT_EQ(done.size(), 1u);
    EXPECT_STREQ(ActionCode(done[0].action), "script-rebuilt");
    // Only the rows of the kept trees are carved.
    EXPECT_EQ(done[0].rowsCarved, 2 * HsqldbRowCarver::kMostTables);
    EXPECT_EQ(done[0].rowsDropped, 6u);
    EXPECT_TRUE(done[0].rowsMayBeLost);
    EXPECT_TRUE(done[0].namesGuessed);
    const std::string& detail = done[0].detail;
    for (const std::string& said : {
             std::string("in 1000 tables: TABLE1 (2 rows), "),
             std::string("TABLE10 (2 rows), and 990 more; the names of TABLE1, "),
             std::string("TABLE10, and 990 more and of their columns are made up"),
             std::string("100 more names found in the package were not tried: no more than 1000 are"),
             std::string("6 rows of 3 more trees of rows in database/data are left out: no more than 1000 tables"),
         })
        EXPECT_NE(detail.find(said), std::string::npos) << said << "\n" << detail;
    // The detail lists a few table names and sums up the rest as "and N more", which keeps it
    // short.
    EXPECT_LT(detail.size(), 1000u) << detail;
    const std::string script = ReadFile(folder / "database/script");
    // Tree 999, row 1 has id 1999, which gives 1000 + 1999 = 2999 and a customer of 1999 % 3 = 1.
    // It is the last row of the last kept table.
    EXPECT_NE(script.find("INSERT INTO \"TABLE1000\" VALUES(2999,1,'order 1999')"), std::string::npos);
    EXPECT_EQ(script.find("TABLE1001"), std::string::npos);
}

// Past the name cap, names that give a row's shape are kept ahead of names that give only a
// column. So the hinted "Orders" is tried, and 501 column-only names are left out.
TEST_F(HsqldbRowCarverTest, NamesThatTellAShapeAreKeptWhenNamesAreTooMany)
{
    TempFolder folder;
    const Carved carved(folder.path(), "data", DataFile(TwoTables()), false);
    using H = HsqldbValueHint;
    std::vector<HsqldbTableNames> names;
    // Each of these names gives only column "a", which would fit either table anyway.
    for (std::size_t n = 0; n < HsqldbScriptRebuild::kMostNames + 500; ++n)
        names.push_back(Named("Q" + std::to_string(n), {"a"}));
    names.push_back(Named("Orders", {}, {H::Number, H::Number, H::Quoted}));
    HsqldbRebuiltScript result;
    const std::string script = Script({&carved}, result, names);
    // 501 names are left out, all of them column-only, and the hinted "Orders" is not among them.
    EXPECT_EQ(result.namesLeftOut, 501u);
    ASSERT_EQ(result.tables.size(), 2u);
    EXPECT_EQ(result.tables[0].name, "TABLE1") << "a name known by a column fits both tables";
    EXPECT_EQ(result.tables[1].name, "Orders");
}

} // namespace
} // namespace tavrin

namespace tavrin {
namespace {

// The data member's CRC fails, so its rows are carved and added to the surviving script. The
// customer root is lost with its row, which leaves 3 customers and 5 orders. Tables turn from
// CACHED to MEMORY, their SET TABLE INDEX lines go, and the existing INSERT for "Kept" stays.
TEST_F(HsqldbRowCarverTest, DamagedDataGivesItsRowsToTheSurvivingScriptAsMemoryTables)
{
    // Customers' root is zeroed: the rows below it hang below nothing, and only MEMORY
    // tables without index roots can take them; the script still defines both tables.
    // The deleted order stays out: its parent is a live row that no longer points at it.
    std::string file = DataFile(TwoTables());
    // The first record starts at byte 32 with a 4-byte big-endian length, so byte 35 is its low
    // byte. That is enough here because the record is shorter than 256 bytes.
    const std::size_t rootLength = static_cast<unsigned char>(file[35]);
    // Zeroes the whole first record, which is customer 0, the chain's root.
    std::fill(file.begin() + 32, file.begin() + 32 + static_cast<std::ptrdiff_t>(rootLength), '\0');
    // A script whose table definitions match the carved layouts, so its own names are used. REAL
    // and TINYINT are declared where the carved kinds are Int64 and Int16.
    const std::string script =
        "SET DATABASE COLLATION \"Latin1_General\"\n"
        "CREATE SCHEMA PUBLIC AUTHORIZATION DBA\n"
        "CREATE CACHED TABLE \"Customers\"(\"ID\" INTEGER NOT NULL PRIMARY KEY,\"Name\" VARCHAR(20),\"Born\" DATE,"
        "\"Credit\" DECIMAL(10,2),\"Active\" BOOLEAN,\"Seen\" TIMESTAMP,\"Score\" REAL,\"Qty\" TINYINT)\n"
        "CREATE CACHED TABLE \"Orders\"(\"OrderID\" INTEGER NOT NULL,\"Customer\" INTEGER,\"Note\" VARCHAR(30),"
        "CONSTRAINT \"PK\" PRIMARY KEY(\"OrderID\"),CONSTRAINT \"FK\" FOREIGN KEY(\"Customer\") REFERENCES "
        "\"Customers\"(\"ID\"))\n"
        "CREATE MEMORY TABLE \"Kept\"(\"K\" INTEGER)\n"
        "SET TABLE \"Customers\" INDEX'32 4'\n"
        "SET TABLE \"Orders\" INDEX'600 900 5'\n"
        "CREATE USER SA PASSWORD \"\"\n"
        "GRANT DBA TO SA\n"
        "INSERT INTO \"Kept\" VALUES(7)\n";
    TempFolder folder;
    ASSERT_EQ(::mkdir((folder / "database").c_str(), 0700), 0);
    WriteFile(folder / "database/data", file);
    WriteFile(folder / "database/script", script);
    WriteFile(folder / "database/properties", "version=1.8.0\nmodified=no\n");
    MemberReport data;
    data.name = "database/data";
    data.outcome = MemberOutcome::Written;
    // The mismatching CRC marks the data member as damaged, which lets the carver keep rows whose
    // root is gone.
    data.crcCheck = CrcCheck::Mismatch;
    MemberReport text;
    text.name = "database/script";
    text.outcome = MemberOutcome::Written;
    // One repair is reported for the pair of members.
    const auto done = RepairHsqldb(folder.path(), {data, text});
    ASSERT_EQ(done.size(), 1u);
    EXPECT_STREQ(ActionCode(done[0].action), "rows-carved");
    // Customer 0 went with the zeroed root: 3 customers and 5 orders remain.
    EXPECT_EQ(done[0].rowsCarved, 8u);
    EXPECT_FALSE(done[0].namesGuessed);
    // Carved rows are appended after the script's own lines, in table order. The index lines are
    // gone because MEMORY tables have no index roots in a data file.
    EXPECT_EQ(ReadFile(folder / "database/script"),
              "SET DATABASE COLLATION \"Latin1_General\"\n"
              "CREATE SCHEMA PUBLIC AUTHORIZATION DBA\n"
              "CREATE MEMORY TABLE \"Customers\"(\"ID\" INTEGER NOT NULL PRIMARY KEY,\"Name\" VARCHAR(20),\"Born\" DATE,"
              "\"Credit\" DECIMAL(10,2),\"Active\" BOOLEAN,\"Seen\" TIMESTAMP,\"Score\" REAL,\"Qty\" TINYINT)\n"
              "CREATE MEMORY TABLE \"Orders\"(\"OrderID\" INTEGER NOT NULL,\"Customer\" INTEGER,\"Note\" VARCHAR(30),"
              "CONSTRAINT \"PK\" PRIMARY KEY(\"OrderID\"),CONSTRAINT \"FK\" FOREIGN KEY(\"Customer\") REFERENCES "
              "\"Customers\"(\"ID\"))\n"
              "CREATE MEMORY TABLE \"Kept\"(\"K\" INTEGER)\n"
              "CREATE USER SA PASSWORD \"\"\n"
              "GRANT DBA TO SA\n"
              "INSERT INTO \"Kept\" VALUES(7)\n"
              "INSERT INTO \"Customers\" VALUES(1,'O''Brien','2000-03-01',-2.00,FALSE,'2024-02-29 13:45:59.124456789',"
              "3.5E0,41)\n"
              "INSERT INTO \"Customers\" VALUES(2,NULL,'2000-03-02',0.00,TRUE,'2024-02-29 13:45:59.125456789',4.5E0,42)\n"
              "INSERT INTO \"Customers\" VALUES(3,'back\\u005cslash \\u20ac','2000-03-03',2.56,FALSE,"
              "'2024-02-29 13:45:59.126456789',5.5E0,43)\n"
              "INSERT INTO \"Orders\" VALUES(1000,0,'order 0')\n"
              "INSERT INTO \"Orders\" VALUES(1001,1,'order 1')\n"
              "INSERT INTO \"Orders\" VALUES(1002,2,NULL)\n"
              "INSERT INTO \"Orders\" VALUES(1003,0,'order 3')\n"
              "INSERT INTO \"Orders\" VALUES(1004,1,'order 4')\n");
    EXPECT_NE(::access((folder / "database/data").c_str(), F_OK), 0);
}

// Parses one CREATE TABLE line into a name, a cached flag, typed columns and key positions. The
// test also reads the table name out of a SET TABLE ... INDEX line.
TEST(HsqldbScriptTables, ReadsDefinitionsAndIndexLines)
{
    // A quoted name with doubled quotes, and a default value that holds a comma and a parenthesis.
    // A named constraint gives the key as X then ID.
    const auto table = ParseHsqldbTable(
        "CREATE CACHED TABLE \"A \"\"b\"\"\"(\"ID\" INTEGER GENERATED BY DEFAULT AS IDENTITY(START WITH 0) NOT NULL,"
        "X DECIMAL(10,2) DEFAULT 0,\"T\" VARCHAR(5) DEFAULT 'a,b)',CONSTRAINT SYS_PK PRIMARY KEY(X,\"ID\"))");
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->name, "A \"b\"");
    EXPECT_TRUE(table->cached);
    ASSERT_EQ(table->columns.size(), 3u);
    EXPECT_EQ(table->columns[1].name, "X");
    EXPECT_EQ(table->columns[1].kind, HsqldbColumnKind::Decimal);
    // Key positions follow the constraint's order (X is column 1, ID column 0), not the order of
    // the columns.
    EXPECT_EQ(table->key, (std::vector<std::size_t>{1, 0}));
    EXPECT_EQ(table->MemoryLine().rfind("CREATE MEMORY TABLE \"A \"\"b\"\"\"(", 0), 0u);
    // Rejected: an unknown column type, a missing closing parenthesis, a line that is not a table
    // definition, and a table with no columns.
    for (const char* notOne : {"CREATE CACHED TABLE \"T\"(\"X\" GEOMETRY)", "CREATE CACHED TABLE \"T\"(\"X\" INTEGER",
                               "CREATE USER SA PASSWORD \"\"", "CREATE CACHED TABLE \"T\"()"})
        EXPECT_FALSE(ParseHsqldbTable(notOne).has_value()) << notOne;
    // Only index lines give a table name, and other SET TABLE lines give none.
    EXPECT_EQ(HsqldbIndexLineTable("SET TABLE \"Orders\" INDEX'600 900 5'"), std::optional<std::string>("Orders"));
    EXPECT_FALSE(HsqldbIndexLineTable("SET TABLE \"Orders\" READONLY TRUE").has_value());
}


// Keep checks one script line and records the table definitions it accepts in `tables`, so that
// later INSERT and index lines are checked against those definitions.
TEST(HsqldbScriptCheck, KeepsTheStatementsHsqldbCanRun)
{
    std::vector<HsqldbScriptTable> tables;
    // Defines T with nine columns, so each INSERT below must carry nine values of the right kinds.
    ASSERT_TRUE(HsqldbScriptCheck::Keep(
        "CREATE CACHED TABLE \"T\"(\"ID\" INTEGER NOT NULL PRIMARY KEY,\"N\" VARCHAR(10),\"D\" DATE,\"TS\" TIMESTAMP,"
        "\"X\" DOUBLE,\"B\" BOOLEAN,\"M\" DECIMAL(10,2),\"P\" LONGVARBINARY,\"TM\" TIME)",
        tables));
    // Rejected lines include a wrong value count, a value that does not fit its column kind, an
    // unclosed quote, an unknown table, a bad index number, a misspelled type, an unclosed quote
    // in a name, control or non-text bytes, and an empty line.
    const struct {
        const char* line;
        bool kept;
    } cases[] = {
        {"INSERT INTO \"T\" VALUES(1,'a, ''b''','2024-02-29','2024-02-29 13:45:59.123456789',1.5E0,TRUE,-2.50,'0aff',"
         "'13:45:59')",
         true},
        {"INSERT INTO \"T\" VALUES(1,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL)", true},
        {"INSERT INTO \"T\" VALUES(1,NULL,NULL,NULL,NULL,NULL,NULL,NULL)", false},          // a value short
        {"INSERT INTO \"T\" VALUES(x,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL)", false},     // not an INTEGER
        {"INSERT INTO \"T\" VALUES(1,NULL,'2024-2-29',NULL,NULL,NULL,NULL,NULL,NULL)", false},
        {"INSERT INTO \"T\" VALUES(1,NULL,NULL,NULL,NULL,YES,NULL,NULL,NULL)", false},
        {"INSERT INTO \"T\" VALUES(1,NULL,NULL,NULL,NULL,NULL,NULL,'0ag',NULL)", false},
        {"INSERT INTO \"T\" VALUES(1,'open,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL)", false},
        {"INSERT INTO \"U\" VALUES(1)", false},                                             // no such table
        {"SET TABLE \"T\" INDEX'56208 0'", true},
        {"SET TABLE \"T\" INDEX'56z08 0'", false},
        {"SET TABLE \"U\" INDEX'56208 0'", false},
        {"CREATE USER SA PASSWORD \"\"", true},
        {"GRANT DBA TO SA", true},
        {"SET WRITE_DELAY 2", true},
        {"CREATE CACHED TABLE \"V\"(\"ID\" INTEGR)", false},
        {"GRANT DBA TO \"SA", false},
        {"SET WRITE\x01_DELAY 2", false},
        {"SET \xff\xfe", false},
        {"XQ#\"\"zz", false},
        {"", false},
    };
    // Every case runs against the same `tables`, which holds only T, so lines naming U fail.
    for (const auto& c : cases)
        EXPECT_EQ(HsqldbScriptCheck::Keep(c.line, tables), c.kept) << c.line;
}

// The script's CRC fails. Its unreadable lines are dropped, and the rows come from the data file.
// Customers keep their defined names, while orders, whose definition was lost, get made-up ones.
TEST(HsqldbScriptCheck, DamagedScriptLosesOnlyItsBadLinesAndItsRowsComeFromData)
{
    TempFolder folder;
    ASSERT_EQ(::mkdir((folder / "database").c_str(), 0700), 0);
    WriteFile(folder / "database/data", DataFile(TwoTables()));
    // The Orders definition and both index lines garbled.
    WriteFile(folder / "database/script",
              "CREATE SCHEMA PUBLIC AUTHORIZATION DBA\n"
              "CREATE CACHED TABLE \"Customers\"(\"ID\" INTEGER NOT NULL PRIMARY KEY,\"Name\" VARCHAR(20),\"Born\" DATE,"
              "\"Credit\" DECIMAL(10,2),\"Active\" BOOLEAN,\"Seen\" TIMESTAMP,\"Score\" DOUBLE,\"Qty\" SMALLINT)\n"
              "CREATE CACHED TABLE \"Ord\x9c\x01rs\"(\"ID\" INT\n"
              "SET TABLE \"Customers\" IN\x88\x13" "EX'3\xff'\n"
              "\x07\x91\xb0garbage\n"
              "CREATE USER SA PASSWORD \"\"\n"
              "GRANT DBA TO SA\n");
    MemberReport data;
    data.name = "database/data";
    data.outcome = MemberOutcome::Written;
    MemberReport script;
    script.name = "database/script";
    script.outcome = MemberOutcome::Written;
    // The script's own CRC mismatch is what makes its lines get checked one by one.
    script.crcCheck = CrcCheck::Mismatch;
    std::vector<std::string> actions;
    for (const DatabaseRepair& done : RepairHsqldb(folder.path(), {data, script}))
        actions.push_back(ActionCode(done.action));
    // Two repairs are reported in order: the script is cleaned first, then the rows are carved
    // into it.
    EXPECT_EQ(actions, (std::vector<std::string>{"script-lines-dropped", "rows-carved"}));
    const std::string text = ReadFile(folder / "database/script");
    EXPECT_EQ(text.find("garbage"), std::string::npos);
    EXPECT_NE(text.find("CREATE MEMORY TABLE \"Customers\""), std::string::npos);
    EXPECT_NE(text.find("INSERT INTO \"Customers\" VALUES(3,"), std::string::npos);
    // The orders table is named and typed from the carved bytes alone. Its width, 7, matches the
    // longest carved note, such as 'order 4'.
    EXPECT_NE(text.find("CREATE MEMORY TABLE \"TABLE1\"(\"COL1\" INTEGER NOT NULL PRIMARY KEY,\"COL2\" INTEGER,"
                        "\"COL3\" VARCHAR(7))"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("INSERT INTO \"TABLE1\" VALUES(1004,1,'order 4')"), std::string::npos);
}

} // namespace
} // namespace tavrin
