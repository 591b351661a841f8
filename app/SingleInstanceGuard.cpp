#include "app/SingleInstanceGuard.h"

#include "platform/SingleInstancePlace.h"

#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace tavrin::app {

SingleInstanceGuard::SingleInstanceGuard(const QString& lockPath)
{
    if (lockPath.isEmpty()) {
        refusal_ = QStringLiteral("no folder of this user's own for the single-instance lock");
        return;
    }
    std::string why;
    const QString folder = QFileInfo(lockPath).absolutePath();
    if (!platform::IsPrivateFolder(folder.toStdString(), &why)) {
        refusal_ = QString::fromStdString(why);
        return;
    }
    lock_ = std::make_unique<QLockFile>(lockPath);
    // Age never makes a lock stale; only an owner that no longer runs does.
    lock_->setStaleLockTime(0);
    held_ = lock_->tryLock(0);
    if (!held_ && !platform::IsOwnEntry(lockPath.toStdString(), S_IFREG, &why)) {
        // Not a lock of this user's (which the folder's rules should already exclude).
        refusal_ = QString::fromStdString(why);
        return;
    }
    usable_ = true;
}

QString SingleInstanceGuard::DefaultLockPath()
{
    const platform::SingleInstancePlace place = platform::FindSingleInstancePlace();
    if (place.folder.empty())
        return {};
    const QString lock = QString::fromStdString(place.folder) + QStringLiteral("/tavrin-lumiq-%1.lock").arg(getuid());
    // The socket beside it ("….socket" for "….lock") must fit a local socket address.
    if (static_cast<std::size_t>(lock.toLocal8Bit().size()) + 2 > platform::MaxSocketPathLength())
        return {};
    return lock;
}

} // namespace tavrin::app
