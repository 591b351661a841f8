/*
 * Each member lives either as a file under folder_ or in memory_. Every lookup checks memory_
 * first and falls back to the folder. A member in memory is charged to the shared budget at
 * Cost(path, size), and charged_ tracks the total until Drop, Rename or the destructor hands it
 * back. OnDisk and OnDiskWhere record rules that MustBeFile checks later, and they write any
 * matching members already in memory out to the folder.
 */
#include "engine/members/PackageTree.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/AtomicFileWriter.h"
#include "platform/FolderTree.h"
#include "zip/CompressionPool.h"

namespace tavrin {
namespace {

bool IsRegularFile(const std::string& path)
{
    struct stat info {};
    // lstat does not follow links, so a link to a file is not counted by Has.
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Whether the member at `path` is `prefix` itself or, for a prefix ending in '/', below
// it or a file in the place of that folder (which the step must meet as it would have).
bool AtPrefix(const std::string& path, std::string_view prefix)
{
    if (prefix.empty())
        return true;
    // The prefix "Pictures/" matches "Pictures/a.png" and also a file named exactly "Pictures".
    if (prefix.back() == '/')
        return path.compare(0, prefix.size(), prefix) == 0 || path == prefix.substr(0, prefix.size() - 1);
    return path == prefix;
}

} // namespace

PackageTree::PackageTree(std::string folder, std::shared_ptr<TreeMemoryBudget> budget)
    : folder_(std::move(folder)), budget_(std::move(budget))
{
    // "out/pkg//" becomes "out/pkg", so PathOf inserts exactly one '/'. A lone "/" is kept.
    while (folder_.size() > 1 && folder_.back() == '/')
        folder_.pop_back();
}

PackageTree::~PackageTree()
{
    // Returns whatever this tree still holds, so the shared budget regains it for other trees.
    if (budget_ != nullptr)
        budget_->Give(charged_);
}

void PackageTree::MovedTo(std::string folder)
{
    folder_ = std::move(folder);
    while (folder_.size() > 1 && folder_.back() == '/')
        folder_.pop_back();
}

std::vector<std::string> PackageTree::List() const
{
    std::vector<std::string> files;
    for (platform::FolderTreeEntry& entry : platform::ListFolderTree(folder_))
        if (entry.kind == platform::FolderTreeEntry::File)
            files.push_back(std::move(entry.path));
    if (!memory_.empty()) {
        for (const auto& [name, file] : memory_)
            files.push_back(name);
        // Memory names are appended after the folder's entries, so the merged list is sorted again
        // into zip::TreeOrder.
        std::sort(files.begin(), files.end(), zip::TreeOrder());
    }
    return files;
}

bool PackageTree::HasFiles() const
{
    // A member in memory answers without walking the folder.
    if (!memory_.empty())
        return true;
    const std::vector<platform::FolderTreeEntry> entries = platform::ListFolderTree(folder_);
    return std::any_of(entries.begin(), entries.end(),
                       [](const platform::FolderTreeEntry& entry) { return entry.kind == platform::FolderTreeEntry::File; });
}

bool PackageTree::Has(const std::string& relativePath) const
{
    return memory_.count(relativePath) != 0 || IsRegularFile(PathOf(relativePath));
}

platform::FileReadResult PackageTree::Read(const std::string& relativePath, std::string& bytes,
                                           std::size_t maxSize) const
{
    if (const auto found = memory_.find(relativePath); found != memory_.end()) {
        // An oversized member gives TooLarge without any bytes being copied.
        if (found->second.Size() > maxSize)
            return platform::FileReadResult::TooLarge;
        bytes.assign(found->second.Bytes());
        return platform::FileReadResult::Read;
    }
    return platform::ReadWholeFile(PathOf(relativePath), bytes, maxSize);
}

bool PackageTree::WriteOut(const std::string& relativePath, std::string_view bytes) const
{
    // Its folders, when a member moved in memory to a path the folder does not have yet.
    for (std::size_t slash = relativePath.find('/'); slash != std::string::npos;
         slash = relativePath.find('/', slash + 1))
        if (::mkdir(PathOf(relativePath.substr(0, slash)).c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    platform::AtomicFileWriter file(PathOf(relativePath), 0644);
    // Commit runs only after a complete Write. A false from either one fails the call.
    return file.Write(bytes.data(), bytes.size()) && file.Commit();
}

bool PackageTree::Write(const std::string& relativePath, std::string_view bytes)
{
    if (!WriteOut(relativePath, bytes))
        return false;
    // This runs only once the file is written: the copy in memory is now out of date, and its
    // budget share is returned. If the write fails, the copy in memory stays.
    Drop(relativePath);
    return true;
}

bool PackageTree::Rename(const std::string& from, const std::string& to)
{
    if (const auto found = memory_.find(from); found != memory_.end()) {
        // The move is refused when a member already stands at `to`, whether in memory or in the
        // folder.
        if (Has(to))
            return false;
        const std::size_t size = found->second.Size();
        // The node is moved under its new key, so the stored bytes are not copied.
        auto node = memory_.extract(found);
        node.key() = to;
        memory_.insert(std::move(node));
        // The name is part of what a member in memory costs.
        const std::size_t before = Cost(from, size);
        const std::size_t after = Cost(to, size);
        if (budget_ != nullptr) {
            // The cost changes only with the name. For example, 100 bytes moved from "a.xml" to
            // "b/a.xml" costs 470 instead of 466.
            budget_->Charge(after);
            budget_->Give(before);
        }
        // Adding before subtracting keeps the unsigned total from dipping below zero.
        charged_ += after;
        charged_ -= before;
        return true;
    }
    return std::rename(PathOf(from).c_str(), PathOf(to).c_str()) == 0;
}

bool PackageTree::Remove(const std::string& relativePath)
{
    if (memory_.count(relativePath) != 0) {
        Drop(relativePath);
        return true;
    }
    return ::unlink(PathOf(relativePath).c_str()) == 0;
}

void PackageTree::OnDisk(std::string_view prefix)
{
    // Duplicate prefixes are not stored twice, but the write-out below runs on every call.
    if (std::find(filePrefixes_.begin(), filePrefixes_.end(), prefix) == filePrefixes_.end())
        filePrefixes_.emplace_back(prefix);
    // Members whose write fails are left in memory.
    WriteOutWhere([prefix](const std::string& path) { return AtPrefix(path, prefix); });
}

void PackageTree::OnDiskWhere(PathRule wanted)
{
    if (std::find(fileRules_.begin(), fileRules_.end(), wanted) == fileRules_.end())
        fileRules_.push_back(wanted);
    WriteOutWhere(wanted);
}

bool PackageTree::MustBeFile(const std::string& relativePath) const
{
    return std::any_of(filePrefixes_.begin(), filePrefixes_.end(),
                       [&](const std::string& prefix) { return AtPrefix(relativePath, prefix); }) ||
           std::any_of(fileRules_.begin(), fileRules_.end(), [&](PathRule rule) { return rule(relativePath); });
}

bool PackageTree::MoveToFolder(const std::string& relativePath)
{
    const auto found = memory_.find(relativePath);
    // On a failed write the copy in memory is kept.
    if (found == memory_.end() || !WriteOut(relativePath, found->second.Bytes()))
        return false;
    Drop(relativePath);
    return true;
}

void PackageTree::WriteOutWhere(const std::function<bool(const std::string&)>& wanted)
{
    for (auto at = memory_.begin(); at != memory_.end();) {
        if (!wanted(at->first)) {
            ++at;
            continue;
        }
        const std::string path = at->first;
        // Drop erases the current entry, so the iterator must move on before the call.
        ++at; // the move erases the member
        MoveToFolder(path);
    }
}

std::size_t PackageTree::Cost(const std::string& relativePath, std::size_t size)
{
    // A map node and a pool piece, and the name twice over (the key and the
    // allocator's rounding); the bytes twice, as they are and deflated.
    constexpr std::size_t kEntryCost = 256;
    // For example, 1000 bytes at "content.xml" cost 2000 + 22 + 256 = 2278.
    return 2 * size + 2 * relativePath.size() + kEntryCost;
}

bool PackageTree::Reserve(std::size_t cost)
{
    // Nothing is reserved without a budget, with a zero limit, or when Take refuses.
    if (!KeepsMembersInMemory() || !budget_->Take(cost))
        return false;
    charged_ += cost;
    return true;
}

void PackageTree::Unreserve(std::size_t cost)
{
    budget_->Give(cost);
    charged_ -= cost;
}

void PackageTree::Keep(const std::string& relativePath, std::string bytes, std::size_t reserved)
{
    // This yields either a new empty slot or the existing copy under the same name.
    const auto [slot, added] = memory_.try_emplace(relativePath);
    // The reservation, and an earlier copy of the same name, give their share back.
    const std::size_t released = reserved + (added ? 0 : Cost(relativePath, slot->second.Size()));
    const std::size_t cost = Cost(relativePath, bytes.size());
    // The actual cost is charged before the reservation is released, so charged_ already covers
    // the release below.
    budget_->Charge(cost);
    charged_ += cost;
    if (!pool_)
        pool_ = zip::CompressionPool::Shared();
    // Deflated on the pool's workers while the repair goes on, so the save only writes.
    slot->second = zip::MemoryFile(bytes, pool_);
    Unreserve(released);
}

void PackageTree::Drop(const std::string& relativePath)
{
    const auto found = memory_.find(relativePath);
    if (found == memory_.end())
        return;
    // This is the same cost Keep charged for this path and size.
    Unreserve(Cost(relativePath, found->second.Size()));
    memory_.erase(found);
}

} // namespace tavrin
