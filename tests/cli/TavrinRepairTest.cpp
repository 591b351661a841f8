// tavrin-repair as a user runs it: exit status, what it prints, what it leaves behind.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// Expected log and error lines are built from this same string, so they contain the fixture paths
// exactly as they are passed on the command line.
const std::string kFixtures = TAVRIN_TEST_DATA_DIR "/fixtures";

// Wraps text in single quotes for the shell and turns each embedded single quote into '\'' (close,
// escaped quote, reopen). For example, it's becomes 'it'\''s', so paths with spaces or quotes
// reach the program as one argument.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Reads the whole file as bytes. A file that cannot be opened gives an empty string rather than a
// failure, so the caller's comparison is what reports it.
std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns bare file names, sorted by byte value, so expectations do not depend on directory order.
// Under that order ' ' sorts before '.', '-' before '.', and capitals before lower case, which is
// why "TAVRINREP_intact.odb" comes before "intact.odb_MediaContent". A missing folder throws from
// directory_iterator.
std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets a fresh private folder holding tmp (the program's TMPDIR) and out (the usual
// output folder), and runs the program from inside it.
class TavrinRepair : public ::testing::Test {
protected:
    // An ASSERT failure here stops the test before its body runs, so no test ever works in a
    // folder that was not made.
    void SetUp() override
    {
        // mkdtemp rewrites the trailing XXXXXX in place, which is why the pattern is a writable
        // std::string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "tavrin-cli-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // root is set only after mkdtemp has succeeded, so it always names the folder that was
        // actually made.
        root = pattern;
        // Pointing TMPDIR here lets tests check that the program's private workspace is gone by
        // finding this folder empty.
        fs::create_directories(root / "tmp");
        fs::create_directories(root / "out");
    }
    // Removes everything, outputs included, so no test sees another test's files.
    void TearDown() override { fs::remove_all(root); }

    // Runs in `root` with TMPDIR at root/tmp; output and errors are kept.
    int Run(const std::string& arguments)
    {
        // The cd makes relative operands such as out and missing.odb resolve inside root. The
        // arguments are pasted in unquoted, so callers quote every path themselves, which Fixture
        // does. The capture files sit in root, not in out, so they never show up in Entries(root /
        // "out").
        const std::string command = "cd " + Quote(root.string()) + " && TMPDIR=" + Quote((root / "tmp").string()) +
                                    " " + Quote(TAVRIN_REPAIR_EXE) + " " + arguments + " >stdout.txt 2>stderr.txt";
        // std::system waits for the shell and returns its raw wait status, which is decoded below.
        const int status = std::system(command.c_str());
        // out and err are overwritten by every Run, so a test must check them before its next Run.
        out = Slurp(root / "stdout.txt");
        err = Slurp(root / "stderr.txt");
        // The capture files are deleted so that nothing from one run is left over when the next
        // one starts.
        fs::remove(root / "stdout.txt");
        fs::remove(root / "stderr.txt");
        // A shell killed by a signal yields -1, which matches none of the expected statuses, so
        // such a death fails the check.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Returns the fixture path already quoted, ready to be spliced into an argument string.
    static std::string Fixture(const std::string& name) { return Quote(kFixtures + "/" + name); }

    // The folder made by SetUp; every path a test builds hangs from it.
    fs::path root;
    // Standard output of the last Run.
    std::string out;
    // Standard error of the last Run, streamed into failure messages to show why a status was
    // unexpected.
    std::string err;
};

// Reading across the table: 0 means every file was saved whole, 1 means some file was not saved, 3
// means everything was saved but something was lost, and 2 means the command line itself was
// refused.
TEST_F(TavrinRepair, ExitStatusSaysWhetherEveryFileWasRepairedAndSaved)
{
    struct Case {
        std::string arguments;
        int status;
    };
    // Each case runs in the same out folder, so every case that saves intact.odb (status 0 or 1)
    // is running after an earlier one has already saved it. The table is therefore checked only
    // for statuses, and the first case is the only one that can start with out empty.
    const Case cases[] = {
        {"-o out " + Fixture("intact.odb") + " " + Fixture("no-central-directory.odb"), 0},
        {"-o out " + Fixture("intact.odb") + " " + Fixture("not-a-zip.odb"), 1},
        {"-o out " + Fixture("intact.odb") + " missing.odb", 1},
        {"-o out " + Fixture("flipped-bytes-in-deflated-member.odb"), 3}, // saved, but a member is cut
        {"", 2},
        {"--frobnicate " + Fixture("intact.odb"), 2},
        {"-o", 2},
        {"-o no-such-folder " + Fixture("intact.odb"), 2},
        {"--help", 0},
        {"--version", 0},
    };
    // On failure the arguments and the program's stderr are printed, to tell which case broke and
    // why.
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.arguments), c.status) << c.arguments << "\n" << err;

    // Run again because the loop checks only statuses; this checks the exact wording of one usage
    // error and its pointer to --help.
    EXPECT_EQ(Run("-o no-such-folder " + Fixture("intact.odb")), 2);
    EXPECT_EQ(err, "tavrin-repair: no-such-folder: No such file or directory (the output folder must exist)\n"
                   "Try 'tavrin-repair --help' for more information.\n");
    EXPECT_EQ(Run("--version"), 0);
    // rfind with position 0 can only match at the start, so this is a starts-with test on the
    // version line.
    EXPECT_EQ(out.rfind("tavrin-repair ", 0), 0u);
}

TEST_F(TavrinRepair, WritesTheRebuiltPackageAndMediaIntoTheOutputFolder)
{
    // --output is checked here as the long spelling of -o.
    ASSERT_EQ(Run("--output out " + Fixture("intact.odb")), 0) << err;
    // Sorted by byte value, the capital T of the rebuilt package comes before the media folder.
    EXPECT_EQ(Entries(root / "out"), (std::vector<std::string>{"TAVRINREP_intact.odb", "intact.odb_MediaContent"}));
    // intact.odb holds exactly these two pictures; later tests count them as the 2 lost items when
    // the media folder cannot be used.
    EXPECT_EQ(Entries(root / "out/intact.odb_MediaContent"),
              (std::vector<std::string>{"10000000000000300000003086E1B2C4.png", "thumbnail.png"}));
    // unzip -tqq tests every member of the archive and prints nothing; an exit status of zero
    // means it found no error.
    const std::string test = "unzip -tqq " + Quote((root / "out/TAVRINREP_intact.odb").string()) + " >/dev/null";
    EXPECT_EQ(std::system(test.c_str()), 0);
    // The log lines as the batches word them, without carriage returns or colours (not a terminal).
    const std::string path = kFixtures + "/intact.odb";
    // With stdout a file rather than a terminal, the lines below must arrive plain: whole lines,
    // no carriage returns, no escape sequences and no progress text.
    EXPECT_NE(out.find(path + " file is open....\n"), std::string::npos);
    EXPECT_NE(out.find(path + "  Repaired....\n"), std::string::npos);
    EXPECT_NE(out.find(path + " saving of file done....\n"), std::string::npos);
    EXPECT_EQ(out.find('\r'), std::string::npos);
    EXPECT_EQ(out.find('\033'), std::string::npos);
    EXPECT_EQ(out.find("% complete"), std::string::npos);
    // The closing location message goes to stderr, not to stdout with the log lines.
    EXPECT_NE(err.find("Saved file(s) location is:\nout\n"), std::string::npos);
    // The private workspace is gone.
    EXPECT_TRUE(Entries(root / "tmp").empty());

    // With -q and --no-media together nothing is printed on either stream and no media folder is
    // made, yet the package is still saved; content-xml-missing.odb is rebuilt even though
    // content.xml is gone.
    ASSERT_EQ(Run("-q --no-media -o out " + Fixture("content-xml-missing.odb")), 0) << err;
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_FALSE(fs::exists(root / "out/content-xml-missing.odb_MediaContent"));
    EXPECT_TRUE(fs::exists(root / "out/TAVRINREP_content-xml-missing.odb"));
}

// On a terminal (a pseudo-terminal from script(1)) the lines are coloured and the
// progress is drawn and cleared in place.
TEST_F(TavrinRepair, TerminalGetsColoursAndProgressInPlace)
{
    // No TMPDIR is set here, so this run's workspace goes to the system temporary folder and is
    // not checked.
    const std::string inner = "cd " + Quote(root.string()) + " && " + Quote(TAVRIN_REPAIR_EXE) + " -o out " +
                              Fixture("intact.odb");
    // script runs the command on a pseudo-terminal: -q drops its own banners, -f flushes as it
    // goes, -e returns the command's exit status, and /dev/null discards the typescript. What the
    // terminal showed is taken from script's stdout.
    const std::string command = "script -qfec " + Quote(inner) + " /dev/null >" + Quote((root / "tty.txt").string());
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string tty = Slurp(root / "tty.txt");
    // The repaired line is wrapped in bold green and then reset.
    EXPECT_NE(tty.find("\033[1;32m" + kFixtures + "/intact.odb  Repaired....\033[0m"), std::string::npos);
    EXPECT_NE(tty.find("Total files progress: 100.00% complete. Estimated completion: "), std::string::npos);
    EXPECT_NE(tty.find("File progress: 100.00% complete. Estimated completion: "), std::string::npos);
    // A carriage return followed by erase-to-end-of-line is how a progress line is cleared in
    // place.
    EXPECT_NE(tty.find("\r\033[K"), std::string::npos);

    // --force is needed because the first run has already saved into out, and the options come
    // after the file to show they are still accepted there.
    const std::string plain = "script -qfec " + Quote(inner + " --no-color --force") + " /dev/null >" +
                              Quote((root / "tty.txt").string());
    ASSERT_EQ(std::system(plain.c_str()), 0);
    // With --no-color no green start sequence appears, even on a terminal.
    EXPECT_EQ(Slurp(root / "tty.txt").find("\033[1;32m"), std::string::npos);
}

// What the log says of each file is what became of it: green lines only where the
// repair or the save was whole, each loss or refusal said where it happens, nothing
// about a file that could not be read. Run on a terminal, so the colours show.
TEST_F(TavrinRepair, LogLinesSayWhatBecameOfEachFile)
{
    // Full paths, because every log line begins with the path as it was given.
    const std::string intact = kFixtures + "/intact.odb";
    const std::string lossy = kFixtures + "/flipped-bytes-in-deflated-member.odb";
    const std::string notZip = kFixtures + "/not-a-zip.odb";
    // The exact sequences the log uses: bold green or bold red, each closed by a reset.
    const auto green = [](const std::string& line) { return "\033[1;32m" + line + "\033[0m"; };
    const auto red = [](const std::string& line) { return "\033[1;31m" + line + "\033[0m"; };
    // One scenario: what is in out beforehand, what is run, and what the log, stderr and out must
    // show afterwards.
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> earlier; // files in the output folder before the run
        std::string arguments;
        int status;
        std::vector<std::string> lines;       // whole lines of the log, as the terminal shows them
        std::vector<std::string> notInLog;    // anywhere in the log
        std::vector<std::string> errors;      // whole lines on standard error
        std::vector<std::string> outputs;     // the output folder afterwards
        bool earlierKept = false;             // the earlier files hold what they held
    };
    // The refusal text shared by the log line and the stderr line when an earlier output is in the
    // way.
    const std::string kept = "TAVRINREP_intact.odb cannot be used (it already exists, give --force to replace it)";
    // The cases cover a whole save, an earlier output kept and then replaced, a media folder name
    // already taken, losses in the repair, a file with no package, and operands that cannot be
    // read.
    const Case cases[] = {
        {"whole",
         {},
         Quote(intact),
         0,
         {green(intact + "  Repaired...."), intact + " Media extraction is done....",
          green(intact + " saving of file done....")},
         {"with losses", "skipped", "\033[1;31m"},
         {},
         {"TAVRINREP_intact.odb", "intact.odb_MediaContent"}},
        {"earlier output kept",
         {{"TAVRINREP_intact.odb", "earlier"}},
         Quote(intact),
         1,
         {green(intact + "  Repaired...."), red(intact + " saving of file skipped, " + kept + "....")},
         {"saving of file done", "Media extraction is done", "\033[1;32m" + intact + " saving"},
         {"tavrin-repair: " + intact + ": not saved: " + kept, "tavrin-repair: no file was saved"},
         {"TAVRINREP_intact.odb"},
         true},
        {"earlier output replaced",
         {{"TAVRINREP_intact.odb", "earlier"}},
         "--force " + Quote(intact),
         0,
         {green(intact + " saving of file done....")},
         {"skipped"},
         {},
         {"TAVRINREP_intact.odb", "intact.odb_MediaContent"}},
        {"media folder taken",
         {{"intact.odb_MediaContent", "a file"}},
         Quote(intact),
         3,
         {red(intact + " media folder intact.odb_MediaContent cannot be used (it already exists, give --force to add "
                       "the pictures to it), its pictures are not copied...."),
          intact + " saving of file done with losses...."},
         {"Media extraction is done", "\033[1;32m" + intact + " saving"},
         {"tavrin-repair: " + intact + ": saved with losses (2 member(s) or picture(s) not recovered whole)"},
         {"TAVRINREP_intact.odb", "intact.odb_MediaContent"},
         true},
        {"losses in the repair",
         {},
         Quote(lossy),
         3,
         {red(lossy + " member database/script could not be inflated (the data is damaged) and is left out...."),
          lossy + "  Repaired with losses....", lossy + " saving of file done with losses...."},
         {"\033[1;32m"},
         {"tavrin-repair: " + lossy + ": saved with losses (1 member(s) or picture(s) not recovered whole)"},
         {"TAVRINREP_flipped-bytes-in-deflated-member.odb", "flipped-bytes-in-deflated-member.odb_MediaContent"}},
        {"no package",
         {},
         Quote(notZip),
         1,
         {notZip + " file is scanned, no package member was found in it....",
          red(notZip + " no ZIP member header in its 2149 bytes, it is not a database package...."),
          red(notZip + " saving of file skipped, nothing was recovered from it....")},
         {"file is extracted", "Repaired", "saving of file done", "\033[1;32m"},
         {"tavrin-repair: no file was saved"},
         {}},
        {"files that cannot be read",
         {},
         "missing.odb tmp " + Quote(intact),
         1,
         {green(intact + "  Repaired...."), green(intact + " saving of file done....")},
         {"missing.odb", "tmp "},
         {"tavrin-repair: missing.odb: No such file or directory", "tavrin-repair: tmp: Is a directory"},
         {"TAVRINREP_intact.odb", "intact.odb_MediaContent"}},
        {"nothing that can be read",
         {},
         "missing.odb",
         1,
         {},
         {"missing.odb", "Repairing process completed"},
         {"tavrin-repair: missing.odb: No such file or directory", "tavrin-repair: no file was saved"},
         {}},
    };
    // out is rebuilt for each case so that no case sees another case's outputs; tmp is not
    // rebuilt, so each case must leave it empty on its own.
    for (const Case& c : cases) {
        fs::remove_all(root / "out");
        fs::create_directories(root / "out");
        // Earlier files are written as plain text, which is enough to occupy a name.
        for (const auto& [name, content] : c.earlier)
            std::ofstream(root / "out" / name) << content;
        // stderr goes to err.txt inside the pseudo-terminal, so the error lines are checked apart
        // from what the terminal shows.
        const std::string inner = "cd " + Quote(root.string()) + " && TMPDIR=" + Quote((root / "tmp").string()) + " " +
                                  Quote(TAVRIN_REPAIR_EXE) + " -o out " + c.arguments + " 2>err.txt";
        const std::string command =
            "script -qfec " + Quote(inner) + " /dev/null >" + Quote((root / "tty.txt").string());
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << c.name << ": " << status;
        // Starting with a newline lets the first line match the "\n" + line + "\n" pattern like
        // every other line.
        std::string log = "\n";
        // The terminal writes each newline as carriage return plus newline, and redrawn progress
        // adds more carriage returns; dropping them all leaves whole lines that can be matched.
        for (const char ch : Slurp(root / "tty.txt"))
            if (ch != '\r')
                log += ch;
        // Given the same leading newline as the log, so every expected error line matches as a
        // whole line.
        const std::string errors = "\n" + Slurp(root / "err.txt");
        for (const std::string& line : c.lines)
            EXPECT_NE(log.find("\n" + line + "\n"), std::string::npos) << c.name << ": no line " << line << log;
        for (const std::string& text : c.notInLog)
            EXPECT_EQ(log.find(text), std::string::npos) << c.name << ": " << text << " in" << log;
        for (const std::string& line : c.errors)
            EXPECT_NE(errors.find("\n" + line + "\n"), std::string::npos) << c.name << ": no error " << line << errors;
        // The exact list of names in out, so any extra file, such as a leftover staging folder,
        // fails the case.
        EXPECT_EQ(Entries(root / "out"), c.outputs) << c.name;
        EXPECT_TRUE(Entries(root / "tmp").empty()) << c.name;
        // Contents are compared only where earlierKept is set; in the replaced case the earlier
        // file is expected to change.
        for (const auto& [name, content] : c.earlier) {
            if (c.earlierKept) {
                EXPECT_EQ(Slurp(root / "out" / name), content) << c.name;
            }
        }
    }
}

TEST_F(TavrinRepair, FailedPackagesLeaveNoOutput)
{
    // Three kinds of failure in one run (not a ZIP, an empty file, a missing file) still give
    // status 1 and no output at all.
    EXPECT_EQ(Run("-q -o out " + Fixture("not-a-zip.odb") + " " + Fixture("empty.odb") + " missing.odb"), 1);
    EXPECT_TRUE(Entries(root / "out").empty());
    EXPECT_TRUE(Entries(root / "tmp").empty());
}

TEST_F(TavrinRepair, ResultThatCannotBeMovedIntoPlaceFailsTheRunAndLeavesNoStaging)
{
    // A regular file stands on the name the media folder would take.
    std::ofstream(root / "out/intact.odb_MediaContent") << "a file where the media folder goes";
    // The package is saved, its pictures are not: a loss, said even under -q.
    EXPECT_EQ(Run("-q -o out " + Fixture("intact.odb")), 3);
    EXPECT_NE(err.find("intact.odb media folder intact.odb_MediaContent cannot be used (it already exists, give "
                       "--force to add the pictures to it), its pictures are not copied....\n"),
              std::string::npos)
        << err;
    // The 2 counted here are the two pictures of intact.odb.
    EXPECT_NE(err.find("intact.odb: saved with losses (2 member(s) or picture(s) not recovered whole)\n"),
              std::string::npos)
        << err;
    // The blocking file stays where it is, and no staging folder is left beside it.
    EXPECT_EQ(Entries(root / "out"), (std::vector<std::string>{"TAVRINREP_intact.odb", "intact.odb_MediaContent"}));
    // Its bytes are untouched; nothing was written through it.
    EXPECT_EQ(Slurp(root / "out/intact.odb_MediaContent"), "a file where the media folder goes");
}

TEST_F(TavrinRepair, ListPrintsMembersAndExtractsNothing)
{
    ASSERT_EQ(Run("--list " + Fixture("intact.odb")), 0) << err;
    // The listing opens with the path and the member count.
    EXPECT_EQ(out.rfind(kFixtures + "/intact.odb: 10 member(s)\n", 0), 0u);
    // Columns are right-aligned to fixed widths and compared verbatim, spacing included.
    EXPECT_NE(out.find("           118          710         2176  content.xml\n"), std::string::npos);
    // Members that lost their sizes are listed with the sizes their streams gave.
    ASSERT_EQ(Run("--list " + Fixture("data-descriptors-without-signature.odb")), 0) << err;
    // The count is matched without the path, since only the line ending matters here.
    EXPECT_NE(out.find(": 10 member(s)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("          2829         2473         4096  database/data\n"), std::string::npos) << out;
    // A listing writes nothing, neither outputs nor workspace.
    EXPECT_TRUE(Entries(root / "out").empty());
    EXPECT_TRUE(Entries(root / "tmp").empty());
    // A missing operand under --list is a failure, status 1, with a single error line.
    EXPECT_EQ(Run("--list missing.odb"), 1);
    EXPECT_EQ(err, "tavrin-repair: missing.odb: No such file or directory\n");
}

// A member name is bytes from a damaged file: listing it must not send escape sequences
// to the terminal or start a line of its own.
TEST_F(TavrinRepair, ListShowsControlCharactersInNamesAsEscapes)
{
    // The name holds an escape sequence and a newline: bytes that would act on a terminal or split
    // the listing.
    const std::string name = "a\x1b[2J\nb";
    // A single local header is built by hand, followed by the name and one byte of data.
    std::string header("PK\3\4", 4);
    // version 20, no flags, stored, no time, CRC 0, both sizes 1, the name, no extra field
    const unsigned char fields[26] = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                                      static_cast<unsigned char>(name.size()), 0, 0, 0};
    // The field bytes contain zeros, so they are appended by count rather than as a C string.
    header.append(reinterpret_cast<const char*>(fields), sizeof fields);
    // The one data byte "x" matches the size of 1 given in the header.
    std::ofstream(root / "named.odb", std::ios::binary) << header << name << "x";
    ASSERT_EQ(Run("--list named.odb"), 0) << err;
    // The ESC byte is shown as \x1b and the newline as \x0a, so the name stays on its own line.
    EXPECT_NE(out.find("  a\\x1b[2J\\x0ab\n"), std::string::npos) << out;
    // No raw ESC byte reaches stdout at all.
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
}

// The report is checked with Python's own JSON reader, field by field.
TEST_F(TavrinRepair, JsonReportDescribesEveryPackage)
{
    // One deflated member whose data does not inflate: nothing of it can come back.
    const char lost[] = "PK\3\4\x14\0\0\0\x08\0\0\0\x21\0\0\0\0\0\x08\0\0\0\x64\0\0\0\x0d\0\0\0"
                        "database/data\xff\xff\xff\xff\xff\xff\xff\xff";
    // The literal holds zero bytes, so it is written with an explicit length; the count drops the
    // terminating null that sizeof includes.
    std::ofstream(root / "lost.odb", std::ios::binary).write(lost, sizeof lost - 1);
    // Four operands give a saved-with-losses package, a non-package, a missing file and a package
    // with nothing recovered; because some are not saved, the status is 1.
    ASSERT_EQ(Run("--json -o out " + Fixture("hole-of-zeros.odb") + " " + Fixture("not-a-zip.odb") + " gone.odb lost.odb"),
              1);
    // The report is saved to a file so that Python's json module can read it.
    std::ofstream(root / "report.json") << out;
    // The four packages are unpacked in operand order, so the report keeps the order in which
    // files were given.
    const std::string check = R"(
import json, sys
d = json.load(open(sys.argv[1]))
assert d["schema_version"] == 2 and d["output"] == "out" and d["exit_status"] == 1, d
a, b, c, e = d["packages"]
assert a["result"] == "saved-with-losses" and a["output"] == "out/TAVRINREP_hole-of-zeros.odb", a
assert a["members_found"] == 9 and a["members_written"] == 8, a
assert a["members_not_recovered"] == ["settings.xml"], a
assert a["content_xml"] == "original" and a["media_folder"] == "out/hole-of-zeros.odb_MediaContent", a
assert a["documents_listed"] == [] and a["renamed"] == [] and a["renamed_not_listed"] == 0, a
m = a["members"][0]
assert set(m) == {"name", "compressed_size", "uncompressed_size", "data_offset", "sizes_from", "outcome",
                  "bytes_written", "recorded_crc", "crc_check"}, m
assert m["name"] == "mimetype" and m["recorded_crc"] == "f70d9ff8" and m["crc_check"] == "matches", m
assert m["sizes_from"] == "local-header", m
assert a["nothing_found"] is None and a["lost_members_not_listed"] == 0, a
assert b["result"] == "nothing-found" and b["members_found"] == 0 and b["output"] is None, b
assert b["error"] == "nothing was recovered", b
assert b["nothing_found"] == "no ZIP member header in its 2149 bytes, it is not a database package", b
assert c["path"] == "gone.odb" and c["result"] == "open-failed", c
assert c["error"] == "No such file or directory", c
assert e["result"] == "nothing-recovered" and e["output"] is None, e
assert e["error"] == "none of the 1 members found could be recovered", e
assert e["members_not_recovered"] == ["database/data"] and e["members"][0]["outcome"] == "not-inflated", e
assert e["members"][0]["defect"] == "data-damaged", e
)";
    std::ofstream(root / "check.py") << check;
    // A failing assert makes python3 exit with a non-zero status, which fails the EXPECT and
    // prints the report.
    const std::string command =
        "/usr/bin/python3 " + Quote((root / "check.py").string()) + " " + Quote((root / "report.json").string());
    EXPECT_EQ(std::system(command.c_str()), 0) << out;
    // The log goes to stderr so that stdout holds the report alone.
    EXPECT_NE(err.find("hole-of-zeros.odb  Repaired with losses....\n"), std::string::npos);
    // A package from which nothing was recovered leaves no output file.
    EXPECT_FALSE(fs::exists(root / "out/TAVRINREP_lost.odb"));

    // A file with no member in it is no package, for the list too.
    ASSERT_EQ(Run("--list --json " + Fixture("empty.odb")), 1);
    // The whole report is compared character for character, fixing its layout: one package per
    // indented line, and members as an empty list.
    EXPECT_EQ(out, "{\"schema_version\": 2, \"packages\": [\n  {\"path\": \"" + kFixtures +
                       "/empty.odb\", \"opened\": true, \"error\": \"no package member found, it is not a database "
                       "package\", \"members\": []}\n]}\n");
}

// Two packages in one file: each is rebuilt, published and reported on its own, the
// second beside the first as TAVRINREP_<stem>-2.odb, under the same never-replace rule.
TEST_F(TavrinRepair, TwoPackagesInOneFileGiveTwoOutputsAndTheReportNamesBoth)
{
    // One operand holding two packages, both saved, gives status 0.
    ASSERT_EQ(Run("--json -o out " + Fixture("two-packages-concatenated.odb")), 0) << err;
    // "-2.odb" sorts before ".odb" because '-' comes before '.'.
    EXPECT_EQ(Entries(root / "out"),
              (std::vector<std::string>{"TAVRINREP_two-packages-concatenated-2.odb", "TAVRINREP_two-packages-concatenated.odb",
                                        "two-packages-concatenated.odb_MediaContent"}));
    // The second package's report entry hangs under the first one's further_packages rather than
    // standing as a separate operand.
    std::ofstream(root / "report.json") << out;
    const std::string check = R"(
import json, sys, zipfile
p = json.load(open(sys.argv[1]))["packages"][0]
assert p["packages_in_file"] == 2 and p["package"] == 1 and p["result"] == "saved", p
assert p["copies_set_aside"] == [] and p["copy_paths_not_listed"] == 0, p
assert p["members_found"] == 10 and p["output"] == "out/TAVRINREP_two-packages-concatenated.odb", p
(q,) = p["further_packages"]
assert q["package"] == 2 and q["packages_in_file"] == 2 and q["result"] == "saved", q
assert q["output"] == "out/TAVRINREP_two-packages-concatenated-2.odb" and q["media_folder"] is None, q
assert q["further_packages"] == [] and q["members_not_recovered"] == [], q
assert [m["name"] for m in q["members"]] == ["mimetype", "content.xml", "database/script", "database/properties",
                                              "META-INF/manifest.xml"], q
assert all(m["data_offset"] >= 7531 and m["crc_check"] == "matches" for m in q["members"]), q
second = zipfile.ZipFile(q["output"])
assert second.testzip() is None and b"Suppliers form" in second.read("content.xml"), second.namelist()
assert b"Suppliers form" not in zipfile.ZipFile(p["output"]).read("content.xml")
)";
    std::ofstream(root / "check.py") << check;
    // The check runs from root, because the output paths in the report are relative to it.
    const std::string command = "cd " + Quote(root.string()) + " && /usr/bin/python3 check.py report.json";
    EXPECT_EQ(std::system(command.c_str()), 0) << out;
    EXPECT_NE(err.find("the file holds 2 packages, each is rebuilt on its own"), std::string::npos) << err;

    // The second output of an earlier run is kept without --force, and replaced with it.
    const std::string earlier = Slurp(root / "out/TAVRINREP_two-packages-concatenated-2.odb");
    // With the first output gone, only the second output's name is taken, so any refusal can come
    // only from package 2.
    fs::remove(root / "out/TAVRINREP_two-packages-concatenated.odb");
    std::ofstream(root / "out/TAVRINREP_two-packages-concatenated-2.odb") << "older";
    // Package 1 is saved again but package 2 is refused, so the run's status is 1.
    EXPECT_EQ(Run("-q -o out " + Fixture("two-packages-concatenated.odb")), 1);
    EXPECT_EQ(Slurp(root / "out/TAVRINREP_two-packages-concatenated-2.odb"), "older");
    // The first output is re-created even though the second is refused.
    EXPECT_TRUE(fs::exists(root / "out/TAVRINREP_two-packages-concatenated.odb"));
    EXPECT_NE(err.find("two-packages-concatenated.odb: package 2 not saved: TAVRINREP_two-packages-concatenated-2.odb "
                       "cannot be used (it already exists, give --force to replace it)\n"),
              std::string::npos)
        << err;
    // With --force the second output is replaced.
    EXPECT_EQ(Run("-q --force -o out " + Fixture("two-packages-concatenated.odb")), 0) << err;
    // The same members again (only the times recorded in the archive may differ).
    EXPECT_EQ(Slurp(root / "out/TAVRINREP_two-packages-concatenated-2.odb").size(), earlier.size());
}

// A package that lost content.xml gets the template, which names the form it still holds.
TEST_F(TavrinRepair, JsonReportNamesTheDocumentsTheNewContentXmlLists)
{
    // --json and -q together still give a full report on stdout.
    ASSERT_EQ(Run("--json -q -o out " + Fixture("content-xml-missing.odb")), 0) << err;
    std::ofstream(root / "report.json") << out;
    const std::string check = R"(
import json, sys
(p,) = json.load(open(sys.argv[1]))["packages"]
assert p["content_xml"] == "template", p
assert p["documents_listed"] == [{"kind": "form", "name": "Obj11", "folder": "forms/Obj11", "name_from": "folder"}], p
)";
    std::ofstream(root / "check.py") << check;
    const std::string command =
        "/usr/bin/python3 " + Quote((root / "check.py").string()) + " " + Quote((root / "report.json").string());
    // The check passes only if the template's listing was derived from the forms/Obj11 folder.
    EXPECT_EQ(std::system(command.c_str()), 0) << out;
}

// A member whose name is not UTF-8 is saved under a readable name, and the report says so.
TEST_F(TavrinRepair, JsonReportListsRenamedMembers)
{
    // A stored member "caf\xE9.txt" holding "menu", no CRC recorded.
    const char package[] = "PK\3\4\x0a\0\0\0\0\0\0\0\x21\0\0\0\0\0\x04\0\0\0\x04\0\0\0\x08\0\0\0"
                           "caf\xE9.txtmenu";
    // The literal holds zero bytes, so it is written with an explicit length, dropping the
    // terminating null.
    std::ofstream(root / "latin1.odb", std::ios::binary).write(package, sizeof package - 1);
    // A name that is not UTF-8 does not by itself make the run fail.
    ASSERT_EQ(Run("--json -q -o out latin1.odb"), 0) << err;
    std::ofstream(root / "report.json") << out;
    const std::string check = R"(
import json, sys
(p,) = json.load(open(sys.argv[1]))["packages"]
# The name as the package stores it: the byte that is no UTF-8 as a surrogate escape.
assert p["renamed"] == [{"from": "caf\udce9.txt", "to": "caf%E9.txt"}] and p["renamed_not_listed"] == 0, p
assert p["members"][0]["name"].encode("utf-8", "surrogateescape") == b"caf\xe9.txt", p
)";
    std::ofstream(root / "check.py") << check;
    const std::string command =
        "/usr/bin/python3 " + Quote((root / "check.py").string()) + " " + Quote((root / "report.json").string());
    EXPECT_EQ(std::system(command.c_str()), 0) << out;
}

// What was done to an embedded database after extraction is in the report, one entry
// per change, the same as its log line.
TEST_F(TavrinRepair, JsonReportListsTheDatabaseCompletions)
{
    // The truncated package is saved with losses, so the two-file run returns 3.
    ASSERT_EQ(Run("--json -o out " + Fixture("truncated-in-member.odb") + " " + Fixture("intact.odb")), 3) << err;
    std::ofstream(root / "report.json") << out;
    const std::string check = R"(
import json, sys
cut, intact = json.load(open(sys.argv[1]))["packages"]
assert intact["database_completion"] == [], intact
(done,) = cut["database_completion"]
assert done["action"] == "data-kept" and done["member"] == "database/data", done
assert done["rows_may_be_lost"] is True, done
assert done["detail"] in sys.argv[2], (done, sys.argv[2])
)";
    std::ofstream(root / "check.py") << check;
    // stderr is passed as a third argument so the check can require that the report's detail
    // appears word for word in the log.
    const std::string command = "/usr/bin/python3 " + Quote((root / "check.py").string()) + " " +
                                Quote((root / "report.json").string()) + " " + Quote(err);
    EXPECT_EQ(std::system(command.c_str()), 0) << out;
}

TEST_F(TavrinRepair, KeepWorkspaceKeepsTheExtractedPackagesButRefusesAFullFolder)
{
    // ws is a new folder under root; the workspace goes there instead of under TMPDIR.
    ASSERT_EQ(Run("-q -o out --keep-workspace ws " + Fixture("intact.odb")), 0) << err;
    // The workspace keeps one folder per package, named after the input file plus a package number
    // that starts at 0.
    EXPECT_TRUE(fs::exists(root / "ws/intact.odb.0/content.xml"));
    // tmp stays empty because the workspace was put somewhere else.
    EXPECT_TRUE(Entries(root / "tmp").empty());
    // Members a repair would keep in memory until the save are files in a kept workspace.
    fs::create_directories(root / "out2");
    ASSERT_EQ(Run("-q -o out2 --keep-workspace ws2 " + Fixture("colon-and-dotdot-names.odb")), 0) << err;
    EXPECT_TRUE(fs::exists(root / "ws2/colon-and-dotdot-names.odb.0/forms/escape2.txt"));
    // Reusing ws, which is now full, is a usage error with status 2, and nothing is overwritten.
    EXPECT_EQ(Run("-q -o out --keep-workspace ws " + Fixture("intact.odb")), 2);
    EXPECT_NE(err.find("must be new or empty"), std::string::npos);
    // The kept workspace from the first run is still intact.
    EXPECT_TRUE(fs::exists(root / "ws/intact.odb.0/content.xml"));
}

// Folders of the user that match the name pattern of a run's folders are theirs, however
// old: a backup in the output folder and a workspace kept under a name of their own.
TEST_F(TavrinRepair, StaleFolderCleanupLeavesTheUsersFoldersAlone)
{
    // A folder whose name looks like one of the program's, but which the user made.
    const fs::path backup = root / "out/.tavrin-repair-backup";
    const fs::path kept = root / "tmp/tavrin-repair-kept01";
    fs::create_directories(backup);
    std::ofstream(backup / "notes.txt") << "mine";
    // The workspace is kept in tmp under a name that fits the program's own pattern.
    ASSERT_EQ(Run("-q -o out --keep-workspace " + Quote(kept.string()) + " " + Fixture("intact.odb")), 0) << err;
    ASSERT_TRUE(fs::exists(kept / "intact.odb.0/content.xml"));
    // A ".lock" a person made does not make a folder the program's either.
    std::ofstream(backup / ".lock") << "";
    // One hour old, so an age test alone would count these folders as stale.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // The inner folder is aged too, so no part of the kept tree looks recent.
    for (const fs::path& folder : {backup, kept, kept / "intact.odb.0"})
        fs::last_write_time(folder, old);

    // --force is needed because the first run left TAVRINREP_intact.odb in out.
    ASSERT_EQ(Run("-q -o out --force " + Fixture("intact.odb")), 0) << err;
    EXPECT_TRUE(fs::exists(backup / "notes.txt"));
    EXPECT_TRUE(fs::exists(kept / "intact.odb.0/content.xml"));
    // The run's own folders went with it.
    EXPECT_EQ(Entries(root / "tmp"), std::vector<std::string>{"tavrin-repair-kept01"});
}

TEST_F(TavrinRepair, SameFileNameTwiceGivesTwoOutputs)
{
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    // Two different packages share the base name Base.odb.
    fs::copy_file(kFixtures + "/intact.odb", root / "a/Base.odb");
    fs::copy_file(kFixtures + "/content-xml-short.odb", root / "b/Base.odb");
    // Neither save is refused: the second one is renamed instead.
    ASSERT_EQ(Run("-o out a/Base.odb b/Base.odb"), 0) << err;
    // The second file with the same name gets " (2)" before the extension.
    EXPECT_NE(out.find("b/Base.odb saving of file starts as TAVRINREP_Base (2).odb"), std::string::npos);
    // "Base (2)" sorts before "Base." because a space comes before '.', and "B" sorts before "T".
    EXPECT_EQ(Entries(root / "out"), (std::vector<std::string>{"Base (2).odb_MediaContent", "Base.odb_MediaContent",
                                                               "TAVRINREP_Base (2).odb", "TAVRINREP_Base.odb"}));
}

// Several files at once give what one at a time gives: the log (each file's lines in
// one block, the blocks in the order the files were given), the report, and archives of
// the same members; names that collide are given as one at a time gives them.
TEST_F(TavrinRepair, SeveralFilesAtOnceGiveTheLogReportAndOutputsOfOneAtATime)
{
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    fs::copy_file(kFixtures + "/intact.odb", root / "a/Base.odb");
    fs::copy_file(kFixtures + "/content-xml-short.odb", root / "b/Base.odb");
    // An input named "Base (2).odb" would collide with the name the renamed output of b/Base.odb
    // takes, so the naming must allow for it.
    fs::copy_file(kFixtures + "/not-a-zip.odb", root / "Base (2).odb");
    // Eleven operands, among them intact.odb twice, a missing file and several that fail.
    const std::string files = "a/Base.odb " + Fixture("intact.odb") + " " + Fixture("not-a-zip.odb") +
                              " missing.odb " + Fixture("flipped-bytes-in-deflated-member.odb") + " b/Base.odb " +
                              Fixture("two-packages-concatenated.odb") + " 'Base (2).odb' " + Fixture("intact.odb") +
                              " " + Fixture("hole-of-zeros.odb") + " " + Fixture("empty.odb");
    // The outputs by content: an archive's member names, sizes and CRCs (its times are
    // those of its making), a folder's entries.
    const std::string list = R"(
import os, sys, zipfile
for name in sorted(os.listdir(sys.argv[1])):
    path = os.path.join(sys.argv[1], name)
    if os.path.isdir(path):
        print(name, sorted(os.listdir(path)))
    else:
        print(name, [(i.filename, i.file_size, i.CRC, i.compress_type) for i in zipfile.ZipFile(path).infolist()])
)";
    // The script lists each output by content, so archives are compared without their recorded
    // times.
    std::ofstream(root / "list.py") << list;
    // Called after each run to capture out as text.
    auto outputs = [&] {
        const std::string command = "/usr/bin/python3 " + Quote((root / "list.py").string()) + " " +
                                    Quote((root / "out").string()) + " >" + Quote((root / "list.txt").string());
        EXPECT_EQ(std::system(command.c_str()), 0);
        return Slurp(root / "list.txt");
    };

    // One job is the baseline that every other job count must reproduce.
    ASSERT_EQ(Run("--json -j 1 -o out " + files), 1) << err;
    // Kept as the reference for the report, log and outputs.
    const std::string report = out;
    const std::string log = err;
    const std::string archives = outputs();
    EXPECT_NE(log.find("b/Base.odb saving of file starts as TAVRINREP_Base (2).odb"), std::string::npos) << log;
    // The second intact.odb also gets a " (2)" output name, separate from the Base names.
    EXPECT_NE(log.find("intact.odb saving of file starts as TAVRINREP_intact (2).odb"), std::string::npos) << log;
    EXPECT_NE(archives.find("TAVRINREP_Base (2).odb [("), std::string::npos) << archives;

    // With 11 jobs there is one job for each of the eleven operands.
    for (const char* jobs : {"2", "4", "11"}) {
        // out is emptied so that names are handed out as they were in the baseline run.
        fs::remove_all(root / "out");
        fs::create_directories(root / "out");
        // --jobs after the operands is accepted like any option.
        EXPECT_EQ(Run("--json -o out " + files + " --jobs " + jobs), 1) << jobs << "\n" << err;
        // Byte-for-byte equal, so neither the order nor the wording may depend on the number of
        // jobs.
        EXPECT_EQ(out, report) << jobs;
        EXPECT_EQ(err, log) << jobs;
        EXPECT_EQ(outputs(), archives) << jobs;
        // No job leaves a workspace behind.
        EXPECT_TRUE(Entries(root / "tmp").empty()) << jobs;
    }

    // On a terminal, files in hand at once show the total progress alone.
    const std::string inner = "cd " + Quote(root.string()) + " && " + Quote(TAVRIN_REPAIR_EXE) +
                              " -j 2 --force -o out " + files + " >log.txt";
    const std::string command = "script -qfec " + Quote(inner) + " /dev/null >" + Quote((root / "tty.txt").string());
    const int status = std::system(command.c_str());
    // Some operands always fail, so the run's status is 1.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status; // some files are not saved
    const std::string tty = Slurp(root / "tty.txt");
    EXPECT_NE(tty.find("Total files progress: 100.00% complete."), std::string::npos) << tty;
    // With several files in hand at once, no per-file progress line is drawn.
    EXPECT_EQ(tty.find("File progress:"), std::string::npos) << tty;
}

// A run killed outright leaves its staging folder in the output folder: the next run
// there removes those of runs that are gone, and nothing else.
TEST_F(TavrinRepair, StagingFoldersOfKilledRunsAreClearedByTheNextRun)
{
    // The setup script builds staging folders in out in several states, then runs the program and
    // exits with its status.
    const std::string setUp = R"(
import fcntl, os, subprocess, sys, time
out = "out"
def staging(name, lock):
    os.mkdir(os.path.join(out, name), 0o700)
    with open(os.path.join(out, name, "TAVRINREP_x.odb"), "w") as part:
        part.write("half written")
    if lock is None:
        return None
    held = open(os.path.join(out, name, ".lock"), "w")
    if lock:
        fcntl.flock(held, fcntl.LOCK_EX)
    held.write(MARKER)
    held.flush()
    return held
# What a run writes into its lock once it holds it.
MARKER = "tavrin-lumiq run folder lock v1 (0c5e7a91d2f3): removed once no run holds it\n"
staging(".tavrin-repair-dead01", False)          # killed: its lock is free
live = staging(".tavrin-repair-live01", True)    # a run still working
staging(".tavrin-repair-nolk01", None)           # no lock: perhaps the user's, however old
old = time.time() - 3600
os.utime(os.path.join(out, ".tavrin-repair-nolk01"), (old, old))
staging(".tavrin-repair-nolk02", None)           # perhaps a run making its lock right now
staging(".tavrin-repair-other-name", False)      # not a name of ours
os.mkdir("elsewhere")
with open("elsewhere/.lock", "w") as keep:
    keep.write("")
os.symlink(os.path.abspath("elsewhere"), os.path.join(out, ".tavrin-repair-link01"))
os.mkdir(os.path.join(out, ".tavrin-repair-lock01"), 0o700)
os.symlink(os.path.abspath("elsewhere/.lock"), os.path.join(out, ".tavrin-repair-lock01", ".lock"))
sys.exit(subprocess.call(sys.argv[1:]))
)";
    // The script is written into root and run from there, so its relative "out" is root/out.
    std::ofstream(root / "setup.py") << setUp;
    // The program's command line is handed to setup.py as arguments and run by subprocess.call
    // after the folders exist.
    const std::string command = "cd " + Quote(root.string()) + " && TMPDIR=" + Quote((root / "tmp").string()) +
                                " /usr/bin/python3 setup.py " + Quote(TAVRIN_REPAIR_EXE) + " -q -o out " +
                                Fixture("intact.odb") + " 2>err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << Slurp(root / "err.txt");
    // Of all the staging folders, only .tavrin-repair-dead01 (lock file present, not held) is
    // gone; the held lock, the missing locks, the foreign name and both links remain.
    EXPECT_EQ(Entries(root / "out"),
              (std::vector<std::string>{".tavrin-repair-link01", ".tavrin-repair-live01", ".tavrin-repair-lock01",
                                        ".tavrin-repair-nolk01", ".tavrin-repair-nolk02", ".tavrin-repair-other-name",
                                        "TAVRINREP_intact.odb", "intact.odb_MediaContent"}));
    // The live run's half-written file is left untouched.
    EXPECT_TRUE(fs::exists(root / "out/.tavrin-repair-live01/TAVRINREP_x.odb"));
    // The file behind the linked lock is not removed through the link.
    EXPECT_TRUE(fs::exists(root / "elsewhere/.lock"));
}

// A package of fake members: the report lists its first hundred failures and counts the
// rest, and the log says so in one line.
TEST_F(TavrinRepair, JsonReportCountsFailuresPastAHundred)
{
    // Each size, the method and the name length go into one byte followed by zeros, so each value
    // must be under 256.
    auto header = [](const std::string& name, char method, char compressed, char uncompressed) {
        return std::string("PK\3\4\x14\0\0\0", 8) + method + std::string("\0\0\0\x21\0\0\0\0", 9) + compressed +
               std::string("\0\0\0", 3) + uncompressed + std::string("\0\0\0", 3) + static_cast<char>(name.size()) +
               std::string("\0\0\0", 3) + name;
    };
    const std::string mimetype = "application/vnd.oasis.opendocument.base";
    // The mimetype member is stored, method 0, with equal sizes.
    std::string package = header("mimetype", 0, static_cast<char>(mimetype.size()), static_cast<char>(mimetype.size())) + mimetype;
    // 103 members of method 8 that claim 4 bytes packed and 100 unpacked, each followed by four
    // 0xff bytes.
    for (int i = 0; i < 103; ++i)
        package += header("fake/" + std::to_string(i), 8, 4, 100) + "\xff\xff\xff\xff";
    // A std::string is written in full, embedded zero bytes included, so no length is needed here.
    std::ofstream(root / "fake.odb", std::ios::binary) << package;
    // The mimetype member is written and the fake ones are lost, so the status is 3.
    ASSERT_EQ(Run("--json -o out fake.odb"), 3) << err;
    std::ofstream(root / "report.json") << out;
    const std::string check = R"(
import json, sys
p = json.load(open(sys.argv[1]))["packages"][0]
assert p["result"] == "saved-with-losses" and p["members_found"] == 101 and p["members_written"] == 1, p
assert p["members_not_recovered"] == ["fake/%d" % i for i in range(100)], p
assert p["failed_members_not_listed"] == 3 and p["lost_members_not_listed"] == 0, p
)";
    std::ofstream(root / "check.py") << check;
    const std::string command =
        "/usr/bin/python3 " + Quote((root / "check.py").string()) + " " + Quote((root / "report.json").string());
    EXPECT_EQ(std::system(command.c_str()), 0) << out;
    // The 3 unlisted failures are named once, as a count, in a single log line.
    EXPECT_NE(err.find("fake.odb 3 more members could not be recovered whole, they are not listed one by one....\n"),
              std::string::npos);
    // Log lines for single members stop at fake/99, matching the hundred names listed in the
    // report.
    EXPECT_EQ(err.find("member fake/100 "), std::string::npos);
}

// Never a file named on the command line, and no earlier output unless --force.
TEST_F(TavrinRepair, OutputsReplaceNoInputAndNoEarlierOutputWithoutForce)
{
    fs::create_directories(root / "docs");
    fs::copy_file(kFixtures + "/intact.odb", root / "docs/Sales.odb");
    // The second operand sits exactly where the first operand's output would go.
    fs::copy_file(kFixtures + "/content-xml-short.odb", root / "docs/TAVRINREP_Sales.odb");
    // Kept to prove that the second operand is never overwritten.
    const std::string second = Slurp(root / "docs/TAVRINREP_Sales.odb");
    // Run once without --force and once with it; the input is kept either way.
    for (const char* force : {"", "--force "}) {
        // Sales.odb is not saved, so the status is 1.
        EXPECT_EQ(Run(std::string("-q ") + force + "-o docs docs/Sales.odb docs/TAVRINREP_Sales.odb"), 1) << force;
        EXPECT_EQ(Slurp(root / "docs/TAVRINREP_Sales.odb"), second) << "an input was replaced " << force;
        EXPECT_NE(err.find("tavrin-repair: docs/Sales.odb: not saved: TAVRINREP_Sales.odb cannot be used (it is "),
                  std::string::npos)
            << err;
    }
    // err now holds the --force run, whose log line gives the reason: the name belongs to an
    // operand.
    EXPECT_NE(err.find("docs/Sales.odb saving of file skipped, TAVRINREP_Sales.odb cannot be used (it is one of the "
                       "files given to repair, it is not replaced)....\n"),
              std::string::npos)
        << err;

    // An earlier output that is no input: kept, then replaced on request.
    std::ofstream(root / "out/TAVRINREP_intact.odb") << "earlier";
    // --no-media keeps the run to a single output name, the one already in the way.
    EXPECT_EQ(Run("-q --no-media -o out " + Fixture("intact.odb")), 1);
    const std::string kept = "TAVRINREP_intact.odb cannot be used (it already exists, give --force to replace it)";
    // Under -q stderr holds just these two lines: the log line and the error.
    EXPECT_EQ(err, kFixtures + "/intact.odb saving of file skipped, " + kept + "....\n" + "tavrin-repair: " +
                       kFixtures + "/intact.odb: not saved: " + kept + "\n");
    EXPECT_EQ(Slurp(root / "out/TAVRINREP_intact.odb"), "earlier");
    // With --force the earlier output is replaced.
    EXPECT_EQ(Run("-q --force --no-media -o out " + Fixture("intact.odb")), 0) << err;
    EXPECT_NE(Slurp(root / "out/TAVRINREP_intact.odb"), "earlier");
    // The earlier file was replaced in place and no media folder was made.
    EXPECT_EQ(Entries(root / "out"), std::vector<std::string>{"TAVRINREP_intact.odb"});
}

// A media folder that is a link is not written through, even with --force.
TEST_F(TavrinRepair, MediaFolderThatIsALinkIsRefused)
{
    // The victim folder and its file must come through the run unchanged.
    fs::create_directories(root / "victim");
    std::ofstream(root / "victim/thumbnail.png") << "precious";
    // The media folder's name is a symbolic link to another folder.
    fs::create_directory_symlink(root / "victim", root / "out/intact.odb_MediaContent");
    // Even with --force the link is refused, the package is still saved, and the status is 3.
    EXPECT_EQ(Run("-q --force -o out " + Fixture("intact.odb")), 3);
    EXPECT_NE(err.find("intact.odb media folder intact.odb_MediaContent cannot be used (it is a link or not a folder), "
                       "its pictures are not copied....\n"),
              std::string::npos)
        << err;
    // Nothing was added to the folder behind the link.
    EXPECT_EQ(Entries(root / "victim"), std::vector<std::string>{"thumbnail.png"});
    EXPECT_EQ(Slurp(root / "victim/thumbnail.png"), "precious");
    EXPECT_TRUE(fs::exists(root / "out/TAVRINREP_intact.odb"));
}

TEST_F(TavrinRepair, KeepWorkspaceThatIsTheOutputFolderIsAUsageError)
{
    // Mode 0755 is set here so that any change the run makes to it would show.
    fs::permissions(root / "out", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    std::ofstream(root / "out/keep.txt") << "mine";
    // The trailing slash still names the same folder as -o out, and that is refused with status 2.
    EXPECT_EQ(Run("-o out --keep-workspace out/ " + Fixture("intact.odb")), 2);
    EXPECT_EQ(err, "tavrin-repair: --keep-workspace: the workspace folder cannot be the output folder\n"
                   "Try 'tavrin-repair --help' for more information.\n");
    // Nothing in out was removed or added.
    EXPECT_EQ(Entries(root / "out"), std::vector<std::string>{"keep.txt"});
    // Only the permission bits are compared; the run did not change them.
    EXPECT_EQ(fs::status(root / "out").permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                  fs::perms::others_exec);
}

// Losses and failures are said under -q, with the file they are about; the closing
// message says "completed" only when something was saved.
TEST_F(TavrinRepair, QuietStillNamesFailuresAndLosses)
{
    // Under -q, a missing file gives one error line and nothing else.
    EXPECT_EQ(Run("-q -o out missing.odb"), 1);
    EXPECT_EQ(err, "tavrin-repair: missing.odb: No such file or directory\n");
    EXPECT_EQ(out, "");

    EXPECT_EQ(Run("-q -o out " + Fixture("flipped-bytes-in-deflated-member.odb")), 3);
    EXPECT_EQ(out, "");
    // The member's own loss line stays on stderr under -q.
    EXPECT_NE(err.find("flipped-bytes-in-deflated-member.odb member "), std::string::npos) << err;
    EXPECT_NE(err.find("flipped-bytes-in-deflated-member.odb: saved with losses ("), std::string::npos) << err;

    // Without -q, a run that saved nothing does not say "completed" and says "no file was saved".
    EXPECT_EQ(Run("-o out " + Fixture("not-a-zip.odb")), 1);
    EXPECT_EQ(err.find("completed"), std::string::npos) << err;
    EXPECT_NE(err.find("tavrin-repair: no file was saved\n"), std::string::npos) << err;
    EXPECT_EQ(Run("-o out --no-media " + Fixture("intact.odb")), 0);
    // When something was saved, the closing message does say "completed".
    EXPECT_NE(err.find("File(s) saving process has been completed."), std::string::npos) << err;
}

TEST_F(TavrinRepair, UsageErrorsPointToHelp)
{
    // A lone "-", an unknown option, -o with no folder and no arguments at all are each a usage
    // error with status 2, pointing to --help without printing the usage text.
    for (const char* arguments : {"-", "--bogus x.odb", "-o", ""}) {
        EXPECT_EQ(Run(arguments), 2) << arguments;
        EXPECT_NE(err.find("\nTry 'tavrin-repair --help' for more information.\n"), std::string::npos) << err;
        EXPECT_EQ(err.find("Usage:"), std::string::npos) << err;
    }
    // Short options can be combined, with -o taking the next word.
    EXPECT_EQ(Run("-qo out " + Fixture("intact.odb")), 0) << err;
    // The --output=out form works, and -q after an operand is still an option.
    EXPECT_EQ(Run("--force --output=out " + Fixture("intact.odb") + " -q"), 0) << err;
}

// Paths reach the terminal escaped like member names; the JSON report is valid UTF-8
// whatever bytes a path holds, and gives them back exactly.
TEST_F(TavrinRepair, PathsAreEscapedAndTheReportIsValidUtf8)
{
    // The name holds ESC and BEL control bytes and a byte above 0x7f.
    const std::string hostile = "a\x1b]0;owned\x07\x1b[2Jb\x9b.odb";
    fs::copy_file(kFixtures + "/intact.odb", root / hostile);
    // The second name is left unquoted; the shell passes its bytes through as they are.
    EXPECT_EQ(Run("--no-media -o out " + Quote(hostile) + " gone\x1b[31m.odb"), 1);
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_EQ(err.find('\x1b'), std::string::npos);
    // Each control byte and the high byte appear as \x escapes.
    EXPECT_NE(out.find("a\\x1b]0;owned\\x07\\x1b[2Jb\\x9b.odb  Repaired....\n"), std::string::npos) << out;
    EXPECT_NE(err.find("tavrin-repair: gone\\x1b[31m.odb: No such file or directory\n"), std::string::npos) << err;

    // --force is needed because the first run already saved this package.
    EXPECT_EQ(Run("--json -q --force --no-media -o out " + Quote(hostile)), 0) << err;
    std::ofstream(root / "report.json") << out;
    const std::string check = R"(
import json, sys
raw = open(sys.argv[1], "rb").read()
d = json.loads(raw.decode("utf-8"))  # strict: fails on any byte that is no UTF-8
(p,) = d["packages"]
assert p["path"].encode("utf-8", "surrogateescape") == sys.argv[2].encode("utf-8", "surrogateescape"), p["path"]
assert p["result"] == "saved", p
)";
    std::ofstream(root / "check.py") << check;
    // The raw name is passed as an argument so that Python's surrogateescape decoding can compare
    // it with the report's path byte for byte.
    const std::string command = "/usr/bin/python3 " + Quote((root / "check.py").string()) + " " +
                                Quote((root / "report.json").string()) + " " + Quote(hostile);
    EXPECT_EQ(std::system(command.c_str()), 0) << out;
}

// The progress goes to standard error, so `> log` keeps it on the terminal, and a
// terminal that cannot move its cursor gets none.
TEST_F(TavrinRepair, ProgressIsOnStandardErrorAndNotOnADumbTerminal)
{
    // stdout goes to a file, so only stderr reaches the pseudo-terminal.
    const std::string inner = "cd " + Quote(root.string()) + " && " + Quote(TAVRIN_REPAIR_EXE) + " --force -o out " +
                              Fixture("intact.odb") + " >log.txt";
    const std::string command = "script -qfec " + Quote(inner) + " /dev/null >" + Quote((root / "tty.txt").string());
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The progress is drawn on the terminal even though the log was redirected.
    EXPECT_NE(Slurp(root / "tty.txt").find("Total files progress: 100.00% complete."), std::string::npos);
    const std::string log = Slurp(root / "log.txt");
    EXPECT_NE(log.find("  Repaired....\n"), std::string::npos);
    // The redirected log holds neither progress nor escape sequences.
    EXPECT_EQ(log.find("% complete"), std::string::npos);
    EXPECT_EQ(log.find('\x1b'), std::string::npos);

    // TERM=dumb is exported inside the pseudo-terminal before the program starts.
    const std::string dumb = "script -qfec " + Quote("export TERM=dumb; " + inner) + " /dev/null >" +
                             Quote((root / "tty.txt").string());
    ASSERT_EQ(std::system(dumb.c_str()), 0);
    const std::string tty = Slurp(root / "tty.txt");
    // No erase-line, no cursor-up, and no progress text at all on a terminal of that kind.
    EXPECT_EQ(tty.find("\033[K"), std::string::npos);
    EXPECT_EQ(tty.find("\033[1A"), std::string::npos);
    EXPECT_EQ(tty.find("% complete"), std::string::npos);
}

// However the run ends, nothing of it is left: no staging folder, no workspace, no
// part file.
TEST_F(TavrinRepair, ClosedPipeFileSizeLimitAndEarlyTerminationLeaveNothingBehind)
{
    // Three packages, so the run is still going when the pipe or signal cuts it off.
    const std::string files = Fixture("intact.odb") + " " + Fixture("no-central-directory.odb") + " " +
                              Fixture("hole-of-zeros.odb");
    const std::string env = "cd " + Quote(root.string()) + " && TMPDIR=" + Quote((root / "tmp").string()) + " ";
    // A name in out that starts with '.' would be a staging folder left behind.
    auto expectClean = [&](const char* how) {
        for (const std::string& name : Entries(root / "out"))
            EXPECT_NE(name[0], '.') << how << ": left " << name;
        EXPECT_TRUE(Entries(root / "tmp").empty()) << how;
    };

    // Nobody reads the output (`| head` gone): the run stops as on Ctrl-C, with no
    // SIGPIPE death, and saves nothing.
    const std::string closed = R"(
import os, sys
read, write = os.pipe()
os.close(read)
os.dup2(write, 1)
os.execv(sys.argv[1], sys.argv[1:])
)";
    // The script makes a pipe, closes its read end, puts the write end on stdout, then execs the
    // program.
    std::ofstream(root / "closed.py") << closed;
    // The status is written to a file, because system returns the status of the last command, the
    // echo.
    const std::string pipe = env + "/usr/bin/python3 closed.py " + Quote(TAVRIN_REPAIR_EXE) + " -o out " + files +
                             " 2>err.txt; echo $? >status.txt";
    ASSERT_EQ(std::system(("bash -c " + Quote(pipe)).c_str()), 0);
    // The closed pipe gives status 1 rather than a death by signal.
    EXPECT_EQ(Slurp(root / "status.txt"), "1\n") << Slurp(root / "err.txt");
    EXPECT_TRUE(Entries(root / "out").empty());
    expectClean("closed pipe");

    // Files may not grow past 1 KiB: the archive fails, the run says so and cleans up.
    const std::string limited = env + "ulimit -f 1; " + Quote(TAVRIN_REPAIR_EXE) + " -q -o out " +
                                Fixture("intact.odb") + " 2>err.txt; echo $? >status.txt";
    ASSERT_EQ(std::system(("bash -c " + Quote(limited)).c_str()), 0);
    EXPECT_EQ(Slurp(root / "status.txt"), "1\n");
    // The reason is reported as "File too large".
    EXPECT_NE(Slurp(root / "err.txt").find("File too large"), std::string::npos) << Slurp(root / "err.txt");
    expectClean("file size limit");

    // A SIGTERM already waiting when the program starts, before any thread of its own.
    const std::string early = R"(
import os, signal, sys
signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGTERM])
os.kill(os.getpid(), signal.SIGTERM)
os.execv(sys.argv[1], sys.argv[1:])
)";
    std::ofstream(root / "early.py") << early;
    const std::string term = env + "/usr/bin/python3 early.py " + Quote(TAVRIN_REPAIR_EXE) + " -q -o out " + files +
                             " 2>err.txt; echo $? >status.txt";
    ASSERT_EQ(std::system(("bash -c " + Quote(term)).c_str()), 0);
    // The program ends with status 130, saves nothing and leaves no folders.
    EXPECT_EQ(Slurp(root / "status.txt"), "130\n") << Slurp(root / "err.txt");
    EXPECT_TRUE(Entries(root / "out").empty());
    expectClean("early SIGTERM");
}

} // namespace
