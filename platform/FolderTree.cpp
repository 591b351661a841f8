#include "platform/FolderTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>


namespace tavrin::platform {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The folder `name` in `parentFd`, opened without following a link. One its owner made
// unreadable (or unsearchable) is given the owner's rights first; a link in its place
// is never changed (fchmodat would follow it), only a real folder is.
int OpenSubFolder(int parentFd, const char* name)
{
    int child = ::openat(parentFd, name, kFolderFlags);
    if (child >= 0 || errno != EACCES)
        return child;
    struct stat info {};
    if (::fstatat(parentFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
        ::fchmodat(parentFd, name, 0700, 0) != 0)
        return -1;
    return ::openat(parentFd, name, kFolderFlags);
}

void CollectAt(int dirFd, const std::string& prefix, std::vector<FolderTreeEntry>& out)
{
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return;
    }
    std::vector<FolderTreeEntry> here;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat info {};
        if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone while the folder was read
        const FolderTreeEntry::Kind kind = S_ISREG(info.st_mode)   ? FolderTreeEntry::File
                                           : S_ISDIR(info.st_mode) ? FolderTreeEntry::Folder
                                                                   : FolderTreeEntry::Other;
        here.push_back({name, kind, kind == FolderTreeEntry::File ? static_cast<std::uint64_t>(info.st_size) : 0});
    }
    std::sort(here.begin(), here.end(),
              [](const FolderTreeEntry& a, const FolderTreeEntry& b) { return a.path < b.path; });
    for (FolderTreeEntry& entry : here) {
        const std::string name = entry.path;
        entry.path = prefix + name;
        out.push_back(std::move(entry));
        if (out.back().kind != FolderTreeEntry::Folder)
            continue;
        const int child = ::openat(dirFd, name.c_str(), kFolderFlags);
        if (child >= 0)
            CollectAt(child, out.back().path + "/", out);
    }
    ::closedir(dir);
}

// Removes what the open folder `dirFd` holds and closes it. Most entries are files, so
// each name is unlinked first and only a folder costs more.
void EmptyAt(int dirFd, const std::string& keep)
{
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || (!keep.empty() && keep == name))
            continue;
        if (entry->d_type != DT_DIR && ::unlinkat(dirFd, name, 0) == 0)
            continue;
        const int child = OpenSubFolder(dirFd, name);
        if (child < 0) {
            ::unlinkat(dirFd, name, 0); // a link or a file where a folder was
            continue;
        }
        EmptyAt(child, {});
        ::unlinkat(dirFd, name, AT_REMOVEDIR);
    }
    ::closedir(dir);
}

} // namespace

std::vector<FolderTreeEntry> ListFolderTree(const std::string& folder)
{
    std::vector<FolderTreeEntry> out;
    const int fd = ::open(folder.c_str(), kFolderFlags);
    if (fd >= 0)
        CollectAt(fd, "", out);
    return out;
}

void EmptyFolderTree(const std::string& folder, const std::string& keep)
{
    const int fd = ::open(folder.c_str(), kFolderFlags);
    if (fd >= 0)
        EmptyAt(fd, keep);
}

bool RemoveFolderTree(const std::string& folder)
{
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    EmptyFolderTree(folder);
    return ::rmdir(folder.c_str()) == 0;
}

} // namespace tavrin::platform
