/*
 * Picks and checks the folder that holds the single-instance socket. The runtime folder is used
 * when it is an absolute path to a real folder that this user owns and that is closed to group and
 * others. Otherwise the program's folder is made under the user's cache folder, and that cache
 * folder must not be writable by others. Every check uses lstat, so a link standing where a folder
 * should be is refused rather than followed. When no folder passes, `folder` stays empty and
 * `refusal` holds the reason.
 */
#include "platform/SingleInstancePlace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavrin::platform {
namespace {

// The reason is written only when the caller asked for one, and each call overwrites the previous
// reason.
void Say(std::string* why, const std::string& path, const char* text)
{
    if (why != nullptr)
        *why = path + ": " + text;
}

// A folder of this user's at `path` itself, not a link to one (a link can be pointed
// elsewhere after it was checked); `info` its status.
bool IsOwnFolder(const std::string& path, struct stat& info, std::string* why)
{
    if (::lstat(path.c_str(), &info) != 0) {
        Say(why, path, std::strerror(errno));
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        Say(why, path, "a symbolic link");
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        Say(why, path, "not a folder");
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        Say(why, path, "owned by another user");
        return false;
    }
    return true;
}

// The folder the fallback lives in: written only by this user, so nobody else can
// swap the program's folder in it for one of their own.
bool IsOwnUnsharedFolder(const std::string& path, std::string* why)
{
    struct stat info {};
    if (!IsOwnFolder(path, info, why))
        return false;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        Say(why, path, "others may write into it");
        return false;
    }
    return true;
}

} // namespace

bool IsPrivateFolder(const std::string& path, std::string* why)
{
    // A relative path is refused before lstat, since it would resolve against whatever the current
    // folder is.
    if (path.empty() || path.front() != '/') {
        Say(why, path, "not an absolute path");
        return false;
    }
    struct stat info {};
    if (!IsOwnFolder(path, info, why))
        return false;
    // Any group or other bit refuses, whether read, write or search: mode 0750 fails, while 0700
    // passes.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        Say(why, path, "group or others may use it");
        return false;
    }
    return true;
}

bool IsOwnEntry(const std::string& path, mode_t type, std::string* why)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        Say(why, path, std::strerror(errno));
        return false;
    }
    if ((info.st_mode & S_IFMT) != type) {
        Say(why, path, "not of the expected kind");
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        Say(why, path, "owned by another user");
        return false;
    }
    return true;
}

bool PeerIsThisUser(int fd)
{
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    // A returned size short of a full ucred counts as failure, so a partly filled record never
    // matches the user.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return false;
    return credentials.uid == ::geteuid();
}

std::size_t MaxSocketPathLength()
{
    // One byte is held back for the terminating NUL: a 108-byte sun_path allows 107 characters.
    return sizeof(sockaddr_un::sun_path) - 1;
}

SingleInstancePlace FindSingleInstancePlace(const char* runtimeDir, const char* cacheHome, const char* home)
{
    SingleInstancePlace place;
    if (runtimeDir != nullptr && *runtimeDir != '\0') {
        // A refused runtime folder leaves its reason in `refusal`, which survives only when no
        // cache path can be formed.
        if (IsPrivateFolder(runtimeDir, &place.refusal)) {
            place.folder = runtimeDir;
            return place;
        }
    }
    std::string cache;
    if (cacheHome != nullptr && *cacheHome == '/')
        cache = cacheHome;
    else if (home != nullptr && *home == '/')
        cache = std::string(home) + "/.cache";
    if (cache.empty()) {
        if (place.refusal.empty())
            place.refusal = "no runtime folder and no home folder";
        return place;
    }
    // Trailing slashes are dropped, so "/home/u/.cache/" leads to "/home/u/.cache/tavrin-lumiq"; a
    // lone "/" is kept.
    while (cache.size() > 1 && cache.back() == '/')
        cache.pop_back();
    // A home without a cache folder yet: make it, the user's own like the home.
    struct stat info {};
    // The result of mkdir is not checked, because IsOwnUnsharedFolder below refuses whatever ends
    // up there.
    if (::lstat(cache.c_str(), &info) != 0 && errno == ENOENT)
        ::mkdir(cache.c_str(), 0700);
    std::string why;
    if (!IsOwnUnsharedFolder(cache, &why)) {
        place.refusal = why;
        return place;
    }
    const std::string folder = cache + "/tavrin-lumiq";
    // EEXIST is accepted so an earlier run's folder is reused; IsPrivateFolder then checks that it
    // is this user's and private.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        place.refusal = folder + ": " + std::strerror(errno);
        return place;
    }
    if (!IsPrivateFolder(folder, &why)) {
        place.refusal = why;
        return place;
    }
    place.folder = folder;
    return place;
}

SingleInstancePlace FindSingleInstancePlace()
{
    return FindSingleInstancePlace(std::getenv("XDG_RUNTIME_DIR"), std::getenv("XDG_CACHE_HOME"),
                                   std::getenv("HOME"));
}

} // namespace tavrin::platform
