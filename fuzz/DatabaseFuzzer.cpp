// Any bytes as the files of a package's embedded database and the documents that name
// its tables, straight into a package folder without a ZIP around them, then the
// database repair of every engine: the HSQLDB script check and rebuild, the row carving,
// the names taken from content.xml and the forms, the log replay, and the Firebird
// backup salvage. The scan-extract harness reaches these steps only through whatever a
// mutated package still extracts; here each file's bytes mutate directly.
// Besides the sanitizers this checks what must hold for every input: nothing is written
// outside the package folder, nothing but plain files and folders is made, no work file
// is left behind, and a rebuilt script stays within the carver's bounds.
//
// Input: records of [tag][3-byte length LE][bytes]; a length past the end takes the
// rest. The tag's low 3 bits choose the file (kMembers); bits 3-4 what the extraction
// said of it (MemberAs). A file named twice is written again with a second report, as
// a package holding two copies of a member is extracted.
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/batch/DatabaseEngines.h"
#include "engine/hsqldb/HsqldbRowCarver.h"
#include "engine/members/PackageTree.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/ScratchFolder.h"
#include "platform/FileIo.h"
#include "platform/FolderTree.h"

using namespace tavrin;
using namespace tavrin::fuzz;

namespace {

// The files a database folder holds, and the documents its table names come from.
constexpr std::array<const char*, 8> kMembers = {
    "database/script",     "database/data", "database/backup",        "database/log",
    "database/properties", "content.xml",   "forms/Obj11/content.xml", "database/firebird.fbk",
};

// What the extraction said of a file: the repair decides by it (DatabaseMemberState).
enum class MemberAs { Whole, Salvaged, CrcMismatch, Unreported };

MemberReport ReportOf(const std::string& name, const std::string& bytes, MemberAs as)
{
    MemberReport report;
    report.name = name;
    const auto size = static_cast<std::uint32_t>(bytes.size());
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    report.compressedSize = size;
    report.uncompressedSize = size;
    report.bytesWritten = size;
    switch (as) {
    case MemberAs::Whole:
        report.recordedCrc = crc == 0 ? 1 : crc;
        report.writtenCrc = report.recordedCrc;
        report.crcCheck = CrcCheck::Matches;
        break;
    case MemberAs::Salvaged:
        // Only its readable start came out: the member was longer.
        report.outcome = MemberOutcome::Salvaged;
        report.uncompressedSize = size + 1 + size / 2;
        report.defect = MemberDefect::DataDamaged;
        report.error = "the data did not inflate whole";
        break;
    case MemberAs::CrcMismatch:
        report.recordedCrc = ~crc == 0 ? 1 : ~crc;
        report.writtenCrc = crc;
        report.crcCheck = CrcCheck::Mismatch;
        break;
    case MemberAs::Unreported:
        break;
    }
    return report;
}

std::size_t LinesOf(const std::string& path)
{
    std::string text;
    // Larger than any script the bounds allow, so a runaway rebuild shows as lines.
    if (platform::ReadWholeFile(path, text, std::size_t{1} << 30) != platform::FileReadResult::Read)
        return 0;
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ScratchFolder scratch;
    scratch.Empty();
    const std::string folder = scratch / "package";
    static const char* const kFolders[] = {"package", "package/database", "package/forms", "package/forms/Obj11"};
    for (const char* made : kFolders)
        if (::mkdir((scratch / made).c_str(), 0700) != 0)
            FuzzFailure("cannot create the package folder", made);

    PackageTree tree(folder);
    std::vector<MemberReport> reports;
    std::size_t inputLines = 0;
    for (std::size_t at = 0; at < size;) {
        const std::uint8_t tag = data[at++];
        std::size_t length = 0;
        for (int i = 0; i < 3 && at < size; ++i)
            length |= std::size_t{data[at++]} << (8 * i);
        length = std::min(length, size - at);
        const std::string name = kMembers[tag & 7];
        const std::string bytes(reinterpret_cast<const char*>(data + at), length);
        at += length;
        if (!tree.Write(name, bytes))
            FuzzFailure("cannot write a member", name.c_str());
        inputLines += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
        const auto as = static_cast<MemberAs>((tag >> 3) & 3);
        if (as != MemberAs::Unreported)
            reports.push_back(ReportOf(name, bytes, as));
    }

    // Each engine's repair on the folder, with the reports of the members it reads, as
    // the repair hands them over; an engine finds nothing to do in another's files.
    for (const DatabaseEngine* engine : DatabaseEngines()) {
        std::vector<MemberReport> read;
        for (const MemberReport& report : reports)
            if (engine->readsMember(report.name))
                read.push_back(report);
        engine->repair(tree, read);
    }

    static const std::string kPrefix = "package/";
    for (const platform::FolderTreeEntry& entry : platform::ListFolderTree(scratch.path())) {
        if (entry.path == "package")
            continue;
        if (entry.path.compare(0, kPrefix.size(), kPrefix) != 0)
            FuzzFailure("something was written outside the package folder", entry.path.c_str());
        if (entry.kind == platform::FolderTreeEntry::Other)
            FuzzFailure("something was made that is neither a file nor a folder", entry.path.c_str());
        if (entry.path.find(".tavrin-") != std::string::npos)
            FuzzFailure("a work file was left behind", entry.path.c_str());
    }

    // A rebuilt script holds what was there, the log's statements, a row line for each
    // row carved and a few lines for each table: a script beyond that is a rebuild that
    // repeats itself.
    constexpr std::size_t kLinesPerTable = 8;
    constexpr std::size_t kFixedLines = 64;
    const std::size_t mostLines = inputLines + HsqldbRowCarver::kMostRows +
                                  HsqldbRowCarver::kMostTables * kLinesPerTable + kFixedLines;
    if (LinesOf(tree.PathOf("database/script")) > mostLines)
        FuzzFailure("the rebuilt script is longer than its rows and tables allow");
    return 0;
}
