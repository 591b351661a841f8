/*
 * Locates, creates and checks the per-user workspace root, and derives package folder paths under
 * it. The root is the override when one is set, otherwise a folder named after the user id in the
 * temporary folder. EnsureWorkspaceRoot creates the root and accepts it only after checking it
 * through a descriptor opened without following links. PackageFolder and FurtherPackageFolder
 * build paths from the root, and PackageFolderMoved rewrites a report's folders recursively after
 * a move.
 */
#include "engine/batch/Workspace.h"

#include "engine/common/TextUtil.h"
#include "engine/members/PackageTree.h"
#include "platform/FileDescriptor.h"
#include "platform/FolderTree.h"
#include "platform/PathJoin.h"
#include "platform/SystemError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace tavrin {
namespace {

std::mutex overrideMutex;
std::string rootOverride;

} // namespace

std::string GetWorkspaceRoot()
{
    {
        std::lock_guard lock(overrideMutex);
        // The override is read under the lock because SetWorkspaceRootOverride may change it from
        // another thread; an empty override means none is set.
        if (!rootOverride.empty())
            return rootOverride;
    }
    // Example: uid 1000 gives <temporary folder>/BsTmp-1000.
    return platform::JoinPath(platform::TemporaryFolder(), "BsTmp-" + std::to_string(::getuid()));
}

void SetWorkspaceRootOverride(const std::string& root)
{
    std::lock_guard lock(overrideMutex);
    rootOverride = root;
    // Trailing slashes are stripped, but a lone "/" is kept: "/tmp/run//" becomes "/tmp/run",
    // while "/" stays "/".
    while (rootOverride.size() > 1 && rootOverride.back() == '/')
        rootOverride.pop_back();
}

WorkspaceCheck EnsureWorkspaceRoot()
{
    const std::string root = GetWorkspaceRoot();
    WorkspaceCheck check;
    // EEXIST is not treated as a failure: an entry that already exists is accepted for now and
    // checked below. The 0700 mode applies only when the folder is created here.
    if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
        check.error = root + ": " + platform::SystemErrorText(errno);
        return check;
    }
    // Opened without following a link, then checked through the descriptor, so what
    // is checked is what is used.
    const platform::FileDescriptor directory(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const int fd = directory.Get();
    if (fd < 0) {
        // ELOOP (a symbolic link, refused by O_NOFOLLOW) and ENOTDIR (something other than a
        // directory, refused by O_DIRECTORY) both mean the path is not a real directory.
        check.error = root + ": " + (errno == ELOOP || errno == ENOTDIR ? std::string("not a real directory")
                                                                         : platform::SystemErrorText(errno));
        return check;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        check.error = root + ": " + platform::SystemErrorText(errno);
    } else if (!S_ISDIR(info.st_mode)) {
        check.error = root + ": not a real directory";
    } else if (info.st_uid != ::getuid()) {
        check.error = root + ": owned by another user";
    } else if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        check.error = root + ": " + platform::SystemErrorText(errno);
    } else {
        check.usable = true;
    }
    return check;
}

bool IsRealDirectory(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void DeleteFolderTree(const std::string& path)
{
    platform::EmptyFolderTree(path);
}

void RemoveFolderTree(const std::string& path)
{
    platform::RemoveFolderTree(path);
}

void WipeWorkspace()
{
    const std::string root = GetWorkspaceRoot();
    struct stat info {};
    // Only a real directory owned by this user is removed; a link or another user's folder at the
    // root path is left in place.
    if (::lstat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return;
    platform::RemoveFolderTree(root);
}

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string PackageFolder(const std::string& jobPath, int jobIndex)
{
    // The index follows the last '.', which no decimal number holds, so two jobs never
    // share a folder ("T.odb1" job 1 and "T.odb" job 11 were both "T.odb11" without
    // it); for the same reason the name may be cut to leave room for the index.
    std::string name = FileNameOf(jobPath);
    if (name.size() > kMaxPackageFolderStem)
        name.resize(kMaxPackageFolderStem);
    // Example: job path "/docs/T.odb" with index 3 gives <root>/T.odb.3.
    return GetWorkspaceRoot() + "/" + name + "." + std::to_string(jobIndex);
}

std::string FurtherPackageFolder(const std::string& packageFolder, std::size_t number)
{
    // Example: package 2 of folder <root>/T.odb.3 is <root>/T.odb.3-2.
    return packageFolder + "-" + std::to_string(number);
}

void PackageFolderMoved(PackageReport& report, const std::string& folder)
{
    report.packageFolder = folder;
    if (report.tree != nullptr)
        report.tree->MovedTo(folder);
    for (PackageReport& further : report.furtherPackages)
        PackageFolderMoved(further, FurtherPackageFolder(folder, further.packageNumber));
}

} // namespace tavrin
