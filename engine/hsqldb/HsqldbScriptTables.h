// The table definitions of an HSQLDB 1.8 script: its CREATE ... TABLE lines read into
// names, column names and declared types, the value kind each type stores in a data
// file row (HsqldbRowLayout), and the primary-key columns.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/hsqldb/HsqldbRowLayout.h"

namespace tavrin {

struct HsqldbScriptColumn {
    std::string name;
    std::string type;      // the declared type, upper case, without size ("DECIMAL")
    HsqldbColumnKind kind = HsqldbColumnKind::Unknown;
};

struct HsqldbScriptTable {
    std::string name;
    bool cached = false;
    std::string statement;            // the CREATE statement (as HSQLDB reads it)
    std::size_t afterKeyword = 0;     // where the name starts in `statement`
    std::vector<HsqldbScriptColumn> columns;
    std::vector<std::size_t> key;     // primary-key columns, in key order

    // The script line of the statement with CACHED turned into MEMORY (of the statement
    // itself when it was not CACHED).
    std::string MemoryLine() const;
};

// The definition in `statement`, when it is a CREATE ... TABLE statement whose columns
// all have a type this reads. A statement, not a line of the script or log: a line is
// read through HsqldbStatementOf first, as HSQLDB reads it.
std::optional<HsqldbScriptTable> ParseHsqldbTable(const std::string& statement);

// The name of the table of a `SET TABLE "T" INDEX'...'` statement, when it is one.
std::optional<std::string> HsqldbIndexLineTable(const std::string& statement);

} // namespace tavrin
