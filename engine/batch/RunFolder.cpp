#include "engine/batch/RunFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/batch/Workspace.h"
#include "platform/FileIo.h"
#include "platform/FolderEntries.h"
#include "platform/PathJoin.h"
#include "platform/SystemError.h"

namespace tavrin {
namespace {

constexpr const char* kLockName = ".lock";
// Written into the lock once it is held: a folder is taken for a run's only when its
// lock says this, which no person writes by hand, so a folder of the user's that merely
// matches the name pattern (a backup, a workspace kept under a name of their choosing,
// with or without a ".lock" of its own) is never removed.
constexpr std::string_view kLockMarker = "tavrin-lumiq run folder lock v1 (0c5e7a91d2f3): removed once no run holds it\n";

// Whether the open lock file holds exactly the marker.
bool HoldsMarker(int lockFd)
{
    char text[kLockMarker.size() + 1];
    std::size_t got = 0;
    while (got < sizeof text) {
        const ssize_t read = ::pread(lockFd, text + got, sizeof text - got, static_cast<off_t>(got));
        if (read <= 0)
            break;
        got += static_cast<std::size_t>(read);
    }
    return std::string_view(text, got) == kLockMarker;
}

// `name` in the folder open as `parentFd`: a real folder of this user that a run of this
// program made (its lock holds the marker) and that no run holds any more. A folder
// without a lock is never stale: either it is not ours, or its run is still making it
// (the marker is written only after the lock is taken). Looked at through descriptors
// opened without following links, so a link put in its place, or in place of its lock,
// is never taken for it.
bool IsStale(int parentFd, const std::string& name)
{
    const platform::FileDescriptor folder(
        ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!folder.IsOpen() || ::fstat(folder.Get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    const platform::FileDescriptor lock(
        ::openat(folder.Get(), kLockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat lockInfo {};
    return lock.IsOpen() && ::fstat(lock.Get(), &lockInfo) == 0 && S_ISREG(lockInfo.st_mode) &&
           lockInfo.st_uid == ::getuid() && HoldsMarker(lock.Get()) && ::flock(lock.Get(), LOCK_EX | LOCK_NB) == 0;
}

} // namespace

bool RunFolder::Create(const std::string& prefix, std::string* error)
{
    return CreateIn(platform::TemporaryFolder(), prefix, error);
}

bool RunFolder::CreateIn(const std::string& base, const std::string& prefix, std::string* error)
{
    std::string pattern = platform::JoinPath(base, prefix + "-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) {
        if (error != nullptr)
            *error = base + ": " + platform::LastSystemErrorText();
        return false;
    }
    const std::string lock = pattern + "/" + kLockName;
    lock_ = platform::FileDescriptor(::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock_.IsOpen() || ::flock(lock_.Get(), LOCK_EX | LOCK_NB) != 0 ||
        !platform::WriteFully(lock_.Get(), kLockMarker.data(), kLockMarker.size())) {
        if (error != nullptr)
            *error = lock + ": " + platform::LastSystemErrorText();
        lock_.Close();
        RemoveFolderTree(pattern);
        return false;
    }
    path_ = pattern;
    return true;
}

void RunFolder::Remove()
{
    if (!path_.empty())
        RemoveFolderTree(path_);
    path_.clear();
    lock_.Close();
}

void RunFolder::RemoveStale(const std::string& prefix)
{
    RemoveStaleIn(platform::TemporaryFolder(), prefix);
}

void RunFolder::RemoveStaleIn(const std::string& base, const std::string& prefix)
{
    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolderEntries(base, entries))
        return;
    const platform::FileDescriptor parent(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.IsOpen())
        return;
    const std::string start = prefix + "-";
    for (const platform::FolderEntry& entry : entries) {
        if (entry.kind != platform::FolderEntry::Folder || entry.name.size() != start.size() + 6 ||
            entry.name.compare(0, start.size(), start) != 0)
            continue;
        if (IsStale(parent.Get(), entry.name))
            RemoveFolderTree(platform::JoinPath(base, entry.name));
    }
}

} // namespace tavrin
