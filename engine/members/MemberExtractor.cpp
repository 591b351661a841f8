#include "engine/members/MemberExtractor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/members/PackageTree.h"
#include "engine/report/MemberDefect.h"
#include "engine/common/TextUtil.h"
#include "engine/members/UnreadableNames.h"
#include "platform/AtomicFileWriter.h"
#include "platform/FileDescriptor.h"
#include "platform/FileIo.h"
#include "platform/PathJoin.h"
#include "platform/SystemError.h"
#include "zip/MemberSource.h"

namespace tavrin {
namespace {

// Members are streamed through a buffer of at most this size, whatever their length.
constexpr std::size_t kChunkSize = std::size_t{1} << 20;

using platform::FileDescriptor;

// Records what went wrong with a member. The report's words are the defect's, followed
// by `detail`; with `withText` false they are the detail alone, for failures whose log
// line names the defect itself.
void SetDefect(MemberReport& report, MemberOutcome outcome, MemberDefect defect, const std::string& detail = {},
               bool withText = true)
{
    report.outcome = outcome;
    report.defect = defect;
    if (!withText)
        report.error = detail;
    else
        report.error = detail.empty() ? std::string(DefectText(defect)) : DefectText(defect, detail);
}

// A member file written through an atomic writer: no partial member is ever left under
// its name, and a member whose data breaks at once costs no file made and removed
// again. Or the member's bytes in memory, for a member the package folder holds there.
class PendingFile : public zip::MemberSink {
public:
    // Into `memory` when it is given, else into a file at `target`.
    PendingFile(const std::string& target, std::string* memory) : memory_(memory)
    {
        if (memory_ != nullptr)
            memory_->clear();
        else
            file_.emplace(target, 0644);
    }

    bool ok() const { return memory_ != nullptr ? !outOfMemory_ : file_->Ok(); }
    std::string error() const
    {
        if (ok())
            return {};
        return platform::SystemErrorText(memory_ != nullptr ? ENOMEM : file_->Error());
    }
    bool Write(const unsigned char* data, std::size_t size) override
    {
        if (memory_ != nullptr) {
            try {
                memory_->append(reinterpret_cast<const char*>(data), size);
            } catch (const std::bad_alloc&) {
                outOfMemory_ = true;
                return false;
            }
        } else if (!file_->Write(data, size)) {
            return false;
        }
        return true;
    }

    bool Truncate(std::uint64_t size)
    {
        if (memory_ == nullptr)
            return file_->Truncate(size);
        memory_->resize(std::min<std::uint64_t>(size, memory_->size()));
        return true;
    }
    bool Commit() { return memory_ != nullptr ? ok() : file_->Commit(); }

private:
    std::optional<platform::AtomicFileWriter> file_;
    std::string* memory_ = nullptr;
    bool outOfMemory_ = false;
};

// A member's bytes on their way to its file, held back a chunk at a time: a chunk goes
// on only once it is full or the member came out whole, so a member that breaks within
// its first chunk costs no file at all. The chunk the damage fell in is let go, or
// written too when the member's readable start is salvaged. Notes where the last whole
// line of what went through ends.
class ChunkedOutput : public zip::MemberSink {
public:
    // `findLines`: whether the end of the last whole line is wanted (a salvage that keeps
    // whole lines); other members are not searched for line ends.
    ChunkedOutput(PendingFile& out, std::uint64_t size, bool findLines)
        : out_(out), capacity_(std::clamp<std::uint64_t>(size, 1, kChunkSize)), findLines_(findLines)
    {
    }

    bool Ready()
    {
        chunk_.reset(new (std::nothrow) unsigned char[capacity_]);
        return chunk_ != nullptr;
    }

    bool Write(const unsigned char* data, std::size_t size) override
    {
        while (size > 0) {
            const std::size_t take = std::min(size, capacity_ - held_);
            std::memcpy(chunk_.get() + held_, data, take);
            if (findLines_)
                NoteLines(chunk_.get() + held_, take);
            held_ += take;
            data += take;
            size -= take;
            if (held_ == capacity_ && !Flush())
                return false;
        }
        return true;
    }

    // Writes what is held; false when the file refused it.
    bool Flush()
    {
        if (held_ > 0 && !out_.Write(chunk_.get(), held_))
            return false;
        written_ += held_;
        held_ = 0;
        return true;
    }
    // Bytes that went on to the file.
    std::uint64_t Written() const { return written_; }
    std::uint64_t WholeLinesEnd() const { return wholeLinesEnd_; }

private:
    void NoteLines(const unsigned char* data, std::size_t size)
    {
        if (const void* end = size > 0 ? ::memrchr(data, '\n', size) : nullptr)
            wholeLinesEnd_ = written_ + held_ + static_cast<std::uint64_t>(static_cast<const unsigned char*>(end) - data) + 1;
    }

    PendingFile& out_;
    std::size_t capacity_;
    bool findLines_;
    std::unique_ptr<unsigned char[]> chunk_;
    std::size_t held_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t wholeLinesEnd_ = 0; // bytes up to and including the last line end
};

// Copies a member taken as stored; returns the CRC-32 of what was copied.
std::uint32_t CopyStored(const PackageEntry& entry, int package, PendingFile& out, MemberReport& report)
{
    zip::MemberWindow window(package, entry.dataOffset, entry.compressedSize);
    window.WithChunks(kChunkSize, kChunkSize);
    const zip::DecodeResult copied =
        zip::DecodeMember(window, zip::MemberCoding::Stored, {entry.compressedSize, std::nullopt}, out);
    report.bytesWritten = copied.bytesOut;
    switch (copied.stop) {
    case zip::DecodeStop::Complete:
        report.outcome = MemberOutcome::Written;
        // A stored member's data is its compressed size long, whatever the other size said.
        report.uncompressedSize = entry.compressedSize;
        break;
    case zip::DecodeStop::ReadFailed:
        SetDefect(report, MemberOutcome::NotRead, MemberDefect::ReadFailed, platform::SystemErrorText(copied.systemError),
                  false);
        break;
    case zip::DecodeStop::SinkFailed:
        SetDefect(report, MemberOutcome::NotWritten, MemberDefect::WriteFailed, out.error(), false);
        break;
    case zip::DecodeStop::NoMemory: SetDefect(report, MemberOutcome::NotRead, MemberDefect::NoMemory); break;
    default: SetDefect(report, MemberOutcome::CutShort, MemberDefect::CutShort, {}, false); break; // the package ends inside the member
    }
    return copied.crc;
}

// Inflates a member; returns the CRC-32 of what came out.
std::uint32_t Inflate(const PackageEntry& entry, int package, PendingFile& out, MemberReport& report,
                      SalvageRule salvage)
{
    ChunkedOutput chunked(out, entry.uncompressedSize, salvage == SalvageRule::WholeLines);
    if (!chunked.Ready()) {
        SetDefect(report, MemberOutcome::NotInflated, MemberDefect::NoMemory);
        return 0;
    }
    zip::MemberWindow window(package, entry.dataOffset, entry.compressedSize);
    const zip::DecodeResult read =
        zip::DecodeMember(window, zip::MemberCoding::RawDeflate, {entry.uncompressedSize, std::nullopt}, chunked);
    if (read.stop == zip::DecodeStop::SinkFailed) {
        report.bytesWritten = chunked.Written();
        SetDefect(report, MemberOutcome::NotWritten, MemberDefect::WriteFailed, out.error(), false);
        return read.crc;
    }
    const bool endedShort = read.stop == zip::DecodeStop::StreamEnded;
    // A stream that ended short yet inflated to the recorded CRC is the member whole: it
    // is the declared size that is wrong, and no member should be lost over it.
    if (read.stop == zip::DecodeStop::Complete || (endedShort && entry.recordedCrc != 0 && read.crc == entry.recordedCrc)) {
        if (!chunked.Flush()) {
            report.bytesWritten = chunked.Written();
            SetDefect(report, MemberOutcome::NotWritten, MemberDefect::WriteFailed, out.error(), false);
            return read.crc;
        }
        report.outcome = MemberOutcome::Written;
        report.bytesWritten = chunked.Written();
        // The report gives the member's real size, not the one the header got wrong.
        report.uncompressedSize = static_cast<std::uint32_t>(report.bytesWritten);
        return read.crc;
    }
    switch (read.stop) {
    case zip::DecodeStop::StreamEnded: SetDefect(report, report.outcome, MemberDefect::DataEndsEarly); break;
    case zip::DecodeStop::FileEnded: SetDefect(report, report.outcome, MemberDefect::PackageEndsInside); break;
    case zip::DecodeStop::ReadFailed:
        SetDefect(report, report.outcome, MemberDefect::ReadFailed, platform::SystemErrorText(read.systemError));
        break;
    case zip::DecodeStop::NoMemory: SetDefect(report, report.outcome, MemberDefect::NoMemory); break;
    default: SetDefect(report, report.outcome, MemberDefect::DataDamaged); break; // broken, or running past its size
    }
    // A stream cut off or broken by damage has a readable start to salvage, and so has one
    // that ended cleanly short of its declared size: a flipped bit inside the compressed
    // data can turn a block into the final one, and the rows before it are still sound.
    const bool brokenOff = read.stop == zip::DecodeStop::FileEnded || read.stop == zip::DecodeStop::ReadFailed ||
                           read.stop == zip::DecodeStop::DataError || read.stop == zip::DecodeStop::WindowEnded;
    if (salvage != SalvageRule::None && (brokenOff || endedShort) && chunked.Flush()) {
        const std::uint64_t keep = salvage == SalvageRule::WholeLines ? chunked.WholeLinesEnd() : chunked.Written();
        if (keep > 0 && out.Truncate(keep)) {
            report.outcome = MemberOutcome::Salvaged;
            report.bytesWritten = keep;
            return read.crc;
        }
    }
    report.outcome = MemberOutcome::NotInflated;
    report.bytesWritten = 0;
    return read.crc;
}

// Words in the log for what the scan found but could not size, by the method it names.
constexpr const char* kStoredSizesLostLine = "is stored, its sizes are lost and no data descriptor behind its data gives them";

std::string FailureLine(const std::string& packagePath, const MemberReport& member, SalvageRule salvage,
                        bool lostStored = false)
{
    // A member without a name is known by where its data starts.
    const std::string name = member.name.empty()
                                 ? "without a name at byte " + std::to_string(member.dataOffset)
                                 : PrintableName(member.name);
    if (member.defect == MemberDefect::HeaderCutOff)
        return packagePath + " member " + (member.name.empty() ? std::string("without a name") : name) +
               " at byte " + std::to_string(member.dataOffset) + " is left out, " + DefectText(member.defect) +
               "....\r\n";
    if (member.defect == MemberDefect::FolderWithData)
        return packagePath + " member " + name + " " + member.error + "....\r\n";
    if (member.defect == MemberDefect::MethodNotDecoded)
        return packagePath + " member " + name + " is " + member.error + ", it is left out....\r\n";
    if (lostStored)
        return packagePath + " member " + name + " " + kStoredSizesLostLine + ", it is left out....\r\n";
    switch (member.outcome) {
    case MemberOutcome::CutShort:
        return packagePath + " member " + name + " " + DefectText(MemberDefect::CutShort) + ", " + std::to_string(member.bytesWritten) + " of " +
               std::to_string(member.compressedSize) + " bytes recovered....\r\n";
    case MemberOutcome::NotInflated:
        return packagePath + " member " + name + " could not be inflated (" + member.error +
               ") and is left out....\r\n";
    case MemberOutcome::NotWritten:
        return packagePath + " member " + name + " could not be written (" + member.error +
               ") and is left out....\r\n";
    case MemberOutcome::NotRead:
        return packagePath + " member " + name + " could not be read from the package (" + member.error +
               ") and is left out....\r\n";
    case MemberOutcome::Salvaged:
        return packagePath + " member " + name + " could not be inflated whole (" + member.error + "), its first " +
               std::to_string(member.bytesWritten) + " of " + std::to_string(member.uncompressedSize) + " bytes" +
               (salvage == SalvageRule::WholeLines ? ", up to the last complete line," : "") +
               " are kept....\r\n";
    case MemberOutcome::Written:
        break;
    }
    return {};
}

bool SizedByInflation(const PackageEntry& entry)
{
    return entry.sizeSource == SizeSource::Inflation || entry.sizeSource == SizeSource::InflationAndDescriptor ||
           entry.sizeSource == SizeSource::CompressedSizeCorrected;
}

std::string Hex32(std::uint32_t value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

std::string CrcMismatchLine(const std::string& packagePath, const MemberReport& member)
{
    return packagePath + " member " + PrintableName(member.name) + " " + DefectText(MemberDefect::CrcMismatch) + " (" +
           Hex32(member.recordedCrc) + ", written " + Hex32(member.writtenCrc) +
           "), its bytes are damaged and kept as they came....\r\n";
}

std::string SizedByInflationLine(const std::string& packagePath, const PackageEntry& entry)
{
    if (entry.sizeSource == SizeSource::CompressedSizeCorrected)
        return packagePath + " member " + PrintableName(entry.name) +
               " had a wrong compressed size, its end was found by inflating it: " +
               std::to_string(entry.compressedSize) + " bytes inflate to " + std::to_string(entry.uncompressedSize) +
               " with the CRC-32 and size the package recorded....\r\n";
    return packagePath + " member " + PrintableName(entry.name) + " had lost its sizes, its end was found by inflating it" +
           (entry.sizeSource == SizeSource::InflationAndDescriptor ? " and its data descriptor agrees" : "") + ": " +
           std::to_string(entry.compressedSize) + " bytes inflate to " + std::to_string(entry.uncompressedSize) +
           "....\r\n";
}

} // namespace

int CreateMemberFolders(const std::string& folder, std::string& name, BatchReporter& view, CreatedFolders* created,
                        std::uint32_t distinctNumber)
{
    const std::string relative = SafeMemberPath(name, distinctNumber);
    const std::string base = platform::WithTrailingSlash(folder);
    if (relative.empty()) {
        name.clear();
        return 0;
    }
    std::size_t slash = relative.find('/');
    const bool hasFolders = slash != std::string::npos;
    while (slash != std::string::npos) {
        const std::string sub = base + relative.substr(0, slash + 1);
        if (created == nullptr || created->insert(sub).second) {
            if (::mkdir(sub.c_str(), 0755) != 0 && errno != EEXIST)
                view.MessageBox(platform::SystemErrorText(errno), "Tavrin Lumiq", kMbOkInformation);
        }
        slash = relative.find('/', slash + 1);
    }
    name = base + relative;
    return hasFolders ? 1 : 0;
}

MemberReport ExtractMember(const PackageEntry& entry, const std::string& packagePath, const std::string& targetPath,
                           int packageFd, std::string* memory, SalvageRule salvage)
{
    MemberReport report;
    report.name = entry.name;
    report.compressedSize = entry.compressedSize;
    report.uncompressedSize = entry.uncompressedSize;
    report.dataOffset = entry.dataOffset;
    report.sizeSource = entry.sizeSource;
    report.recordedCrc = entry.recordedCrc;
    if (entry.compressedSize == 0 && entry.uncompressedSize == 0)
        return report; // never listed; nothing to write
    // Its bytes are not the member's contents: nothing of them is saved under its name.
    if (IsForeignMethod(entry.method)) {
        SetDefect(report, MemberOutcome::NotInflated, MemberDefect::MethodNotDecoded, MethodNotDecodedText(entry.method),
                  false);
        return report;
    }

    if (targetPath.empty()) {
        SetDefect(report, MemberOutcome::NotWritten, MemberDefect::NameLeavesNothing);
        return report;
    }
    PendingFile out(targetPath, memory);

    // Equal sizes mean stored, whatever the method field said, and so does the method
    // stored whatever the sizes say (its data is the compressed size long); except for a
    // member sized by inflating it, which is deflated whatever its sizes happen to be.
    const bool sizedByInflation = SizedByInflation(entry);
    const bool stored =
        (entry.compressedSize == entry.uncompressedSize || entry.method == kMethodStored) && !sizedByInflation;
    FileDescriptor opened(packageFd >= 0 ? -1 : ::open(packagePath.c_str(), O_RDONLY | O_CLOEXEC));
    const int package = packageFd >= 0 ? packageFd : opened.Get();
    if (package < 0) {
        if (stored)
            SetDefect(report, MemberOutcome::NotWritten, MemberDefect::PackageNotOpened, platform::SystemErrorText(errno),
                      false);
        else
            SetDefect(report, MemberOutcome::NotInflated, MemberDefect::PackageNotOpened);
        return report;
    }
    std::uint32_t crc = 0;
    if (stored) {
        crc = CopyStored(entry, package, out, report);
        // Equal sizes do not prove a member stored: a small deflated member can come out
        // exactly as long as its contents. When the copy misses the recorded CRC, the
        // bytes are tried as a deflate stream, and what inflates to that CRC is kept.
        if (report.outcome == MemberOutcome::Written && entry.recordedCrc != 0 && crc != entry.recordedCrc) {
            std::string inflatedBytes;
            PendingFile inflated(targetPath, memory != nullptr ? &inflatedBytes : nullptr);
            MemberReport tried = report;
            tried.bytesWritten = 0;
            const std::uint32_t inflatedCrc = Inflate(entry, package, inflated, tried, salvage);
            if (tried.outcome == MemberOutcome::Written && inflatedCrc == entry.recordedCrc) {
                if (!inflated.Commit()) {
                    SetDefect(report, MemberOutcome::NotWritten, MemberDefect::WriteFailed, inflated.error(), false);
                    report.bytesWritten = 0;
                    return report;
                }
                if (memory != nullptr)
                    *memory = std::move(inflatedBytes);
                tried.writtenCrc = inflatedCrc;
                tried.crcCheck = CrcCheck::Matches;
                return tried;
            }
        }
    } else {
        crc = Inflate(entry, package, out, report, salvage);
    }

    if (report.outcome == MemberOutcome::Written || report.outcome == MemberOutcome::CutShort ||
        report.outcome == MemberOutcome::Salvaged) {
        if (!out.Commit()) {
            SetDefect(report, MemberOutcome::NotWritten, MemberDefect::WriteFailed, out.error(), false);
            report.bytesWritten = 0;
        } else if (report.outcome == MemberOutcome::Written && entry.recordedCrc != 0) {
            report.writtenCrc = crc;
            report.crcCheck = crc == entry.recordedCrc ? CrcCheck::Matches : CrcCheck::Mismatch;
            if (report.crcCheck == CrcCheck::Mismatch)
                report.defect = MemberDefect::CrcMismatch;
        }
    } else {
        report.bytesWritten = 0;
    }
    return report;
}

namespace {

// Where the members of one package go: small ones into the tree's memory while its
// budget lasts, everything else (and whatever did not come out whole) into the package
// folder. One path is only ever in one of the two places.
class MemberPlacement {
public:
    MemberPlacement(const std::string& base, PackageTree& tree) : base_(base), tree_(tree) {}

    MemberReport Extract(const PackageEntry& entry, const std::string& packagePath, const std::string& target,
                         int package, const CreatedFolders& created, SalvageRule salvage)
    {
        if (!tree_.KeepsMembersInMemory() || target.size() <= base_.size())
            return ExtractMember(entry, packagePath, target, package, nullptr, salvage);
        const std::string relative = target.substr(base_.size());
        const std::size_t size = entry.uncompressedSize;
        // A folder in the member's place, or a file in the place of its folder, fails
        // the member in the package folder; so it must fail, and it does there.
        const bool mayKeep = size > 0 && size <= PackageTree::kMaxMemoryMember && !SizedByInflation(entry) &&
                             written_.count(relative) == 0 && created.count(target + "/") == 0 &&
                             !tree_.MustBeFile(relative) && FitsAsFile(target) && ParentIsFolder(target);
        if (const std::size_t cost = PackageTree::Cost(relative, size); mayKeep && tree_.Reserve(cost)) {
            std::string bytes;
            MemberReport member = ExtractMember(entry, packagePath, target, package, &bytes, salvage);
            if (member.outcome == MemberOutcome::Written && !bytes.empty()) {
                tree_.Keep(relative, std::move(bytes), cost);
                return member;
            }
            // A member not recovered whole keeps what a file keeps of it.
            tree_.Unreserve(cost);
        }
        tree_.Drop(relative);
        written_.insert(relative);
        return ExtractMember(entry, packagePath, target, package, nullptr, salvage);
    }

    // A file in memory where a later member needs a folder goes to the package folder
    // first, so that the later member meets it there, as it would have as a file.
    void SpillFilesInTheWay(const std::string& memberName)
    {
        if (tree_.memoryFiles().empty())
            return;
        const std::string relative = SafeMemberPath(memberName);
        for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
            const std::string prefix = relative.substr(0, slash);
            if (tree_.memoryFiles().count(prefix) == 0)
                continue;
            if (tree_.MoveToFolder(prefix))
                written_.insert(prefix);
        }
    }

private:
    // Whether the file system takes the path as a file name: a member it could not write
    // as a file fails, in memory too, as it always did.
    static bool FitsAsFile(const std::string& target)
    {
        if (target.size() >= PATH_MAX)
            return false;
        std::size_t start = 0;
        for (std::size_t slash = target.find('/'); slash != std::string::npos; slash = target.find('/', start)) {
            if (slash - start > NAME_MAX)
                return false;
            start = slash + 1;
        }
        return target.size() - start <= NAME_MAX;
    }

    bool ParentIsFolder(const std::string& target)
    {
        const std::string parent = target.substr(0, target.rfind('/'));
        const auto [at, added] = parentIsFolder_.try_emplace(parent, false);
        if (added) {
            struct stat info {};
            at->second = ::lstat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        return at->second;
    }

    const std::string& base_;
    PackageTree& tree_;
    std::unordered_set<std::string> written_; // relative paths written to the package folder
    std::unordered_map<std::string, bool> parentIsFolder_;
};

} // namespace

MemberExtraction ExtractMembers(PackageTree& tree, const std::string& packagePath,
                                std::span<const PackageEntry> entries,
                                const ScannedPackage& scanned, BatchReporter& view, const ExtractionRules& rules)
{
    MemberExtraction extraction;
    const std::vector<LostMember>& lost = scanned.lost;
    const std::size_t count = entries.size() + lost.size();
    if (count == 0)
        return extraction;
    extraction.anyMember = true;
    // Without the scan's own descriptor, opened once for all members.
    const FileDescriptor opened(scanned.fd() >= 0 ? -1 : ::open(packagePath.c_str(), O_RDONLY | O_CLOEXEC));
    const int package = opened.IsOpen() ? opened.Get() : scanned.fd();
    const int range = static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(INT32_MAX)));
    view.SetProgressRange(ProgressBar::File, range);
    view.SetProgressPosition(ProgressBar::File, 0);

    const std::string base = platform::WithTrailingSlash(tree.folder());
    CreatedFolders created;
    MemberPlacement placement(base, tree);
    std::size_t failedListed = 0;
    // Members the scan found broken beyond the bound come after every listed failure.
    std::uint64_t failedNotListed = scanned.brokenNotKept;
    std::size_t nextListed = 0;
    std::size_t nextLost = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Lost members go in their place in file order, before the listed member that followed them.
        const bool takeLost = nextLost < lost.size() && (nextListed == entries.size() || lost[nextLost].listedBefore <= nextListed);
        MemberReport member;
        SalvageRule salvage = SalvageRule::None;
        bool lostStored = false;
        if (takeLost) {
            const LostMember& gone = lost[nextLost++];
            lostStored = gone.defect == MemberDefect::SizesLost && gone.entry.method == kMethodStored;
            member.name = gone.entry.name;
            member.dataOffset = gone.entry.dataOffset;
            member.sizeSource = gone.entry.sizeSource;
            member.outcome = MemberOutcome::NotInflated;
            member.defect = gone.defect;
            member.error = gone.error;
        } else {
            const PackageEntry& entry = entries[nextListed++];
            if (SizedByInflation(entry))
                view.AddLogLine(SizedByInflationLine(packagePath, entry), kBlack);
            else if (entry.sizeSource == SizeSource::RecordedCrc)
                view.AddLogLine(packagePath + " member " + PrintableName(entry.name) +
                                    " had lost its sizes, its end was found where its bytes give the CRC-32 the "
                                    "package recorded: " +
                                    std::to_string(entry.compressedSize) + " bytes....\r\n",
                                kBlack);
            placement.SpillFilesInTheWay(entry.name);
            std::string target = entry.name;
            CreateMemberFolders(base, target, view, &created, entry.distinctNumber);
            salvage = rules.SalvageRuleOf(entry.name);
            member = placement.Extract(entry, packagePath, target, package, created, salvage);
            member.distinctNumber = entry.distinctNumber;
        }
        if (member.outcome == MemberOutcome::Written || member.outcome == MemberOutcome::Salvaged ||
            (member.outcome == MemberOutcome::CutShort && member.bytesWritten > 0))
            ++extraction.membersRecovered;
        const std::string memberPath = SafeMemberPath(member.name, member.distinctNumber);
        if (rules.ReportWanted(memberPath))
            extraction.databaseMembers.push_back(member);
        if (!takeLost && memberPath == "content.xml" && member.outcome != MemberOutcome::NotInflated &&
            member.outcome != MemberOutcome::NotWritten && member.outcome != MemberOutcome::NotRead)
            extraction.contentXmlDamaged = member.outcome != MemberOutcome::Written || member.crcCheck == CrcCheck::Mismatch;
        // Lost members are bounded by the scan and all listed; other failures only up to
        // the bound, so a file of fake headers makes neither a report nor a log line each.
        // A member written with bytes that miss its recorded CRC is not whole either, and
        // fake headers of equal sizes are all written that way.
        const bool failed = member.outcome != MemberOutcome::Written;
        const bool notWhole = failed || member.crcCheck == CrcCheck::Mismatch;
        if (notWhole && !takeLost && failedListed == kMaxFailedMembersListed) {
            ++failedNotListed;
        } else {
            failedListed += notWhole && !takeLost ? 1 : 0;
            if (failed)
                view.AddLogLine(FailureLine(packagePath, member, salvage, lostStored), kRed);
            else if (member.crcCheck == CrcCheck::Mismatch)
                view.AddLogLine(CrcMismatchLine(packagePath, member), kRed);
            extraction.members.push_back(std::move(member));
        }
        view.SetProgressPosition(ProgressBar::File, static_cast<int>(std::min<std::size_t>(i, static_cast<std::size_t>(range))));
    }
    if (failedNotListed > 0) {
        view.AddLogLine(packagePath + " " + std::to_string(failedNotListed) +
                            " more members could not be recovered whole, they are not listed one by one....\r\n",
                        kRed);
        extraction.failedNotListed = failedNotListed;
    }
    if (scanned.lostNotKept > 0) {
        view.AddLogLine(packagePath + " " + std::to_string(scanned.lostNotKept) +
                            " more members had lost their sizes and could not be sized, they are left out....\r\n",
                        kRed);
        extraction.lostNotListed = scanned.lostNotKept;
    }
    return extraction;
}

} // namespace tavrin
