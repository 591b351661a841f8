/*
 * Rewrites an HSQLDB script with only the lines it can check. Run reads the file line by line,
 * asks Keep about each line, and collects the kept lines, each with its own line end, for an
 * atomic writer on the same path. The writer is committed only when some line was dropped. Keep
 * needs text with closed quotes, then sorts the line by how it starts. A parsed table definition
 * is added to `tables`, and later INSERT and index lines are checked against those tables, so a
 * table's lines before its definition are dropped. Run also lists CACHED tables left without an
 * index line.
 */
#include "engine/hsqldb/HsqldbScriptCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "engine/common/LineFileReader.h"
#include "engine/hsqldb/HsqldbScriptText.h"
#include "platform/AtomicFileWriter.h"
#include "platform/FileIo.h"
#include "platform/SystemError.h"

namespace tavrin {
namespace {

// Fails on control characters other than tab, on DEL, on the overlong lead bytes 0xc0 and 0xc1,
// and on missing or cut-off continuation bytes. Four-byte UTF-8 forms pass.
bool IsText(const std::string& line)
{
    for (std::size_t i = 0; i < line.size();) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < 0x80) {
            if (c < 0x20 && c != '\t')
                return false;
            if (c == 0x7f)
                return false;
            ++i;
            continue;
        }
        const std::size_t length = (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
        if (length == 0 || c == 0xc0 || c == 0xc1 || i + length > line.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(line[i + k]) & 0xc0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// A quote inside the other kind of quote does not toggle. A doubled '' toggles twice, so 'it''s'
// ends closed.
bool QuotesClosed(const std::string& line)
{
    bool single = false, dbl = false;
    for (const char c : line) {
        if (c == '\'' && !dbl)
            single = !single;
        else if (c == '"' && !single)
            dbl = !dbl;
    }
    return !single && !dbl;
}

// Compares the upper-cased text with `prefix`, which must itself be upper case: "insert into x"
// matches "INSERT INTO ".
bool StartsWith(const std::string& text, const char* prefix)
{
    const std::size_t n = std::char_traits<char>::length(prefix);
    if (text.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

bool Digits(const std::string& text, std::size_t from, std::size_t to)
{
    if (from >= to)
        return false;
    for (std::size_t i = from; i < to; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// Accepts an optional minus, then digits, then, when allowed, a fraction and an exponent.
// "-1.5E+3" passes with both allowed, and "1." fails.
bool Number(const std::string& text, bool fraction, bool exponent)
{
    std::size_t i = text[0] == '-' ? 1 : 0;
    const std::size_t start = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    if (i == start)
        return false;
    // A dot must be followed by at least one digit.
    if (fraction && i < text.size() && text[i] == '.') {
        const std::size_t digits = ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        if (i == digits)
            return false;
    }
    // The exponent must reach the end, so "1E5x" fails.
    if (exponent && i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
        if (!Digits(text, i, text.size()))
            return false;
        i = text.size();
    }
    return i == text.size();
}

// The text of a quoted literal without its quotes ('' kept as it is), when it is one.
bool Quoted(const std::string& literal, std::string& inner)
{
    // A lone quote inside fails: 'a'b' gives a'b, where the quote is not doubled.
    if (literal.size() < 2 || literal.front() != '\'' || literal.back() != '\'')
        return false;
    inner = literal.substr(1, literal.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\'') {
            if (i + 1 >= inner.size() || inner[i + 1] != '\'')
                return false;
            ++i;
        }
    }
    return true;
}

// Checks only the shape yyyy-mm-dd. Month and day values are not range-checked.
bool DateText(const std::string& text, std::size_t at)
{
    return text.size() >= at + 10 && Digits(text, at, at + 4) && text[at + 4] == '-' &&
           Digits(text, at + 5, at + 7) && text[at + 7] == '-' && Digits(text, at + 8, at + 10);
}

// Checks only the shape hh:mm:ss.
bool TimeText(const std::string& text, std::size_t at)
{
    return text.size() >= at + 8 && Digits(text, at, at + 2) && text[at + 2] == ':' && Digits(text, at + 3, at + 5) &&
           text[at + 5] == ':' && Digits(text, at + 6, at + 8);
}

bool Fits(const std::string& literal, const HsqldbScriptColumn& column)
{
    if (literal == "NULL")
        return true;
    const std::string& type = column.type;
    std::string inner;
    switch (column.kind) {
    case HsqldbColumnKind::Int16:
    // Only the length is bounded: 11 characters is enough for "-2147483648".
    case HsqldbColumnKind::Int32: return Number(literal, false, false) && literal.size() <= 11;
    case HsqldbColumnKind::Int64:
        if (type == "DATE")
            return Quoted(literal, inner) && inner.size() == 10 && DateText(inner, 0);
        if (type == "TIME")
            return Quoted(literal, inner) && inner.size() == 8 && TimeText(inner, 0);
        if (type == "BIGINT")
            return Number(literal, false, false) && literal.size() <= 20;
        // Any other Int64 type, such as DOUBLE, takes a fraction, an exponent or one of the three
        // non-finite spellings.
        return Number(literal, true, true) || literal == "NaN" || literal == "Infinity" || literal == "-Infinity";
    case HsqldbColumnKind::Timestamp:
        if (!Quoted(literal, inner) || !DateText(inner, 0) || inner.size() < 19 || inner[10] != ' ' ||
            !TimeText(inner, 11))
            return false;
        // A timestamp is 'yyyy-mm-dd hh:mm:ss', optionally followed by a dot and at least one
        // digit.
        return inner.size() == 19 || (inner[19] == '.' && Digits(inner, 20, inner.size()));
    case HsqldbColumnKind::Decimal: return Number(literal, true, false);
    case HsqldbColumnKind::Boolean: return literal == "TRUE" || literal == "FALSE";
    case HsqldbColumnKind::Counted:
        if (!Quoted(literal, inner))
            return false;
        // Binary values must be pairs of hex digits.
        if (type.find("BINARY") != std::string::npos) {
            if (inner.size() % 2 != 0)
                return false;
            for (const char c : inner)
                if (!std::isxdigit(static_cast<unsigned char>(c)))
                    return false;
        }
        return true;
    // Only the NULL accepted at the top fits an Unknown column.
    case HsqldbColumnKind::Unknown: break;
    }
    return false;
}

// The values of `INSERT INTO name VALUES(...)` split at their top-level commas.
bool InsertValues(const std::string& line, std::string& table, std::vector<std::string>& values)
{
    if (!StartsWith(line, "INSERT INTO "))
        return false;
    // 12 is the length of "INSERT INTO ".
    std::size_t at = 12;
    const auto name = HsqldbNameAt(line, at);
    if (!name)
        return false;
    table = *name;
    while (at < line.size() && line[at] == ' ')
        ++at;
    // The line must end with the closing parenthesis of VALUES.
    if (!StartsWith(line.substr(at), "VALUES(") || line.back() != ')')
        return false;
    at += 7;
    std::string value;
    bool quoted = false;
    // Stops before the final ')'. Commas inside quotes do not split, so VALUES(1,'a,b') gives "1"
    // and "'a,b'". A doubled '' toggles twice and the line stays quoted.
    for (std::size_t i = at; i + 1 < line.size(); ++i) {
        const char c = line[i];
        if (c == '\'')
            quoted = !quoted;
        if (c == ',' && !quoted) {
            values.push_back(value);
            value.clear();
            continue;
        }
        value += c;
    }
    // A quote left open fails.
    if (quoted)
        return false;
    values.push_back(value);
    return true;
}

} // namespace

bool HsqldbScriptCheck::Keep(const std::string& scriptLine, std::vector<HsqldbScriptTable>& tables)
{
    if (scriptLine.empty() || !IsText(scriptLine))
        return false;
    // Judged as HSQLDB reads it: an escape can open or close a quote.
    const std::string line = HsqldbStatementOf(scriptLine);
    if (!QuotesClosed(line))
        return false;
    // The line counts as a table definition when " TABLE " comes before the first '('. With no '('
    // at all, npos still compares greater, and ParseHsqldbTable decides.
    if (StartsWith(line, "CREATE ") && line.find(" TABLE ") != std::string::npos &&
        line.find(" TABLE ") < line.find('(')) {
        auto table = ParseHsqldbTable(line);
        if (!table)
            return false;
        tables.push_back(std::move(*table));
        return true;
    }
    // Returns the first table defined with that name.
    auto find = [&](const std::string& name) -> const HsqldbScriptTable* {
        for (const HsqldbScriptTable& table : tables)
            if (table.name == name)
                return &table;
        return nullptr;
    };
    if (StartsWith(line, "INSERT ")) {
        std::string name;
        std::vector<std::string> values;
        if (!InsertValues(line, name, values))
            return false;
        const HsqldbScriptTable* table = find(name);
        // The value count must equal the column count of the defined table.
        if (table == nullptr || values.size() != table->columns.size())
            return false;
        for (std::size_t c = 0; c < values.size(); ++c)
            if (!Fits(values[c], table->columns[c]))
                return false;
        return true;
    }
    // Between the first and the last quote there may be only digits and spaces, and the table must
    // already be defined.
    if (const auto indexed = HsqldbIndexLineTable(line)) {
        const std::size_t open = line.find('\'');
        const std::size_t close = line.rfind('\'');
        if (find(*indexed) == nullptr || open == std::string::npos || close <= open)
            return false;
        for (std::size_t i = open + 1; i < close; ++i)
            if (!std::isdigit(static_cast<unsigned char>(line[i])) && line[i] != ' ')
                return false;
        return true;
    }
    // Other statements are kept by their keyword alone, once their quotes are closed.
    for (const char* statement : {"SET ", "CREATE ", "GRANT ", "ALTER ", "REVOKE "})
        if (StartsWith(line, statement))
            return true;
    return false;
}

HsqldbScriptCheckResult HsqldbScriptCheck::Run(const std::string& path)
{
    HsqldbScriptCheckResult result;
    LineFileReader reader(path);
    if (!reader.IsOpen()) {
        result.error = platform::SystemErrorText(errno);
        return result;
    }
    platform::AtomicFileWriter out(path, 0644);
    std::vector<HsqldbScriptTable> tables;
    // Names of tables whose index line was kept.
    std::vector<std::string> indexed;
    std::string line, text;
    bool ok = true;
    LineFileReader::Result read;
    while (ok && (read = reader.Next(line)) == LineFileReader::Result::Line) {
        if (!Keep(line, tables)) {
            ++result.dropped;
            continue;
        }
        ++result.kept;
        // The table is found from the statement text, the same way Keep finds it.
        if (const auto table = HsqldbIndexLineTable(HsqldbStatementOf(line)))
            indexed.push_back(*table);
        // Each line keeps the end it had, CRLF or LF.
        text += line + (reader.SawCrLf() ? "\r\n" : "\n");
        // Writes out every MiB or so, so memory use stays bounded.
        if (text.size() >= (1u << 20)) {
            ok = out.Write(text.data(), text.size());
            text.clear();
        }
    }
    // A line cut short at the end is left for the repair of a cut script to drop.
    if (ok && read == LineFileReader::Result::LastPart)
        text += line;
    // An overlong line is reported as EFBIG, and a read failure keeps the errno the reader left.
    if (ok && (read == LineFileReader::Result::TooLong || read == LineFileReader::Result::Failed)) {
        ok = false;
        errno = read == LineFileReader::Result::TooLong ? EFBIG : errno;
    }
    // Rewritten only when a line goes: otherwise the work file is given up.
    if (ok && result.dropped > 0)
        ok = out.Write(text.data(), text.size()) && out.Commit();
    // The writer's error is used ahead of errno.
    if (!ok && result.error.empty())
        result.error = platform::SystemErrorText(out.Error() ? out.Error() : errno);
    // A CACHED table is listed when its index line was dropped or never there.
    for (const HsqldbScriptTable& table : tables) {
        bool hasIndex = false;
        for (const std::string& name : indexed)
            hasIndex = hasIndex || name == table.name;
        if (table.cached && !hasIndex)
            result.cachedWithoutIndex.push_back(table.name);
    }
    result.tables = tables.size();
    result.ok = ok;
    return result;
}

} // namespace tavrin
