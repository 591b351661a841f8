// The files of one package while it is repaired and until it is saved: every step lists,
// reads, writes, renames and removes them through the package's tree. Small members can
// stay in memory under the batch's TreeMemoryBudget instead of being files in the
// package folder: a package of many small members (20,000 form parts) otherwise costs a
// file made, read back and deleted for each of them, and on a busy file system that
// work is most of the repair. A step that reads files of the folder by their paths
// says so first (OnDisk), and they are files from then on; the save's zipper takes the
// folder and the members in memory together.
//
// One tree per package, made by the repair of the package and handed to every step and
// then, through the package's report, to the save. One thread at a time works on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/members/TreeMemoryBudget.h"
#include "platform/FileIo.h"
#include "zip/MemoryFiles.h"

namespace tavrin::zip {
class CompressionPool;
}

namespace tavrin {

class PackageTree {
public:
    // The largest member kept in memory: larger ones are few, and gain little from it.
    static constexpr std::size_t kMaxMemoryMember = std::size_t{64} << 10;

    // The tree of the package folder `folder`; without a budget every member is a file.
    explicit PackageTree(std::string folder, std::shared_ptr<TreeMemoryBudget> budget = nullptr);
    ~PackageTree();
    PackageTree(const PackageTree&) = delete;
    PackageTree& operator=(const PackageTree&) = delete;

    // The package folder, without a trailing '/'.
    const std::string& folder() const { return folder_; }
    // The path in the package folder of the member at `relativePath`.
    std::string PathOf(const std::string& relativePath) const { return folder_ + "/" + relativePath; }
    // The package folder was moved (renamed) to `folder`, its members with it.
    void MovedTo(std::string folder);

    // Every file of the package, the folder's and those in memory: relative paths in the
    // order of a walk of the folder (zip::TreeOrder). Links are not followed.
    std::vector<std::string> List() const;
    // Whether the package has any file at all.
    bool HasFiles() const;
    // Whether a regular file or a member in memory stands at `relativePath`.
    bool Has(const std::string& relativePath) const;
    // The bytes of the member at `relativePath`, at most `maxSize` of them.
    platform::FileReadResult Read(const std::string& relativePath, std::string& bytes, std::size_t maxSize) const;

    // Writes `bytes` as the file at `relativePath` (its folders must exist), replacing
    // what stood there in memory or in the folder.
    bool Write(const std::string& relativePath, std::string_view bytes);
    // Moves the member at `from` to `to`, in memory or in the folder.
    bool Rename(const std::string& from, const std::string& to);
    // Removes the member at `relativePath`, in memory or in the folder.
    bool Remove(const std::string& relativePath);

    // Which members must be files, said by a step that reads them in the folder by
    // their paths: from now on a member at `prefix` is a file, and those in memory there
    // are written out. A prefix ending in '/' names a folder and everything below it
    // (and a file in the folder's place), another a single member; "" all of them. Said
    // before the extraction, a member that cannot be written fails there as any file
    // does; said later, one that cannot be written stays in memory.
    void OnDisk(std::string_view prefix);
    // The same for every member whose relative path `wanted` accepts.
    using PathRule = bool (*)(const std::string& relativePath);
    void OnDiskWhere(PathRule wanted);
    // Whether a member at `relativePath` must be a file (OnDisk, OnDiskWhere).
    bool MustBeFile(const std::string& relativePath) const;
    // Writes the member in memory at `relativePath` into the folder, this once (no rule
    // for later members); false when it is not in memory or could not be written.
    bool MoveToFolder(const std::string& relativePath);

    // The members in memory, for the save's zipper.
    const zip::MemoryFiles& memoryFiles() const { return memory_; }

    // For the extraction, which places the members: whether members may be kept in
    // memory at all; the share of the budget a member of this path and size takes (its
    // bytes, its name and the bookkeeping of one more entry, so that a million one-byte
    // members cannot hold far more memory than the budget says); taking that share for a
    // member about to be extracted, and giving back one that was not used.
    bool KeepsMembersInMemory() const { return budget_ != nullptr && budget_->limit() > 0; }
    static std::size_t Cost(const std::string& relativePath, std::size_t size);
    bool Reserve(std::size_t cost);
    void Unreserve(std::size_t cost);
    // Keeps `bytes` in memory at `relativePath` on a reservation of `reserved` (the Cost
    // of its recorded size; what it came out at is what counts from now on).
    void Keep(const std::string& relativePath, std::string bytes, std::size_t reserved);
    // Forgets the member in memory at `relativePath`, if any: a later copy of it went to
    // the folder.
    void Drop(const std::string& relativePath);

private:
    bool WriteOut(const std::string& relativePath, std::string_view bytes) const;
    void WriteOutWhere(const std::function<bool(const std::string&)>& wanted);

    std::string folder_;
    std::shared_ptr<TreeMemoryBudget> budget_;
    zip::MemoryFiles memory_;
    std::shared_ptr<zip::CompressionPool> pool_; // deflates the members as they come
    std::uint64_t charged_ = 0;                  // of the budget, this tree's
    std::vector<std::string> filePrefixes_;      // OnDisk
    std::vector<PathRule> fileRules_;            // OnDiskWhere
};

} // namespace tavrin
