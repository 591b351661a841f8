#include "engine/members/MemberCopies.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/scan/CentralDirectory.h"
#include "engine/common/SafeMemberPath.h"
#include "engine/common/TextUtil.h"
#include "zip/MemberSource.h"

namespace tavrin {
namespace {

constexpr std::size_t kChunkSize = std::size_t{1} << 16;

struct Judgement {
    bool matchesCrc = false;
    bool whole = false;
};

// Reads the copies of a member back and judges them, within a bound on the bytes read
// for all copies together: a file of one name's headers a million times, each claiming
// the rest of the file, must not cost a million reads of it.
class CopyJudge {
public:
    CopyJudge(int fd, std::uint64_t length, const std::atomic<int>* running)
        : fd_(fd), length_(length), running_(running), budget_(2 * length + (std::uint64_t{16} << 20))
    {
    }

    Judgement Judge(const PackageEntry& entry)
    {
        Judgement judgement;
        const bool inflated = entry.sizeSource == SizeSource::Inflation ||
                              entry.sizeSource == SizeSource::InflationAndDescriptor ||
                              entry.sizeSource == SizeSource::CompressedSizeCorrected;
        // As the extraction does: equal sizes are copied, and tried as a stream when the
        // copy misses the recorded CRC.
        if (entry.compressedSize == entry.uncompressedSize && !inflated) {
            judgement = Copy(entry);
            if (judgement.matchesCrc || !judgement.whole || entry.recordedCrc == 0)
                return judgement;
            const Judgement tried = Inflate(entry);
            return tried.matchesCrc ? tried : judgement;
        }
        return Inflate(entry);
    }

private:
    // The package from `offset` on, at most `size` bytes of it, read within the budget.
    zip::MemberWindow Window(std::uint64_t offset, std::uint64_t size)
    {
        zip::MemberWindow window(fd_, offset, offset < length_ ? std::min(size, length_ - offset) : 0);
        window.WithBudget(&budget_).WithStopFlag(running_);
        return window;
    }

    Judgement Copy(const PackageEntry& entry)
    {
        zip::MemberWindow window = Window(entry.dataOffset, entry.compressedSize);
        window.WithChunks(kChunkSize, kChunkSize);
        zip::DiscardSink nothing;
        const zip::DecodeResult copied = zip::DecodeMember(window, zip::MemberCoding::Stored, {}, nothing);
        Judgement judgement;
        judgement.whole = copied.bytesOut == entry.compressedSize;
        judgement.matchesCrc = judgement.whole && entry.recordedCrc != 0 && copied.crc == entry.recordedCrc;
        return judgement;
    }

    Judgement Inflate(const PackageEntry& entry)
    {
        // The stream may run past what the copy declares: it is read on to the package's
        // end. Reads start at what the copy declares and grow only while its stream goes
        // on: most broken copies break within their first bytes, and every byte read
        // counts against the bound.
        zip::MemberWindow window = Window(entry.dataOffset, length_);
        window.WithChunks(static_cast<std::size_t>(std::clamp<std::uint64_t>(entry.compressedSize + 16, 64, 1u << 12)),
                          kChunkSize);
        zip::DiscardSink nothing;
        // One byte past its size is enough to know a stream that runs on is not this member's.
        const zip::DecodeResult inflated = zip::DecodeMember(
            window, zip::MemberCoding::RawDeflate, {std::uint64_t{entry.uncompressedSize} + 1, std::nullopt}, nothing);
        const bool ended = inflated.streamEnded;
        const bool crcRight = ended && entry.recordedCrc != 0 && inflated.crc == entry.recordedCrc;
        Judgement judgement;
        // A stream that ends short of its size yet gives the recorded CRC is the member
        // whole, as the extraction takes it.
        judgement.whole = ended && (inflated.bytesOut == entry.uncompressedSize || crcRight);
        judgement.matchesCrc = judgement.whole && crcRight;
        return judgement;
    }

    int fd_;
    std::uint64_t length_;
    const std::atomic<int>* running_;
    zip::ReadBudget budget_;
};

// What makes two entries copies of one member: the same stored name (the whole of it,
// for a name cut by the scan) within the same package, up to empty and "." folder levels
// ("./a//b" is "a/b" spelled otherwise). Names that only come to one path once ':' is
// dropped and '\\' taken as a separator ("g:h" and "gh", "x\\y" and "x/y") are distinct
// members, and so are members of one name in two packages rebuilt together
// (kMaxPackagesInFile): each is kept, at a path of its own (AssignDistinctNumbers).
struct CopyKey {
    std::string name;
    std::uint64_t beyondName; // package part << 32 | cutNameCrc

    bool operator==(const CopyKey& other) const = default;
};

struct CopyKeyHash {
    std::size_t operator()(const CopyKey& key) const
    {
        return std::hash<std::string>{}(key.name) ^ (std::hash<std::uint64_t>{}(key.beyondName) * 31);
    }
};

std::string CopyName(const std::string& name)
{
    std::string result;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        const std::size_t end = slash == std::string::npos ? name.size() : slash;
        const std::string_view level(name.data() + start, end - start);
        if (!level.empty() && level != ".") {
            if (!result.empty())
                result += '/';
            result += level;
        }
        if (slash == std::string::npos)
            return result;
        start = slash + 1;
    }
}

// The copies of each member as chains through the scan list: for every entry the index
// of the next copy of it, in file order. Four bytes an entry where the list allows it,
// rather than a list of indices per member that grows by doubling: for a file of a
// million headers of one name this is the most the choice holds beside the list.
template <typename Index>
struct CopyChains {
    static constexpr Index kEnd = std::numeric_limits<Index>::max();
    std::vector<Index> next;
    std::vector<Index> firstOfPaths; // first copy of each member with copies, by its second copy

    // `partStarts`: the indices, in increasing order, where a further package rebuilt
    // with this one starts.
    CopyChains(std::span<const PackageEntry> entries, std::span<const std::size_t> partStarts)
        : next(entries.size(), kEnd)
    {
        struct Ends {
            Index first;
            Index last;
        };
        std::unordered_map<CopyKey, Ends, CopyKeyHash> byMember;
        std::uint64_t part = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            while (part < partStarts.size() && partStarts[part] <= i)
                ++part;
            if (SafeMemberPath(entries[i].name).empty())
                continue; // nothing is written for it, so nothing can collide
            const auto index = static_cast<Index>(i);
            CopyKey key{CopyName(entries[i].name), part << 32 | entries[i].cutNameCrc};
            const auto [found, first] = byMember.try_emplace(std::move(key), Ends{index, index});
            if (first)
                continue;
            Ends& ends = found->second;
            if (ends.last == ends.first)
                firstOfPaths.push_back(ends.first);
            next[ends.last] = index;
            ends.last = index;
        }
    }
};

// The members kept are one per stored name; those of them that would be saved at a path
// another one takes are numbered (PackageEntry::distinctNumber) to a path no other
// member takes: "~2", "~3", ... as readable names are told apart. A member whose name is
// its path as it stands keeps it ("gh" before "g:h"); otherwise the first in file order.
void AssignDistinctNumbers(std::span<PackageEntry> kept)
{
    std::unordered_set<std::string> taken;
    for (const PackageEntry& entry : kept)
        if (std::string path = SafeMemberPath(entry.name); !path.empty())
            taken.insert(std::move(path));
    std::unordered_set<std::string> used;
    std::unordered_map<std::string, std::uint32_t> nextNumber;
    const auto place = [&](PackageEntry& entry, const std::string& path) {
        entry.distinctNumber = 0;
        if (used.insert(path).second)
            return;
        // Each path remembers where its numbers went on, so many members of one path
        // find theirs in a step or two.
        std::uint32_t& number = nextNumber.try_emplace(path, 2).first->second;
        while (taken.count(path + "~" + std::to_string(number)) != 0)
            ++number;
        entry.distinctNumber = number;
        taken.insert(path + "~" + std::to_string(number));
        ++number;
    };
    for (const bool nameIsPath : {true, false})
        for (PackageEntry& entry : kept) {
            const std::string path = SafeMemberPath(entry.name);
            if (!path.empty() && (path == entry.name && entry.cutNameCrc == 0) == nameIsPath)
                place(entry, path);
        }
}

// Which of the copies (the chain from `first`, in file order) to keep, and why.
template <typename Index>
std::pair<std::size_t, CopyReason> Choose(Index first, const CopyChains<Index>& chains,
                                          std::span<const PackageEntry> entries,
                                          const std::vector<std::uint64_t>& pointedAt, CopyJudge& judge, bool& matches)
{
    std::vector<std::size_t> pointed;
    std::size_t copyCount = 0;
    for (Index index = first; index != chains.kEnd; index = chains.next[index]) {
        ++copyCount;
        if (std::binary_search(pointedAt.begin(), pointedAt.end(), entries[index].dataOffset))
            pointed.push_back(index);
    }
    // In file order the first copy that matches its CRC wins at once; the judging stops
    // there, so many copies cost only as many reads as come before a good one.
    std::optional<std::size_t> firstWhole;
    std::size_t wholeCount = 0;
    std::optional<std::size_t> matching;
    const auto judgeCopy = [&](std::size_t index) {
        const Judgement judgement = judge.Judge(entries[index]);
        if (judgement.matchesCrc) {
            matching = index;
            return false;
        }
        wholeCount += judgement.whole ? 1 : 0;
        if (judgement.whole && !firstWhole)
            firstWhole = index;
        return true;
    };
    if (pointed.empty()) {
        for (Index index = first; index != chains.kEnd && judgeCopy(index); index = chains.next[index]) {
        }
    } else {
        for (std::size_t i = 0; i < pointed.size() && judgeCopy(pointed[i]); ++i) {
        }
    }
    if (matching) {
        matches = true;
        return {*matching, pointed.size() == 1 ? CopyReason::CentralDirectory : CopyReason::MatchesCrc};
    }
    matches = false;
    if (pointed.size() == 1)
        return {pointed.front(), CopyReason::CentralDirectory};
    // Whole is a reason only where some copy is not.
    const std::size_t candidates = pointed.empty() ? copyCount : pointed.size();
    if (firstWhole && wholeCount < candidates)
        return {*firstWhole, CopyReason::Whole};
    return {pointed.empty() ? std::size_t{first} : pointed.front(), CopyReason::First};
}

// Marks the copies set aside in `aside` and says what was chosen.
template <typename Index>
CopyChoice ChooseCopies(int fd, std::uint64_t length, std::span<const PackageEntry> entries,
                        std::span<const std::size_t> partStarts, std::vector<bool>& aside, const std::atomic<int>* running)
{
    CopyChoice choice;
    const CopyChains<Index> chains(entries, partStarts);
    if (chains.firstOfPaths.empty())
        return choice;

    std::vector<std::uint64_t> pointedAt;
    const CentralDirectory directory = CentralDirectory::Read(fd, length);
    for (const CentralRecord& record : directory.records())
        if (record.dataOffset != 0)
            pointedAt.push_back(record.dataOffset);
    std::sort(pointedAt.begin(), pointedAt.end());

    CopyJudge judge(fd, length, running);
    aside.assign(entries.size(), false);
    for (const Index first : chains.firstOfPaths) {
        bool matches = false;
        const auto [kept, reason] = Choose(first, chains, entries, pointedAt, judge, matches);
        MemberCopies listed;
        listed.name = entries[kept].name;
        listed.keptOffset = entries[kept].dataOffset;
        listed.reason = reason;
        listed.keptMatchesCrc = matches;
        for (Index index = first; index != chains.kEnd; index = chains.next[index]) {
            if (index == kept)
                continue;
            aside[index] = true;
            ++listed.asideCount;
            if (listed.asideOffsets.size() < MemberCopies::kMaxOffsetsListed)
                listed.asideOffsets.push_back(entries[index].dataOffset);
        }
        choice.copiesSetAside += listed.asideCount;
        if (choice.names.size() < kMaxFailedMembersListed)
            choice.names.push_back(std::move(listed));
        else
            ++choice.namesNotListed;
    }
    return choice;
}

} // namespace

CopyChoice ChooseMemberCopies(int fd, std::uint64_t length, ScanList& entries, const std::atomic<int>* running)
{
    std::span<PackageEntry> kept(entries);
    CopyChoice choice = ChooseMemberCopies(fd, length, kept, running);
    entries.resize(kept.size());
    return choice;
}

CopyChoice ChooseMemberCopies(int fd, std::uint64_t length, std::span<PackageEntry>& entries,
                              const std::atomic<int>* running, std::span<const std::size_t> partStarts)
{
    std::vector<bool> aside;
    // The last 32-bit index stands for the end of a chain.
    CopyChoice choice = entries.size() < std::numeric_limits<std::uint32_t>::max()
                            ? ChooseCopies<std::uint32_t>(fd, length, entries, partStarts, aside, running)
                            : ChooseCopies<std::uint64_t>(fd, length, entries, partStarts, aside, running);
    if (aside.empty()) {
        AssignDistinctNumbers(entries);
        return choice;
    }
    std::size_t write = 0;
    for (std::size_t read = 0; read < entries.size(); ++read)
        if (!aside[read]) {
            if (write != read)
                entries[write] = std::move(entries[read]);
            ++write;
        }
    // The names of the copies set aside are let go now, not with the whole list.
    for (std::size_t rest = write; rest < entries.size(); ++rest)
        entries[rest] = PackageEntry{};
    entries = entries.first(write);
    AssignDistinctNumbers(entries);
    return choice;
}

std::string MemberCopiesLogText(const MemberCopies& copies)
{
    std::string why;
    switch (copies.reason) {
    case CopyReason::CentralDirectory:
        why = copies.keptMatchesCrc ? "the central directory points at it and it matches its CRC-32"
                                    : "the central directory points at it";
        break;
    case CopyReason::MatchesCrc: why = "it matches its CRC-32"; break;
    case CopyReason::Whole: why = "it is whole, the others are not, but no CRC-32 confirms it"; break;
    case CopyReason::First: why = "it is the first, none of them could be confirmed"; break;
    }
    std::string offsets;
    for (const std::uint64_t offset : copies.asideOffsets)
        offsets += (offsets.empty() ? "" : ", ") + std::to_string(offset);
    if (copies.asideCount > copies.asideOffsets.size())
        offsets += " and " + std::to_string(copies.asideCount - copies.asideOffsets.size()) + " more";
    return " member " + PrintableName(copies.name) + " is in the package " + std::to_string(copies.asideCount + 1) +
           " times, the copy at byte " + std::to_string(copies.keptOffset) + " is kept (" + why +
           "), the " + (copies.asideCount == 1 ? "copy" : "copies") + " at " + offsets + " left aside....\r\n";
}

LogLines MemberCopiesLogLines(const std::string& packagePath, const CopyChoice& choice)
{
    LogLines lines;
    for (const MemberCopies& member : choice.names)
        lines.push_back({packagePath + MemberCopiesLogText(member), member.keptMatchesCrc ? kBlack : kRed});
    if (choice.namesNotListed > 0)
        lines.push_back({packagePath + " " + std::to_string(choice.namesNotListed) +
                             " more members are in the package more than once, only one copy of each is kept....\r\n",
                         kRed});
    return lines;
}

} // namespace tavrin
