#include "engine/scan/UnsizedMemberRecovery.h"
#include "engine/scan/PackageBytes.h"
#include "platform/SystemError.h"
#include "zip/Crc32.h"
#include "zip/MemberSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace tavrin {
namespace {

// Reads start small and grow: most fake headers' streams break within a few bytes, and
// every byte read counts against the budget.
constexpr std::size_t kFirstChunkSize = std::size_t{1} << 12;
constexpr std::size_t kChunkSize = std::size_t{1} << 16;
constexpr std::uint64_t kLargestSize = std::numeric_limits<std::uint32_t>::max();
// Whether a member's data may end right before `at` (`at` bytes of `data` read, `size`
// in all): where another ZIP record's signature starts, or right after the end of a PNG
// (its IEND chunk and that chunk's CRC), a JPEG (EOI), a GIF (its trailer) or an XML
// document (a '>').
bool MayEndAt(const unsigned char* data, std::size_t at, std::size_t size)
{
    if (at + 4 <= size && data[at] == 'P' && data[at + 1] == 'K') {
        const unsigned char a = data[at + 2];
        const unsigned char b = data[at + 3];
        if ((a == 3 && b == 4) || (a == 1 && b == 2) || (a == 5 && b == 6) || (a == 7 && b == 8) ||
            (a == 6 && (b == 6 || b == 7)))
            return true;
    }
    if (at == 0)
        return false;
    const unsigned char last = data[at - 1];
    if (last == '>' || last == 0x3B)
        return true;
    if (at >= 2 && data[at - 2] == 0xFF && last == 0xD9)
        return true;
    return at >= 8 && std::memcmp(data + at - 8, "IEND", 4) == 0;
}

constexpr const char* kBudgetSpent = "its sizes are lost and too many such members were met to size them all";

} // namespace

UnsizedMemberRecovery::UnsizedMemberRecovery(int packageFd, std::uint64_t length, const std::atomic<int>* running,
                                             std::uint64_t inputBudget)
    : fd_(packageFd),
      length_(length),
      running_(running),
      budget_(inputBudget != 0 ? inputBudget : 2 * length + (std::uint64_t{16} << 20), zip::ReadBudget::Overdraw::Refuse)
{
}

zip::MemberWindow UnsizedMemberRecovery::Window(std::uint64_t offset, std::uint64_t size)
{
    zip::MemberWindow window(fd_, offset, offset < length_ ? std::min(size, length_ - offset) : 0);
    window.WithBudget(&budget_).WithStopFlag(running_).WithChunks(kFirstChunkSize, kChunkSize);
    return window;
}

UnsizedMemberRecovery::Inflated UnsizedMemberRecovery::InflateToEnd(std::uint64_t dataOffset)
{
    Inflated result;
    // Turned away before anything is set up: once the budget is spent, a file of fake
    // headers asks this again for every one of them.
    if (budget_.Left() == 0 ||
        (dataOffset < length_ && std::min<std::uint64_t>(kFirstChunkSize, length_ - dataOffset) > budget_.Left())) {
        result.error = kBudgetSpent;
        return result;
    }
    // Neither size may pass 4 GiB: a stream still going after that many bytes in or out
    // is not a member's.
    zip::MemberWindow window = Window(dataOffset, kLargestSize);
    zip::DiscardSink nothing;
    const zip::DecodeResult inflated =
        zip::DecodeMember(window, zip::MemberCoding::RawDeflate, {kLargestSize + 1, std::nullopt}, nothing);
    const bool beyondWindow = dataOffset < length_ && length_ - dataOffset > kLargestSize;
    switch (inflated.stop) {
    case zip::DecodeStop::StreamEnded:
        result.ended = true;
        result.consumed = inflated.inputUsed;
        result.produced = inflated.bytesOut;
        result.crc = inflated.crc;
        break;
    case zip::DecodeStop::Complete: result.error = "its data inflates past 4 GiB"; break;
    case zip::DecodeStop::WindowEnded:
        result.error = beyondWindow ? "its data inflates past 4 GiB" : "the package ends inside its data";
        break;
    case zip::DecodeStop::FileEnded: result.error = "the package ends inside its data"; break;
    case zip::DecodeStop::ReadFailed:
        result.error = "its data could not be read (" + platform::SystemErrorText(inflated.systemError) + ")";
        break;
    case zip::DecodeStop::BudgetSpent: result.error = kBudgetSpent; break;
    case zip::DecodeStop::Stopped: result.error = "the repair was stopped"; break;
    case zip::DecodeStop::NoMemory:
    case zip::DecodeStop::SinkFailed: result.error = "out of memory"; break;
    case zip::DecodeStop::DataError: result.error = "its data does not inflate to an end"; break;
    }
    return result;
}

UnsizedMember UnsizedMemberRecovery::Size(const PackageEntry& candidate)
{
    UnsizedMember result{candidate, {}};
    const Inflated inflated = InflateToEnd(candidate.dataOffset);
    if (!inflated.ended) {
        result.error = inflated.error == kBudgetSpent ? inflated.error : "its sizes are lost and " + inflated.error;
        return result;
    }
    result.entry.compressedSize = static_cast<std::uint32_t>(inflated.consumed);
    result.entry.uncompressedSize = static_cast<std::uint32_t>(inflated.produced);
    result.entry.sizeSource = SizeSource::Inflation;

    PackageEntry& entry = result.entry;
    // The descriptor, with or without its signature, sits right behind the stream; it
    // counts only when its sizes are the ones just found.
    unsigned char after[16] = {};
    const std::size_t got = ReadAt(fd_, entry.dataOffset + entry.compressedSize, after, sizeof after);
    const auto agrees = [&](const unsigned char* fields, std::size_t available) {
        return available >= 12 && Le32(fields + 4) == entry.compressedSize && Le32(fields + 8) == entry.uncompressedSize;
    };
    const unsigned char* fields = nullptr;
    if (got >= 16 && std::memcmp(after, "PK\7\x08", 4) == 0 && agrees(after + 4, got - 4))
        fields = after + 4;
    else if (agrees(after, got))
        fields = after;
    if (fields != nullptr) {
        entry.recordedCrc = Le32(fields);
        entry.sizeSource = SizeSource::InflationAndDescriptor;
    }
    return result;
}

bool UnsizedMemberRecovery::CannotAffordFirstRead(const PackageEntry& candidate) const
{
    if (running_ != nullptr && running_->load(std::memory_order_relaxed) == 0)
        return false; // Size gives the stop as the reason
    if (budget_.Left() == 0)
        return true;
    return candidate.dataOffset < length_ &&
           std::min<std::uint64_t>(kFirstChunkSize, length_ - candidate.dataOffset) > budget_.Left();
}

std::optional<PackageEntry> UnsizedMemberRecovery::SizeLost(const PackageEntry& candidate, std::size_t listedBefore)
{
    // Once the budget is spent no later candidate can be sized: the first one turned
    // away carries the reason, the others are only counted.
    if (budgetFailureKept_ && CannotAffordFirstRead(candidate)) {
        ++lostNotKept_;
        return std::nullopt;
    }
    UnsizedMember member = Size(candidate);
    if (member.error.empty())
        return std::move(member.entry);
    const bool budgetSpent = member.error == kBudgetSpent;
    if (lost_.size() >= kMaxLostKept || (budgetSpent && budgetFailureKept_)) {
        ++lostNotKept_;
    } else {
        lost_.push_back(LostMember{std::move(member.entry), std::move(member.error), listedBefore});
    }
    budgetFailureKept_ = budgetFailureKept_ || budgetSpent;
    return std::nullopt;
}

std::optional<PackageEntry> UnsizedMemberRecovery::CorrectCompressedSize(const PackageEntry& declared)
{
    if (budgetFailureKept_ && CannotAffordFirstRead(declared))
        return std::nullopt;
    const Inflated inflated = InflateToEnd(declared.dataOffset);
    if (!inflated.ended || inflated.consumed == declared.compressedSize)
        return std::nullopt;
    // Only a stream that gives back exactly what the header recorded proves the header
    // wrong about its length alone; any other stream is not this member's.
    if (inflated.produced != declared.uncompressedSize || (declared.recordedCrc != 0 && inflated.crc != declared.recordedCrc))
        return std::nullopt;
    PackageEntry corrected = declared;
    corrected.compressedSize = static_cast<std::uint32_t>(inflated.consumed);
    corrected.sizeSource = SizeSource::CompressedSizeCorrected;
    return corrected;
}

void UnsizedMemberRecovery::KeepCutHeader(const PackageEntry& cut, std::size_t listedBefore)
{
    KeepLost(cut, listedBefore, MemberDefect::HeaderCutOff, DefectText(MemberDefect::HeaderCutOff));
}

void UnsizedMemberRecovery::KeepLost(const PackageEntry& member, std::size_t listedBefore, MemberDefect defect,
                                     std::string error)
{
    if (lost_.size() >= kMaxLostKept) {
        ++lostNotKept_;
        return;
    }
    lost_.push_back(LostMember{member, std::move(error), listedBefore, defect});
}

bool UnsizedMemberRecovery::MatchesRecordedCrc(const PackageEntry& entry)
{
    if (entry.recordedCrc == 0)
        return false;
    if (entry.compressedSize == entry.uncompressedSize) {
        if (entry.dataOffset > length_ || length_ - entry.dataOffset < entry.compressedSize ||
            entry.compressedSize > budget_.Left())
            return false;
        zip::MemberWindow window = Window(entry.dataOffset, entry.compressedSize);
        window.WithChunks(kChunkSize, kChunkSize);
        zip::DiscardSink nothing;
        const zip::DecodeResult copied =
            zip::DecodeMember(window, zip::MemberCoding::Stored, {entry.compressedSize, entry.recordedCrc}, nothing);
        if (copied.stop != zip::DecodeStop::Complete)
            return false;
        if (copied.crcVerdict == zip::CrcVerdict::Matches)
            return true;
    }
    const Inflated inflated = InflateToEnd(entry.dataOffset);
    return inflated.ended && inflated.consumed <= entry.compressedSize && inflated.produced == entry.uncompressedSize &&
           inflated.crc == entry.recordedCrc;
}

std::optional<PackageEntry> UnsizedMemberRecovery::SizeStoredByCrc(const PackageEntry& member)
{
    if (member.recordedCrc == 0 || member.dataOffset >= length_)
        return std::nullopt;
    const std::uint64_t reach = std::min({length_ - member.dataOffset, kStoredEndSearchLimit, kLargestSize});
    zip::MemberWindow window = Window(member.dataOffset, reach);
    std::vector<unsigned char> data;
    for (;;) {
        const std::size_t chunk = window.NextChunk();
        if (chunk == 0)
            break;
        const std::size_t before = data.size();
        data.resize(before + chunk);
        const std::size_t got = window.Read(data.data() + before, chunk);
        data.resize(before + got);
        if (got == 0)
            break;
    }
    // The end of what could be read is an end only when it is the package's.
    const bool packageEnd = member.dataOffset + data.size() == length_;
    std::uint32_t crc = 0;
    std::size_t taken = 0;
    for (std::size_t at = 1; at <= data.size(); ++at) {
        if (!(at == data.size() ? packageEnd : MayEndAt(data.data(), at, data.size())))
            continue;
        crc = zip::Crc32(crc, data.data() + taken, at - taken);
        taken = at;
        if (crc == member.recordedCrc) {
            PackageEntry sized = member;
            sized.compressedSize = static_cast<std::uint32_t>(at);
            sized.uncompressedSize = static_cast<std::uint32_t>(at);
            sized.sizeSource = SizeSource::RecordedCrc;
            return sized;
        }
    }
    return std::nullopt;
}

} // namespace tavrin
