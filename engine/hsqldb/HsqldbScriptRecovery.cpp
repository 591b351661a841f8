/*
 * Rebuilds or extends an embedded HSQLDB 1.8 script from rows carved out of database/data and,
 * when data is not whole, out of database/backup inflated into a temporary file. Carvings gathers
 * the carvings in that order, data first, and HsqldbScriptRebuild merges them in that order.
 * RecoverHsqldbScript writes a whole new script. RecoverHsqldbRows copies the surviving script
 * with its CACHED tables made MEMORY tables and adds the carved rows. Both then remove the data
 * and backup files, let ReplayLog fit database/log and set modified in properties, and report one
 * DatabaseRepair whose detail is the log line.
 */
#include "engine/hsqldb/HsqldbScriptRecovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "engine/hsqldb/HsqldbMemberNames.h"
#include "engine/hsqldb/HsqldbLogReplay.h"
#include "engine/hsqldb/HsqldbPackageNames.h"
#include "engine/hsqldb/HsqldbRowCarver.h"
#include "engine/hsqldb/HsqldbScriptRebuild.h"
#include "engine/hsqldb/HsqldbScriptTables.h"
#include "engine/hsqldb/HsqldbScriptText.h"
#include "engine/common/LineFileReader.h"
#include "engine/common/TextUtil.h"
#include "platform/AtomicFileWriter.h"
#include "platform/FileIo.h"
#include "platform/SystemError.h"
#include "platform/WorkFileName.h"
#include "zip/MemberSource.h"

namespace tavrin {
namespace {

// The backup is inflated up to this size at most: no data file of HSQLDB 1.8 is
// larger (its offsets are 31-bit).
constexpr std::uint64_t kLargestInflatedBackup = std::uint64_t{1} << 31;

// The name comes from platform::WorkFileName(what) inside the package's database folder; `base`
// already ends in '/'.
std::string TemporaryName(const std::string& base, const char* what)
{
    return base + "database/" + platform::WorkFileName(what);
}

// A regular file opened for reading, with its size.
struct OpenFile {
    platform::FileDescriptor file;
    std::uint64_t size = 0;
    // O_NOFOLLOW refuses a symbolic link, and fstat runs on the opened descriptor, so the
    // regular-file test and the size belong to the very file that is read.
    bool Open(const std::string& path)
    {
        file = platform::FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        struct stat info {};
        if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        size = static_cast<std::uint64_t>(info.st_size);
        return true;
    }
};

// Inflates the zlib stream of `from` into a new file `to`, as far as it inflates.
// False when nothing could be written; `whole` says whether the stream ended cleanly.
bool InflateBackup(const std::string& from, const std::string& to, bool& whole, std::string& error)
{
    // Set false first so every early return reports an unfinished stream.
    whole = false;
    OpenFile in;
    if (!in.Open(from)) {
        error = platform::SystemErrorText(errno);
        return false;
    }
    // O_EXCL fails rather than write into a file already at that name; mode 0600 leaves the
    // inflated rows readable by the owner only.
    platform::FileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!out.IsOpen()) {
        error = platform::SystemErrorText(errno);
        return false;
    }
    zip::MemberWindow window(in.file.Get(), 0, in.size);
    zip::FileSink sink(out.Get());
    // Output stops at kLargestInflatedBackup bytes; a stream that breaks off earlier still leaves
    // what inflated in `to`, and the caller then carves it as damaged.
    const zip::DecodeResult inflated =
        zip::DecodeMember(window, zip::MemberCoding::Zlib, {kLargestInflatedBackup, std::nullopt}, sink);
    // Only this stop and a sink failure give false; any other stop, a corrupt or cut stream
    // included, returns true with whatever was written.
    if (inflated.stop == zip::DecodeStop::NoMemory) {
        error = "the inflater could not start";
        return false;
    }
    bool ok = true;
    if (inflated.stop == zip::DecodeStop::SinkFailed) {
        error = platform::SystemErrorText(inflated.systemError);
        ok = false;
    }
    whole = inflated.streamEnded;
    // A close error replaces the message only when nothing failed before, so the first error is
    // the one reported.
    if (const int closeError = out.Close(); closeError != 0 && ok) {
        error = platform::SystemErrorText(closeError);
        ok = false;
    }
    return ok;
}

// Writes the new script atomically (platform::AtomicFileWriter), with its error as text.
class ScriptFile {
public:
    explicit ScriptFile(std::string path) : file_(std::move(path), 0644) {}
    bool Open() { return file_.Open(); }
    bool Write(const std::string& text) { return file_.Write(text.data(), text.size()); }
    bool Commit() { return file_.Commit(); }
    // Empty when the writer holds no error code; callers then put their own wording in its place.
    std::string Error() const { return file_.Error() ? platform::SystemErrorText(file_.Error()) : std::string(); }

private:
    platform::AtomicFileWriter file_;
};

// Sets the modified entry of a properties file: every line starting with "modified" and holding
// '=' or ':' is dropped, the first one replaced by "modified=<value>", and the entry is appended
// when none was found. Example: "version=1.8.0\nmodified=yes\n" with "no" becomes
// "version=1.8.0\nmodified=no\n". When ReadWholeFile, limited to 64 KiB, does not report Read,
// false is returned and nothing is written.
bool SetModified(const std::string& path, const std::string& value)
{
    std::string text;
    if (platform::ReadWholeFile(path, text, 1u << 16) != platform::FileReadResult::Read)
        return false;
    std::string result;
    std::size_t start = 0;
    bool set = false;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        // A matched line is replaced whole, a trailing "\r" of a CRLF file included.
        if (line.rfind("modified", 0) == 0 && line.find_first_of("=:") != std::string::npos) {
            if (!set)
                result += "modified=" + value + "\n";
            set = true;
        } else {
            // Every kept line goes back ending in "\n", so a file whose last line has no line end
            // differs from `result` and is rewritten.
            result += line + "\n";
        }
        start = end + 1;
    }
    if (!set)
        result += "modified=" + value + "\n";
    // Nothing would change, so the file is not rewritten at all.
    if (result == text)
        return true;
    ScriptFile file(path);
    return file.Open() && file.Write(result) && file.Commit();
}

// The carvings of data and (when data is not whole) of the backup, inflated into a
// temporary file removed with this.
class Carvings {
public:
    // The temporary backup is removed whatever happened, also when inflating it failed after the
    // file was created.
    ~Carvings()
    {
        if (!temporaryBackup_.empty())
            ::unlink(temporaryBackup_.c_str());
    }

    // Data is carved first and the backup second, and sources_ keeps that order for
    // HsqldbScriptRebuild. The backup is inflated only when data is not whole, and its carving
    // counts as damaged when its stream did not end or it was not written whole.
    void Gather(const HsqldbScriptRecoveryInput& input)
    {
        if (input.dataPresent)
            Carve(kHsqldbData, input.base + kHsqldbData, !input.dataWhole);
        if (input.backupPresent && !input.dataWhole) {
            temporaryBackup_ = TemporaryName(input.base, "backup");
            bool whole = false;
            std::string error;
            if (InflateBackup(input.base + kHsqldbBackup, temporaryBackup_, whole, error))
                Carve(kHsqldbBackup, temporaryBackup_, !whole || !input.backupWhole);
            else
                Problem(std::string(kHsqldbBackup) + " could not be inflated (" + error + ")");
        }
        // Only sources that gave at least one table are handed on; each HsqldbCarvedSource points
        // into a Source that sources_ holds by unique_ptr, so the pointers stay valid as long as
        // this object lives.
        for (const auto& source : sources_) {
            if (source->carving.tables.empty())
                continue;
            carved_.push_back(HsqldbCarvedSource{source->carver.get(), &source->carving});
            from_ += (from_.empty() ? "" : " and ") + source->label;
            unreadable_ += source->carving.unreadable;
        }
        // Rows of trees past kMostTables are counted for every kept source, those whose carving
        // yielded no table included.
        for (const auto& source : sources_) {
            if (source->carving.tablesLeftOut == 0)
                continue;
            leftOut_ += source->carving.rowsLeftOut;
            Problem(std::to_string(source->carving.rowsLeftOut) + " rows of " +
                    std::to_string(source->carving.tablesLeftOut) + " more trees of rows in " + source->label +
                    " are left out: no more than " + std::to_string(HsqldbRowCarver::kMostTables) +
                    " tables are carved from one file");
        }
    }

    const std::vector<HsqldbCarvedSource>& Carved() const { return carved_; }
    const std::string& From() const { return from_; }
    const std::string& Problems() const { return problems_; }
    std::uint64_t Unreadable() const { return unreadable_; }
    // Rows of the tables past HsqldbRowCarver::kMostTables.
    std::uint64_t LeftOut() const { return leftOut_; }
    // Sums the records of every kept source, those with no table included, so a file that held
    // records but no readable row is told apart from one with nothing in it.
    std::uint64_t Records() const
    {
        std::uint64_t records = 0;
        for (const auto& source : sources_)
            records += source->carving.records;
        return records;
    }

private:
    // file is declared before carver, so the carver, built on file's descriptor, is destroyed
    // before the descriptor.
    struct Source {
        std::string label;
        OpenFile file;
        std::unique_ptr<HsqldbRowCarver> carver;
        HsqldbCarving carving;
    };

    void Problem(const std::string& problem) { problems_ += (problems_.empty() ? "" : "; ") + problem; }

    // TooLarge and Unreadable carvings are not kept; NotData is kept like Carved, so its records
    // still count in Records.
    void Carve(const std::string& label, const std::string& path, bool damaged)
    {
        auto source = std::make_unique<Source>();
        source->label = label;
        if (!source->file.Open(path)) {
            Problem(label + " could not be read (" + platform::SystemErrorText(errno) + ")");
            return;
        }
        source->carver = std::make_unique<HsqldbRowCarver>(source->file.file.Get(), source->file.size);
        source->carving = source->carver->Carve(damaged);
        switch (source->carving.result) {
        case HsqldbCarving::Result::TooLarge:
            Problem(label + " holds more than " + std::to_string(HsqldbRowCarver::kMostRows) +
                    " records, beyond what can be carved in memory");
            return;
        case HsqldbCarving::Result::Unreadable:
            Problem(label + " could not be read (" + source->carving.error + ")");
            return;
        case HsqldbCarving::Result::NotData:
        case HsqldbCarving::Result::Carved: break;
        }
        sources_.push_back(std::move(source));
    }

    std::vector<std::unique_ptr<Source>> sources_;
    std::vector<HsqldbCarvedSource> carved_;
    std::string temporaryBackup_;
    std::string from_;
    std::string problems_;
    std::uint64_t unreadable_ = 0;
    std::uint64_t leftOut_ = 0;
};

// A log line names this many tables of a list at most, then says how many more there
// are: it is one line for a person to read, whatever the file made of it.
constexpr std::size_t kMostListed = 10;

// Items joined by `separator`, the first kMostListed of them, then "and N more".
class ShortList {
public:
    explicit ShortList(const char* separator) : separator_(separator) {}
    void Add(const std::string& item)
    {
        // count_ grows on every Add, listed or not. Example: twelve items with ", " give the first
        // ten, then ", and 2 more".
        if (count_++ < kMostListed)
            text_ += (text_.empty() ? "" : separator_) + item;
    }
    bool Empty() const { return count_ == 0; }
    std::string Text() const
    {
        if (count_ <= kMostListed)
            return text_;
        return text_ + separator_ + "and " + std::to_string(count_ - kMostListed) + " more";
    }

private:
    std::string separator_;
    std::string text_;
    std::size_t count_ = 0;
};

// Names from the package are shown as PrintableName shows them: a line end or an
// escape sequence in a name must not reach the log as it is.
std::string TableCounts(const HsqldbRebuiltScript& rebuilt)
{
    ShortList tables(", ");
    for (const HsqldbRebuiltTable& table : rebuilt.tables)
        tables.Add(PrintableName(table.name) + " (" + std::to_string(table.rows) + " rows)");
    return tables.Text();
}

// A name matched from the package counts as guessed too, and so does any package name left
// untried.
bool AnyGuessed(const HsqldbRebuiltScript& rebuilt)
{
    if (rebuilt.namesLeftOut > 0)
        return true;
    for (const HsqldbRebuiltTable& table : rebuilt.tables)
        if (table.nameGuessed || table.columnNamesGuessed || !table.nameSource.empty())
            return true;
    return false;
}

// Which names are made up, which were matched to names found elsewhere in the package
// and where, so the log says how far each one can be trusted.
std::string GuessedNames(const HsqldbRebuiltScript& rebuilt)
{
    // A table whose own name is made up goes only into madeUp, since its columns are made up with
    // it; any other table can appear in both matched and columns.
    ShortList madeUp(", "), matched("; "), columns(", ");
    for (const HsqldbRebuiltTable& table : rebuilt.tables) {
        const std::string name = PrintableName(table.name);
        if (table.nameGuessed) {
            madeUp.Add(name);
            continue;
        }
        if (!table.nameSource.empty())
            matched.Add(name + " from " + PrintableName(table.nameSource));
        if (table.columnNamesGuessed)
            columns.Add(name);
    }
    // Each clause begins with "; " so the text is appended to a detail; the closing clause on the
    // column types is always there.
    std::string text;
    if (!madeUp.Empty())
        text += "; the names of " + madeUp.Text() + " and of their columns are made up (TABLE1, COL1...)";
    if (!matched.Empty())
        text += "; names taken from the package for the one carved table they fit: " + matched.Text();
    if (!columns.Empty())
        text += "; the column names of " + columns.Text() + " are guessed (COL1... or in the order a query lists them)";
    if (rebuilt.namesLeftOut > 0)
        text += "; " + std::to_string(rebuilt.namesLeftOut) +
                " more names found in the package were not tried: no more than " +
                std::to_string(HsqldbScriptRebuild::kMostNames) + " are";
    return text + "; the column types are chosen from the values";
}

// The rows are in the script now: HSQLDB must not use the old files for them, nor
// look for a backup.
void RetireDataFiles(const std::string& base)
{
    ::unlink((base + kHsqldbData).c_str());
    ::unlink((base + kHsqldbBackup).c_str());
    // Failures to unlink or to rewrite properties are ignored; modified=no is written only into a
    // properties file that exists.
    if (::access((base + kHsqldbProperties).c_str(), F_OK) == 0)
        SetModified(base + kHsqldbProperties, "no");
}

// The changes of database/log made to fit the new script, and HSQLDB asked to replay
// them (modified=yes: with no backup and only MEMORY tables it then loads the script
// and runs the log). The text for the log line, and whether statements were lost.
std::string ReplayLog(const std::string& base, bool& lost)
{
    const HsqldbLogReplay replay = PrepareHsqldbLogReplay(base);
    // No log, nothing to say: the empty text adds nothing to the detail.
    if (!replay.present)
        return {};
    if (!replay.ok) {
        // lost is only ever set to true here, never cleared, so the caller must start it false.
        lost = true;
        return "; database/log could not be made to fit the new script (" + replay.error +
               ") and its changes are not replayed";
    }
    lost = lost || replay.dropped > 0;
    const std::string dropped = std::to_string(replay.dropped) + " statements of database/log that name tables the "
                                "new script does not have, or that did not read, are dropped";
    // With no statement left to replay, properties is not touched and stays as RetireDataFiles
    // left it.
    if (replay.kept == 0)
        return "; " + dropped;
    const std::string path = base + kHsqldbProperties;
    bool asked = false;
    // Without properties a minimal one is created with version=1.8.0, so HSQLDB still reads
    // modified=yes.
    if (::access(path.c_str(), F_OK) == 0) {
        asked = SetModified(path, "yes");
    } else {
        ScriptFile properties(path);
        asked = properties.Open() && properties.Write("version=1.8.0\nmodified=yes\n") && properties.Commit();
    }
    if (!asked) {
        lost = true;
        return "; " + std::string(kHsqldbProperties) + " could not say modified=yes, so the changes held in database/log "
               "are not replayed";
    }
    std::string text = "; " + std::to_string(replay.kept) +
                       " statements of database/log (the changes made after the last save) are kept for HSQLDB to "
                       "replay when the database opens (modified=yes)";
    if (replay.dropped > 0)
        text += ", " + dropped;
    return text;
}

} // namespace

std::vector<DatabaseRepair> RecoverHsqldbScript(const HsqldbScriptRecoveryInput& input)
{
    std::vector<DatabaseRepair> done;
    Carvings carvings;
    carvings.Gather(input);
    const std::string& problems = carvings.Problems();
    auto failed = [&](const std::string& detail) {
        done.push_back(DatabaseRepair{DatabaseRepairAction::ScriptNotRebuilt, kHsqldbScript, detail, true});
        return done;
    };
    // Without a single record there is nothing to say beyond what extraction said.
    if (carvings.Carved().empty() && problems.empty() && carvings.Records() == 0)
        return done;
    // Records were found or a problem was met, but no table came of them; the detail names data
    // when it was present, else the backup.
    if (carvings.Carved().empty())
        return failed(std::string(kHsqldbScript) + " was not recovered and no row of a table could be carved from " +
                      (input.dataPresent ? kHsqldbData : kHsqldbBackup) + (problems.empty() ? "" : " (" + problems + ")") +
                      ": LibreOffice opens the database without its tables");

    // Both writers append to this one script, and Write with no known definitions writes them
    // itself; when any step fails, Commit is never reached and the new script is not put in place.
    ScriptFile script(input.base + kHsqldbScript);
    HsqldbRebuiltScript rebuilt;
    if (!script.Open() ||
        !HsqldbScriptRebuild::Write(
            carvings.Carved(), GatherHsqldbNames(input.base), nullptr, [&](const std::string& text) { return script.Write(text); },
            [&](const std::string& text) { return script.Write(text); }, rebuilt) ||
        !script.Commit())
        return failed(std::string(kHsqldbScript) + " was not recovered and a new one could not be written (" +
                      (script.Error().empty() ? std::string("a record could not be read") : script.Error()) + ")");
    // Runs only after Commit succeeded, so the data and backup files are never removed before the
    // script holding their rows is in place.
    RetireDataFiles(input.base);

    const bool guessed = AnyGuessed(rebuilt);
    DatabaseRepair repair;
    repair.action = DatabaseRepairAction::ScriptRebuilt;
    repair.member = kHsqldbScript;
    repair.detail = std::string(kHsqldbScript) + " was not recovered: a new one is written with " +
                        std::to_string(rebuilt.rows) + " rows carved from " + carvings.From() + " in " +
                        std::to_string(rebuilt.tables.size()) + " tables: " + TableCounts(rebuilt);
    if (guessed)
        repair.detail += GuessedNames(rebuilt);
    // Rows Rebuild dropped and records the carver could not read are reported as one count; rows
    // past kMostTables are already told among the problems and only join rowsDropped.
    const std::uint64_t dropped = rebuilt.dropped + carvings.Unreadable();
    if (dropped > 0)
        repair.detail += "; " + std::to_string(dropped) + " records that did not read as rows are left out";
    if (!problems.empty())
        repair.detail += " (" + problems + ")";
    // ReplayLog runs after RetireDataFiles: when the log is to be replayed, its modified=yes must
    // overwrite the modified=no written there.
    bool logLost = false;
    repair.detail += ReplayLog(input.base, logLost);
    // Rows may be lost when a name is guessed, anything was dropped, data was not whole, a file
    // met a problem or the log could not be replayed in full.
    repair.rowsMayBeLost = guessed || dropped > 0 || !input.dataWhole || !problems.empty() || logLost;
    repair.rowsCarved = rebuilt.rows;
    repair.rowsDropped = dropped + carvings.LeftOut();
    repair.namesGuessed = guessed;
    done.push_back(repair);
    return done;
}

std::vector<DatabaseRepair> RecoverHsqldbRows(const HsqldbScriptRecoveryInput& input, const std::string& condition)
{
    std::vector<DatabaseRepair> done;
    const std::string path = input.base + kHsqldbScript;

    // The definitions of the CACHED tables: only theirs were in the data file.
    std::vector<HsqldbScriptTable> cached;
    {
        // First pass: only the CACHED definitions are kept; reading stops at the first result that
        // is not a whole line.
        LineFileReader reader(path);
        if (!reader.IsOpen())
            return done;
        std::string line;
        for (;;) {
            const LineFileReader::Result result = reader.Next(line);
            if (result != LineFileReader::Result::Line)
                break;
            if (auto table = ParseHsqldbTable(HsqldbStatementOf(line)); table && table->cached)
                cached.push_back(std::move(*table));
        }
    }
    // With no CACHED table in the script, nothing is changed and data is left to be mended as
    // before.
    if (cached.empty())
        return done;

    Carvings carvings;
    carvings.Gather(input);
    if (carvings.Carved().empty())
        return done;

    // The script again, its CACHED tables made MEMORY tables without index roots and a
    // statement cut short at its end dropped: first its definitions, then those of
    // the tables only carving found and the user lines when they were lost (HSQLDB
    // takes no definition after the first INSERT), then its own rows and the carved ones.
    ScriptFile script(path);
    if (!script.Open())
        return done;
    std::string text;
    // Lines are buffered and written in pieces of about 1 MiB; flush(true) writes whatever is
    // buffered, even nothing, and empties the buffer.
    auto flush = [&](bool always) {
        if (!always && text.size() < (1u << 20))
            return true;
        const bool ok = script.Write(text);
        text.clear();
        return ok;
    };
    // Copies either the script's non-INSERT lines (rows false) or its INSERT lines (rows true)
    // into the buffer, each with the line end it had. CACHED definitions become MEMORY ones, and
    // SET TABLE ... INDEX lines of CACHED tables are dropped, since their index roots point into
    // the data file.
    auto copyLines = [&](bool rows) {
        LineFileReader reader(path);
        if (!reader.IsOpen())
            return false;
        std::string line;
        LineFileReader::Result result;
        while ((result = reader.Next(line)) == LineFileReader::Result::Line) {
            const std::string newline = reader.SawCrLf() ? "\r\n" : "\n";
            const bool isRow = line.rfind("INSERT INTO ", 0) == 0;
            if (isRow != rows)
                continue;
            const std::string statement = HsqldbStatementOf(line);
            if (const auto table = ParseHsqldbTable(statement); table && table->cached) {
                text += table->MemoryLine() + newline;
            } else if (const auto indexed = HsqldbIndexLineTable(statement)) {
                bool isCached = false;
                for (const HsqldbScriptTable& definition : cached)
                    isCached = isCached || definition.name == *indexed;
                if (!isCached)
                    text += line + newline;
            } else {
                text += line + newline;
            }
            if (!flush(false))
                return false;
        }
        // A last part without its line end is never copied, yet it still counts as a finished
        // read; any other result fails the copy.
        return result == LineFileReader::Result::End || result == LineFileReader::Result::LastPart;
    };
    bool hasUser = false, hasGrant = false;
    {
        LineFileReader reader(path);
        if (!reader.IsOpen())
            return done;
        std::string line;
        while (reader.Next(line) == LineFileReader::Result::Line) {
            // The lines are matched exactly as written here; any other spelling counts as missing,
            // so the line is written.
            hasUser = hasUser || line == "CREATE USER SA PASSWORD \"\"";
            hasGrant = hasGrant || line == "GRANT DBA TO SA";
        }
    }
    bool rowsStarted = false;
    // Runs once, before the first carved row: adds the user lines the script lacked, then the
    // script's own INSERTs, so every definition precedes every row.
    auto startRows = [&] {
        if (rowsStarted)
            return true;
        rowsStarted = true;
        if (!hasUser)
            text += "CREATE USER SA PASSWORD \"\"\n";
        if (!hasGrant)
            text += "GRANT DBA TO SA\n";
        return copyLines(true);
    };
    HsqldbRebuiltScript rebuilt;
    // Order: the script's definitions are buffered and flushed, Rebuild's definitions go straight
    // to the file, and the first carved part triggers startRows and a flush so the user lines and
    // the old rows go before it. The later startRows covers a run in which no carved part was
    // written. With no carved row the script is not committed and nothing changes.
    if (!copyLines(false) || !flush(true) ||
        !HsqldbScriptRebuild::Write(
            carvings.Carved(), GatherHsqldbNames(input.base), &cached, [&](const std::string& part) { return script.Write(part); },
            [&](const std::string& part) { return startRows() && flush(true) && script.Write(part); }, rebuilt) ||
        !startRows() || !flush(true) || rebuilt.rows == 0 || !script.Commit())
        return done;
    RetireDataFiles(input.base);

    const std::uint64_t dropped = rebuilt.dropped + carvings.Unreadable();
    const bool guessed = AnyGuessed(rebuilt);
    DatabaseRepair repair;
    repair.namesGuessed = guessed;
    repair.action = DatabaseRepairAction::RowsCarved;
    repair.member = kHsqldbScript;
    repair.detail = std::string(kHsqldbData) + " " + condition + ": " + std::to_string(rebuilt.rows) +
                        " rows carved from " + carvings.From() + " are written into " + kHsqldbScript +
                        " with its tables made MEMORY tables: " + TableCounts(rebuilt);
    if (guessed)
        repair.detail += GuessedNames(rebuilt);
    if (dropped > 0)
        repair.detail += "; " + std::to_string(dropped) + " records that did not read as rows are left out";
    if (!carvings.Problems().empty())
        repair.detail += " (" + carvings.Problems() + ")";
    bool logLost = false;
    repair.detail += ReplayLog(input.base, logLost);
    repair.rowsMayBeLost = true;
    repair.rowsCarved = rebuilt.rows;
    repair.rowsDropped = dropped + carvings.LeftOut();
    done.push_back(repair);
    return done;
}

} // namespace tavrin
