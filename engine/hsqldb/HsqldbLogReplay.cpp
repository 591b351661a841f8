/*
 * Rewrites HSQLDB's log so that replaying it on top of a script rebuilt from carved rows cannot
 * stop at a failing statement. It first reads every CREATE TABLE in the script into a map of
 * column names and key positions, then streams the log line by line, keeping session lines and
 * those statements whose table is in the map, and counting the rest as dropped. Tables the log
 * creates or drops update the map as it goes, so later statements are judged against it. Kept text
 * builds up in memory, goes to an AtomicFileWriter on the log's own path about every megabyte and
 * is committed at the end; when nothing is kept, the log is removed instead.
 */
#include "engine/hsqldb/HsqldbLogReplay.h"

#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <vector>

#include "engine/hsqldb/HsqldbMemberNames.h"
#include "engine/hsqldb/HsqldbScriptTables.h"
#include "engine/hsqldb/HsqldbScriptText.h"
#include "engine/common/LineFileReader.h"
#include "platform/AtomicFileWriter.h"
#include "platform/SystemError.h"

namespace tavrin {
namespace {


// Column names in script order and the key as indexes into them, used to build the DELETE that
// precedes a keyed INSERT.
struct TableShape {
    std::vector<std::string> columns;
    std::vector<std::size_t> key;
};

// The table a statement starting with `prefix` names, and where its name ends.
std::optional<std::string> TableAfter(const std::string& line, const std::string& prefix, std::size_t& end)
{
    // rfind with position 0 is a starts-with test; end is set to the first character of the name
    // before HsqldbNameAt reads it.
    if (line.rfind(prefix, 0) != 0)
        return std::nullopt;
    end = prefix.size();
    return HsqldbNameAt(line, end);
}

// The literals of `VALUES(...)` at the end of an INSERT line, split at the commas that
// stand outside quotes; nullopt when it does not read as such a list.
std::optional<std::vector<std::string>> Values(const std::string& line, std::size_t at)
{
    static const std::string kValues = " VALUES(";
    // The line must end in ')', which the loop below leaves out.
    if (line.compare(at, kValues.size(), kValues) != 0 || line.empty() || line.back() != ')')
        return std::nullopt;
    std::vector<std::string> values;
    std::string value;
    bool quoted = false;
    for (std::size_t i = at + kValues.size(); i + 1 < line.size(); ++i) {
        const char c = line[i];
        // A doubled quote toggles twice, so 'it''s' ends unquoted and commas inside it stay part
        // of the value.
        if (c == '\'')
            quoted = !quoted; // '' inside a string toggles twice
        if (c == ',' && !quoted) {
            values.push_back(value);
            value.clear();
            continue;
        }
        // Parentheses outside quotes, as in a function call, cannot be split at commas, so the
        // line is refused.
        if ((c == '(' || c == ')') && !quoted)
            return std::nullopt;
        value += c;
    }
    if (quoted)
        return std::nullopt;
    // The last value has no comma after it: VALUES(1,'a') gives 1 and 'a'.
    values.push_back(value);
    return values;
}

// The lines of a session that change no table: its user, schema and transactions.
bool IsSessionLine(const std::string& line)
{
    return line == "COMMIT" || line == "ROLLBACK" || line == "SET AUTOCOMMIT TRUE" || line == "SET AUTOCOMMIT FALSE" ||
           line == "DISCONNECT" || line == "CONNECT USER SA" || line == "SET SCHEMA PUBLIC" ||
           line.rfind("SET WRITE_DELAY ", 0) == 0;
}

} // namespace

HsqldbLogReplay PrepareHsqldbLogReplay(const std::string& base)
{
    HsqldbLogReplay replay;
    const std::string logPath = base + kHsqldbLog;
    // Without a log, present stays false and ok true, and nothing is read or written.
    if (::access(logPath.c_str(), F_OK) != 0)
        return replay;
    replay.present = true;
    // Marks the result failed with the error and returns it for the caller to pass on.
    auto fail = [&](const std::string& error) {
        replay.ok = false;
        replay.error = error;
        return replay;
    };

    std::map<std::string, TableShape> tables;
    {
        LineFileReader script(base + kHsqldbScript);
        if (!script.IsOpen())
            return fail(platform::SystemErrorText(errno));
        std::string line;
        while (script.Next(line) == LineFileReader::Result::Line)
            if (const auto table = ParseHsqldbTable(HsqldbStatementOf(line))) {
                TableShape shape;
                for (const HsqldbScriptColumn& column : table->columns)
                    shape.columns.push_back(column.name);
                shape.key = table->key;
                tables[table->name] = shape;
            }
    }

    LineFileReader log(logPath);
    if (!log.IsOpen())
        return fail(platform::SystemErrorText(errno));
    platform::AtomicFileWriter out(logPath, 0644);
    std::string text;
    std::string session, written; // the session of the lines read, and of the last line kept
    auto keep = [&](const std::string& statement) {
        if (session != written && !session.empty())
            text += session;
        written = session;
        text += HsqldbLineText(statement) + "\n";
    };
    std::string raw;
    LineFileReader::Result result;
    while ((result = log.Next(raw)) == LineFileReader::Result::Line) {
        // Read as HSQLDB reads it, and a statement kept written as HSQLDB writes it.
        std::string line = HsqldbStatementOf(raw);
        // A line that starts a session's statements after another's carries its mark.
        if (line.rfind("/*C", 0) == 0) {
            const auto end = line.find("*/");
            // A mark with no end cannot be separated from its statement, so the line is dropped.
            if (end == std::string::npos) {
                ++replay.dropped;
                continue;
            }
            session = HsqldbLineText(line.substr(0, end + 2));
            line.erase(0, end + 2);
        }
        std::size_t end = 0;
        if (IsSessionLine(line)) {
            keep(line);
            continue; // not counted: they change no row
        }
        if (const auto created = ParseHsqldbTable(line)) {
            // A CREATE of a table the script already defines is dropped, so the replay does not
            // fail on an existing table.
            if (tables.count(created->name) != 0) {
                ++replay.dropped; // the carved rows stand for it
                continue;
            }
            TableShape shape;
            for (const HsqldbScriptColumn& column : created->columns)
                shape.columns.push_back(column.name);
            shape.key = created->key;
            tables[created->name] = shape;
            keep(line);
            ++replay.kept;
        } else if (const auto table = TableAfter(line, "INSERT INTO ", end)) {
            const auto found = tables.find(*table);
            const auto values = Values(line, end);
            if (found == tables.end() || !values || values->size() != found->second.columns.size()) {
                ++replay.dropped;
                continue;
            }
            const TableShape& shape = found->second;
            // Keyed tables get a DELETE of the same key first, so a logged row replaces a carved
            // one instead of failing as a duplicate; with key column 0 named ID and values
            // (5,'x'), the line deletes where ID=5, names quoted by HsqldbQuotedName.
            if (!shape.key.empty()) {
                std::string where;
                for (const std::size_t c : shape.key)
                    where += (where.empty() ? "" : " AND ") + HsqldbQuotedName(shape.columns[c]) + "=" + (*values)[c];
                keep("DELETE FROM " + HsqldbQuotedName(*table) + " WHERE " + where);
            }
            keep(line);
            ++replay.kept;
        } else if (const auto deleted = TableAfter(line, "DELETE FROM ", end)) {
            if (tables.count(*deleted) == 0) {
                ++replay.dropped;
                continue;
            }
            keep(line);
            ++replay.kept;
        } else if (const auto dropped = TableAfter(line, "DROP TABLE ", end)) {
            // Dropping a known table also removes it from the map, so later INSERTs into it are
            // dropped.
            if (tables.erase(*dropped) == 0) {
                ++replay.dropped;
                continue;
            }
            keep(line);
            ++replay.kept;
        } else {
            ++replay.dropped; // a statement whose effect on the new script is not known
        }
        // Flushing about every megabyte keeps memory bounded for a long log.
        if (text.size() >= (1u << 20)) {
            if (!out.Write(text.data(), text.size()))
                return fail(platform::SystemErrorText(out.Error()));
            text.clear();
        }
    }
    // A last line without its end is a statement cut short and is counted as dropped.
    if (result == LineFileReader::Result::LastPart)
        ++replay.dropped; // a statement cut short
    if (result == LineFileReader::Result::Failed || result == LineFileReader::Result::TooLong)
        return fail(result == LineFileReader::Result::TooLong ? "a line of it is too long"
                                                              : platform::SystemErrorText(errno));
    // Session lines add nothing to kept, so a log holding only them is removed too, leaving HSQLDB
    // nothing to replay.
    if (replay.kept == 0) {
        if (::unlink(logPath.c_str()) != 0)
            return fail(platform::SystemErrorText(errno));
        return replay;
    }
    if (!out.Write(text.data(), text.size()) || !out.Commit())
        return fail(platform::SystemErrorText(out.Error()));
    return replay;
}

} // namespace tavrin
