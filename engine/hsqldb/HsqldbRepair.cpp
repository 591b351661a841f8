/*
 * Repairs the members of an embedded HSQLDB database in an unpacked package folder, judging each
 * from the state DatabaseMemberState derives from the recovery reports (Missing, Truncated,
 * Damaged or Whole). Repair::Run fixes the order of steps: a damaged script is checked first and
 * its unrunnable lines dropped; when the script is missing or defines no table, the script is
 * rebuilt from data or backup; then the properties file's modified flag is set so that HSQLDB
 * either rebuilds data from a whole backup or leaves data alone; then damaged data is carved or
 * mended; and last the script gets the user lines LibreOffice needs. Each step appends a
 * DatabaseRepair to done_, and that list is what RepairHsqldb returns. Every rewritten file is
 * replaced through an atomic writer.
 */
#include "engine/hsqldb/HsqldbRepair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>

#include "engine/hsqldb/HsqldbMemberNames.h"
#include "engine/package/DatabaseMemberState.h"
#include "engine/hsqldb/HsqldbDataFile.h"
#include "engine/hsqldb/HsqldbScriptCheck.h"
#include "engine/hsqldb/HsqldbScriptRecovery.h"
#include "engine/common/LineFileReader.h"
#include "platform/AtomicFileWriter.h"
#include "platform/FileIo.h"
#include "platform/PathJoin.h"
#include "platform/SystemError.h"

namespace tavrin {
namespace {


// The statements that give LibreOffice its user: without the first the connection
// fails ("User not found: SA"), without the second it connects but sees no table.
constexpr const char* kCreateUser = "CREATE USER SA PASSWORD \"\"";
// Both statements are matched against a whole trimmed script line, so a line that spells them with
// other spacing or case counts as absent, and the statement is added again.
constexpr const char* kGrantDba = "GRANT DBA TO SA";

// Data mended in memory (when its rows could not be carved) is read whole, with one bit
// per 8 bytes beside it: a larger file is left as it is, to keep the repair's memory
// bounded whatever a member inflates to.
constexpr std::size_t kLargestMendedData = std::size_t{64} << 20;
// ReadWhole puts this exact text in `error`, and MendData compares `error` with it to tell a file
// over the limit from a failed read.
constexpr const char* kTooLarge = "it is too large";

// A properties file is a few hundred bytes; anything much larger is not one.
constexpr std::size_t kLargestProperties = 1u << 16;

// Maps the three read results to true or false; on Failed the message is the last system error,
// taken straight after the read so nothing can overwrite it in between.
template <typename Bytes>
bool ReadWhole(const std::string& path, Bytes& bytes, std::size_t limit, std::string& error)
{
    switch (platform::ReadWholeFile(path, bytes, limit)) {
    case platform::FileReadResult::Read: return true;
    case platform::FileReadResult::TooLarge: error = kTooLarge; return false;
    case platform::FileReadResult::Failed: break;
    }
    error = platform::LastSystemErrorText();
    return false;
}

// Replaces `path` with `bytes` atomically: a failure leaves the old file as it was and
// never a half-written one.
bool ReplaceFile(const std::string& path, const void* bytes, std::size_t size, std::string& error)
{
    platform::AtomicFileWriter file(path, 0644);
    if (file.Write(bytes, size) && file.Commit())
        return true;
    error = platform::SystemErrorText(file.Error());
    return false;
}

bool ReplaceFile(const std::string& path, const std::string& text, std::string& error)
{
    return ReplaceFile(path, text.data(), text.size(), error);
}

// Strips spaces, tabs, form feeds and carriage returns from both ends but not newlines; for
// example "  modified=yes \r" becomes "modified=yes", and an all-blank line becomes empty.
std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\f\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\f\r") - first + 1);
}

// The properties text as lines, with the key and value of each non-comment line as
// java.util.Properties reads them in the simple form HSQLDB writes (key=value).
struct PropertiesText {
    std::string text;

    // Scans every line, skips comment lines starting with '#' or '!', splits at the first '=' or
    // ':', and compares the trimmed key; "modified = yes\r" gives "yes". No matching line gives
    // nullopt, while "modified=" gives an empty string.
    std::optional<std::string> Value(const std::string& key) const
    {
        std::optional<std::string> value;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = Trimmed(text.substr(start, end - start));
            const auto separator = line.find_first_of("=:");
            if (!line.empty() && line[0] != '#' && line[0] != '!' && separator != std::string::npos &&
                Trimmed(line.substr(0, separator)) == key)
                value = Trimmed(line.substr(separator + 1)); // the last one counts
            start = end + 1;
        }
        return value;
    }

    // Every line of `key` replaced by key=value, or one appended when there was none.
    void Set(const std::string& key, const std::string& value)
    {
        // The first matching line becomes key=value and later duplicates are dropped; every other
        // line is copied untrimmed, so any '\r' in it is kept. "version=1.8.0\nmodified=no\n" with
        // Set("modified", "yes") becomes "version=1.8.0\nmodified=yes\n".
        std::string result;
        bool set = false;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            const bool lastLine = end == std::string::npos;
            if (lastLine)
                end = text.size();
            const std::string raw = text.substr(start, end - start);
            const std::string line = Trimmed(raw);
            const auto separator = line.find_first_of("=:");
            if (!line.empty() && line[0] != '#' && line[0] != '!' && separator != std::string::npos &&
                Trimmed(line.substr(0, separator)) == key) {
                if (!set)
                    result += key + "=" + value + "\n";
                set = true;
            } else if (!lastLine || !raw.empty()) {
                result += raw + "\n";
            }
            start = end + 1;
        }
        if (!set)
            result += key + "=" + value + "\n";
        text = result;
    }
};

// Holds the folder, each member's state, and the repairs done; it is used once, through Run.
class Repair {
public:
    // Only script, properties, data and backup get a state; database/log is only probed for
    // existence later. The trailing slash lets each path be built as base_ plus a member name.
    explicit Repair(const std::string& folder, const std::vector<MemberReport>& reports)
        : base_(platform::WithTrailingSlash(folder))
    {
        for (const char* name : {kHsqldbScript, kHsqldbProperties, kHsqldbData, kHsqldbBackup})
            states_[name] = DatabaseMemberState(base_, name, reports);
    }

    std::vector<DatabaseRepair> Run()
    {
        // When all four members are Missing there is no database to repair, and the empty list is
        // returned.
        bool any = false;
        for (const auto& [name, state] : states_)
            any = any || state != MemberState::Missing;
        if (!any)
            return done_;

        const bool scriptHit = states_[kHsqldbScript] == MemberState::Truncated || states_[kHsqldbScript] == MemberState::Damaged;
        bool rowsUnreachable = false;
        bool noTable = false;
        // CheckScript runs only for a Truncated or Damaged script; for any other state noTable and
        // rowsUnreachable stay false.
        if (scriptHit)
            rowsUnreachable = CheckScript(noTable);
        // A rebuilt script can only come from the rows in data or backup, so this path needs at
        // least one of them present.
        if ((states_[kHsqldbScript] == MemberState::Missing || noTable) &&
            (states_[kHsqldbData] != MemberState::Missing || states_[kHsqldbBackup] != MemberState::Missing)) {
            // The tables were defined in the script: only their rows can come back.
            HsqldbScriptRecoveryInput input;
            input.base = base_;
            input.dataPresent = states_[kHsqldbData] != MemberState::Missing;
            input.dataWhole = states_[kHsqldbData] == MemberState::Whole;
            input.backupPresent = states_[kHsqldbBackup] != MemberState::Missing;
            input.backupWhole = states_[kHsqldbBackup] == MemberState::Whole;
            const auto rebuilt = RecoverHsqldbScript(input);
            done_.insert(done_.end(), rebuilt.begin(), rebuilt.end());
            // A missing script always ends Run here. A damaged script that defined no table also
            // ends here, unless the rebuild reported something other than ScriptRebuilt first; in
            // that case the remaining steps still run on the checked script.
            if (!noTable || rebuilt.empty() || rebuilt.front().action == DatabaseRepairAction::ScriptRebuilt)
                return done_;
        }

        const MemberState data = states_[kHsqldbData];
        const bool backupWhole = states_[kHsqldbBackup] == MemberState::Whole;
        // For example, data Truncated with backup Whole sets restore, and data is not touched: the
        // properties ask HSQLDB to rebuild it. Data Whole never restores.
        const bool restore = data != MemberState::Whole && backupWhole;
        // Runs before the data steps, because its restore-or-clear decision depends only on the
        // states, and carving or mending never rewrites properties.
        CompleteProperties(restore);
        // Carving is tried first; MendData runs only when carving reported nothing. Whole data is
        // carved only when the script lost the lines that root a CACHED table's rows.
        if (!restore && (data == MemberState::Truncated || data == MemberState::Damaged) && !CarveRows(data))
            MendData(data);
        else if (!restore && data == MemberState::Whole && rowsUnreachable)
            CarveRows(data);
        // Runs last, so it sees the script as CheckScript left it.
        if (scriptHit)
            CompleteScript();
        return done_;
    }

private:
    void Add(DatabaseRepairAction action, const std::string& member, const std::string& detail, bool rowsMayBeLost)
    {
        done_.push_back(DatabaseRepair{action, member, detail, rowsMayBeLost});
    }

    // Marks rows as possibly lost because the member stays as it was; for example
    // "database/properties a changed could not be written (...)".
    void Failed(const std::string& member, const std::string& what, const std::string& error)
    {
        Add(DatabaseRepairAction::Failed, member, member + " " + what + " could not be written (" + error + ")", true);
    }

    static const char* DataCondition(MemberState data)
    {
        switch (data) {
        case MemberState::Missing: return "was not recovered";
        case MemberState::Truncated: return "was recovered only in part";
        case MemberState::Damaged: return "does not match its CRC-32";
        case MemberState::Whole: break;
        }
        return "is whole";
    }

    // Either asks for a restore with modified=yes or clears a modified=yes that would restore a
    // backup that is absent or not whole; in every other case the file is left alone.
    void CompleteProperties(bool restore)
    {
        const MemberState data = states_[kHsqldbData];
        const std::string path = base_ + kHsqldbProperties;
        if (states_[kHsqldbProperties] == MemberState::Missing) {
            // HSQLDB opens a database without properties, with every row, so a new one is
            // written only to ask for the restore. Without a script nothing connects at all.
            if (!restore || states_[kHsqldbScript] == MemberState::Missing)
                return;
            PropertiesText fresh;
            fresh.text = "version=1.8.0\nmodified=yes\n";
            std::string error;
            if (!ReplaceFile(path, fresh.text, error)) {
                Failed(kHsqldbProperties, "a new", error);
                return;
            }
            Add(DatabaseRepairAction::PropertiesWritten, kHsqldbProperties, std::string(kHsqldbProperties) + " was not recovered, a new one is written",
                false);
            Add(DatabaseRepairAction::RestoreFromBackup, kHsqldbData,
                std::string(kHsqldbData) + " " + DataCondition(data) + ", HSQLDB rebuilds it from " + kHsqldbBackup + " (modified=yes)",
                false);
            return;
        }

        PropertiesText properties;
        std::string error;
        // The read is capped at 64 KiB, and a larger file is reported as Failed with "it is too
        // large".
        if (!ReadWhole(path, properties.text, kLargestProperties, error)) {
            Failed(kHsqldbProperties, "a changed", error);
            return;
        }
        const std::optional<std::string> modified = properties.Value("modified");
        std::string wanted;
        DatabaseRepairAction action = DatabaseRepairAction::RestoreFromBackup;
        std::string detail;
        bool rowsMayBeLost = false;
        if (restore) {
            // When the flag already says yes, only the restore is reported and nothing is written.
            if (modified == std::optional<std::string>("yes")) {
                Add(DatabaseRepairAction::RestoreFromBackup, kHsqldbData,
                    std::string(kHsqldbData) + " " + DataCondition(data) + ", HSQLDB rebuilds it from " + kHsqldbBackup + " (" +
                        kHsqldbProperties + " already says modified=yes)",
                    false);
                return;
            }
            wanted = "yes";
            action = DatabaseRepairAction::RestoreFromBackup;
            detail = std::string(kHsqldbData) + " " + DataCondition(data) + ", HSQLDB rebuilds it from " + kHsqldbBackup +
                     " (modified=yes)";
        } else if (modified == std::optional<std::string>("yes") && states_[kHsqldbBackup] != MemberState::Whole &&
                   data != MemberState::Missing) {
            // HSQLDB would drop data to restore a backup that is not there (or not whole).
            wanted = "no";
            action = DatabaseRepairAction::ModifiedCleared;
            detail = std::string(kHsqldbProperties) + " said modified=yes but " + kHsqldbBackup +
                     (states_[kHsqldbBackup] == MemberState::Missing ? " was not recovered" : " is not whole") +
                     ", set to modified=no so that " + kHsqldbData + " is used as it is";
            // Only the log's existence is checked. If it is there, the report warns that its
            // changes may not be replayed.
            rowsMayBeLost = ::access((base_ + kHsqldbLog).c_str(), F_OK) == 0;
            if (rowsMayBeLost)
                detail += " (changes held in database/log may not be replayed)";
        } else {
            // Neither a restore nor a clear applies, so no file is written and nothing is
            // reported.
            return;
        }
        properties.Set("modified", wanted);
        if (!ReplaceFile(path, properties.text, error)) {
            Failed(kHsqldbProperties, "a changed", error);
            return;
        }
        // A restore is reported against data, since data is what HSQLDB rebuilds; a cleared flag
        // is reported against properties.
        Add(action, action == DatabaseRepairAction::RestoreFromBackup ? kHsqldbData : kHsqldbProperties, detail, rowsMayBeLost);
    }

    // Drops the statements of a damaged script HSQLDB could not run; true when a CACHED
    // table lost the line that roots its rows in data (they are then carved).
    bool CheckScript(bool& noTable)
    {
        const HsqldbScriptCheckResult check = HsqldbScriptCheck::Run(base_ + kHsqldbScript);
        if (!check.ok) {
            Failed(kHsqldbScript, "a checked", check.error);
            return false;
        }
        // Set even when nothing was dropped, so that Run can rebuild a script that runs but
        // defines no table.
        noTable = check.tables == 0;
        if (check.dropped == 0)
            return false;
        // Builds a comma-separated list of the tables, for example "A, B", used only in CarveRows'
        // message for whole data.
        unrooted_.clear();
        for (const std::string& table : check.cachedWithoutIndex)
            unrooted_ += (unrooted_.empty() ? "" : ", ") + table;
        DatabaseRepair completion{DatabaseRepairAction::ScriptLinesDropped, kHsqldbScript,
                                      std::string(kHsqldbScript) + " " +
                                          (states_[kHsqldbScript] == MemberState::Damaged ? "does not match its CRC-32"
                                                                                    : "was cut") +
                                          ": " + std::to_string(check.dropped) +
                                          " lines HSQLDB could not run are dropped, " + std::to_string(check.kept) +
                                          " are kept",
                                      true};
        // Records the number of dropped script lines in the report.
        completion.rowsDropped = check.dropped;
        done_.push_back(completion);
        // True only when a CACHED table lost its index line, which makes Run carve even whole
        // data.
        return !check.cachedWithoutIndex.empty();
    }

    bool CarveRows(MemberState data)
    {
        HsqldbScriptRecoveryInput input;
        input.base = base_;
        // CarveRows is called only when data is present, whole or not.
        input.dataPresent = true;
        input.dataWhole = data == MemberState::Whole;
        input.backupPresent = states_[kHsqldbBackup] != MemberState::Missing;
        // The message explains why rows are carved: a whole data file whose script lost its root
        // lines, or damaged data with no whole backup.
        const std::string condition =
            data == MemberState::Whole
                ? std::string("is whole but ") + kHsqldbScript + " lost the lines that root the rows of " + unrooted_
                : std::string(DataCondition(data)) + " and no whole " + kHsqldbBackup + " can stand in for it";
        const auto carved = RecoverHsqldbRows(input, condition);
        done_.insert(done_.end(), carved.begin(), carved.end());
        // False when RecoverHsqldbRows reported nothing; for damaged data, Run then falls back to
        // MendData.
        return !carved.empty();
    }

    void MendData(MemberState data)
    {
        const std::string path = base_ + kHsqldbData;
        std::vector<unsigned char> bytes;
        std::string error;
        if (!ReadWhole(path, bytes, kLargestMendedData, error)) {
            // The shared constant separates a file over 64 MiB, which is kept and reported, from a
            // read that failed.
            if (error == kTooLarge)
                Add(DatabaseRepairAction::DataKept, kHsqldbData,
                    std::string(kHsqldbData) + " " + DataCondition(data) + " and no whole " + kHsqldbBackup +
                        " can stand in for it: it is larger than the " + std::to_string(kLargestMendedData >> 20) +
                        " MB that can be mended in memory, so it is kept as it is and LibreOffice may not open it",
                    true);
            else
                Failed(kHsqldbData, "a mended", error);
            return;
        }
        const std::string nothing = std::string(kHsqldbData) + " " + DataCondition(data) + " and no whole " + kHsqldbBackup +
                                    " can stand in for it";
        const HsqldbDataMending mending = HsqldbDataFile::Mend(bytes);
        // Only Mended rewrites the file. TooShort removes it, while Unknown and Sound leave it as
        // it is; each of these is reported with rows possibly lost.
        switch (mending.result) {
        case HsqldbDataMending::Result::TooShort:
            // A failed unlink is reported as a failed mend, and the file stays.
            if (::unlink(path.c_str()) != 0) {
                Failed(kHsqldbData, "a mended", platform::SystemErrorText(errno));
                return;
            }
            Add(DatabaseRepairAction::DataLeftOut, kHsqldbData, nothing + ": it is shorter than its header, holds no row and is left out", true);
            return;
        case HsqldbDataMending::Result::Unknown:
            Add(DatabaseRepairAction::DataKept, kHsqldbData,
                nothing + ": its bytes do not read as the rows of an HSQLDB data file, so its " +
                    std::to_string(mending.finalSize) + " bytes are kept as they are and LibreOffice may not open it",
                true);
            return;
        case HsqldbDataMending::Result::Sound:
            Add(DatabaseRepairAction::DataKept, kHsqldbData,
                nothing + ": its " + std::to_string(mending.finalSize) + " bytes are kept as they are, " +
                    (data == MemberState::Truncated ? "the rows stored past them are lost"
                                                    : "some values in its rows may be wrong"),
                true);
            return;
        case HsqldbDataMending::Result::Mended: break;
        }
        if (!ReplaceFile(path, bytes.data(), bytes.size(), error)) {
            Failed(kHsqldbData, "a mended", error);
            return;
        }
        // For example, 40 zeroed bytes and 12 cut bytes give "40 bytes of broken rows are cleared
        // and 12 bytes cut from its end".
        std::string what;
        if (mending.zeroedBytes > 0)
            what = std::to_string(mending.zeroedBytes) + " bytes of broken rows are cleared";
        if (mending.cutBytes > 0)
            what += (what.empty() ? "" : " and ") + std::to_string(mending.cutBytes) + " bytes cut from its end";
        Add(DatabaseRepairAction::DataMended, kHsqldbData,
            nothing + ": " + what + " so that HSQLDB can open it, the rows they held are lost", true);
    }

    // Two passes: this one only reads, to see whether the user lines exist and whether the last
    // line lacks its end; CopyScriptLines rewrites the file only when one of these needs it.
    void CompleteScript()
    {
        // Read and written a line at a time: a script of any size costs one line.
        const std::string path = base_ + kHsqldbScript;
        LineFileReader reader(path);
        if (!reader.IsOpen()) {
            Failed(kHsqldbScript, "a completed", platform::SystemErrorText(errno));
            return;
        }
        std::string error;
        // A statement is one line; a line without its end is a statement cut short,
        // which fails the whole connection.
        bool hasUser = false, hasGrant = false;
        // Set from a LastPart result: the length of the unterminated final line that the rewrite
        // leaves out.
        std::size_t cut = 0;
        std::string line;
        for (;;) {
            const LineFileReader::Result result = reader.Next(line);
            if (result == LineFileReader::Result::Line) {
                const std::string statement = Trimmed(line);
                hasUser = hasUser || statement == kCreateUser;
                hasGrant = hasGrant || statement == kGrantDba;
                continue;
            }
            if (result == LineFileReader::Result::LastPart)
                cut = line.size();
            // A line over the reader's limit or a read error stops the step, and the script is not
            // rewritten.
            if (result == LineFileReader::Result::TooLong || result == LineFileReader::Result::Failed) {
                Failed(kHsqldbScript, "a completed",
                       result == LineFileReader::Result::TooLong ? "a line of it is too long" : platform::SystemErrorText(errno));
                return;
            }
            break;
        }
        std::string added;
        if (!hasUser)
            added = kCreateUser;
        if (!hasGrant)
            added += (added.empty() ? "" : ", ") + std::string(kGrantDba);
        // The script is complete and ends on a whole line, so it is left untouched.
        if (added.empty() && cut == 0)
            return;
        // Added lines use the script's own line ending, so a CRLF script stays CRLF throughout.
        const std::string newline = reader.SawCrLf() ? "\r\n" : "\n";
        if (!CopyScriptLines(path, newline, !hasUser, !hasGrant, error)) {
            Failed(kHsqldbScript, "a completed", error);
            return;
        }
        std::string detail = std::string(kHsqldbScript) + " was cut";
        if (cut > 0)
            detail += ", its last " + std::to_string(cut) + " bytes (a statement cut short) are dropped";
        if (!added.empty())
            detail += ", the statements LibreOffice needs to connect are added: " + added;
        Add(DatabaseRepairAction::ScriptCompleted, kHsqldbScript, detail, false);
    }

    // The whole lines of the script, then the user lines asked for, written atomically.
    static bool CopyScriptLines(const std::string& path, const std::string& newline, bool addUser, bool addGrant,
                                std::string& error)
    {
        LineFileReader reader(path);
        if (!reader.IsOpen()) {
            error = platform::SystemErrorText(errno);
            return false;
        }
        platform::AtomicFileWriter out(path, 0644);
        std::string text;
        std::string line;
        LineFileReader::Result result;
        // HSQLDB reads the statements before the first INSERT as the definitions and
        // ignores any that come after the rows: the user lines go before them.
        auto addUserLines = [&] {
            if (addUser)
                text += kCreateUser + newline;
            if (addGrant)
                text += kGrantDba + newline;
            addUser = addGrant = false;
        };
        // Copying stops at the first result that is not a whole line, so a LastPart piece is never
        // written; that is how a statement cut short is dropped.
        while ((result = reader.Next(line)) == LineFileReader::Result::Line) {
            if (line.rfind("INSERT INTO ", 0) == 0)
                addUserLines();
            text += line + newline;
            // Text is flushed every 1 MiB, so memory stays bounded whatever the script's size.
            if (text.size() >= (1u << 20)) {
                out.Write(text.data(), text.size());
                text.clear();
            }
        }
        if (result == LineFileReader::Result::Failed || result == LineFileReader::Result::TooLong) {
            error = result == LineFileReader::Result::TooLong ? "a line of it is too long"
                                                              : platform::SystemErrorText(errno);
            return false;
        }
        // Reached when no INSERT line came first; for example, a script of definitions only gets
        // the user lines at its end.
        addUserLines();
        if (out.Write(text.data(), text.size()) && out.Commit())
            return true;
        error = platform::SystemErrorText(out.Error());
        return false;
    }

    std::string base_;
    // Filled by CheckScript and read only by CarveRows' message.
    std::string unrooted_; // CACHED tables whose index line the script lost
    std::map<std::string, MemberState> states_;
    std::vector<DatabaseRepair> done_;
};

} // namespace

// A new Repair is built for each call, so no state carries over from one folder to another.
std::vector<DatabaseRepair> RepairHsqldb(const std::string& folder, const std::vector<MemberReport>& reports)
{
    return Repair(folder, reports).Run();
}

} // namespace tavrin
