// Where the desktop program keeps its single-instance lock and the socket through which
// a second start hands its files to the running window, and the checks that make sure
// both belong to the user before anything is handed over.
//
// The place must be the user's own: a folder another user can create, replace or write
// into would let that user receive the file names or answer in the window's stead. So
// the shared temporary folder is never used. The runtime folder (XDG_RUNTIME_DIR) is
// taken when it is a real folder of the user that nobody else may enter; otherwise a
// folder of the program's own in the user's cache folder, under the same rules. Without
// either, there is no safe place and the program runs without the handover.
#pragma once

#include <string>

#include <sys/types.h>

namespace tavrin::platform {

struct SingleInstancePlace {
    std::string folder; // empty when no safe folder exists
    std::string refusal; // why a candidate was refused, for a diagnostic line
};

// Looks for the place from the values of XDG_RUNTIME_DIR, XDG_CACHE_HOME and HOME (null
// when unset). The cache fallback folder ("tavrin-lumiq" in the cache folder) is
// created, mode 0700, when it is missing.
SingleInstancePlace FindSingleInstancePlace(const char* runtimeDir, const char* cacheHome, const char* home);
// The same from the process's environment.
SingleInstancePlace FindSingleInstancePlace();

// True when `path` is a folder (not a symbolic link) owned by this user that neither
// group nor others may enter or write; `why` gets the reason otherwise.
bool IsPrivateFolder(const std::string& path, std::string* why = nullptr);
// True when `path` is an entry of type `type` (S_IFREG, S_IFSOCK), not a symbolic link,
// owned by this user; `why` gets the reason otherwise.
bool IsOwnEntry(const std::string& path, mode_t type, std::string* why = nullptr);
// True when the process at the other end of the connected local socket `fd` runs as
// this user (its credentials as the kernel recorded them when it connected).
bool PeerIsThisUser(int fd);

// The longest path a local socket address holds (sun_path, with its terminating NUL).
std::size_t MaxSocketPathLength();

} // namespace tavrin::platform
