// Keeps a second copy of the program from starting for the same user.
//
// A lock file in the user's own runtime folder stands for the running instance; the lock
// of an instance that died is recovered, so a crash never blocks the next start. The
// folder must be the user's alone (see platform/SingleInstancePlace.h): in a folder
// another user could reach, the lock proves nothing, so the guard stands aside and every
// start runs a window of its own, without the handover of files.
#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace tavrin::app {

class SingleInstanceGuard {
public:
    // Tries to take the lock at `lockPath`; the default path is per user. An empty path
    // means there is no safe place.
    explicit SingleInstanceGuard(const QString& lockPath = DefaultLockPath());
    // True when another living instance of this user holds the lock.
    bool AnotherInstanceRunning() const { return usable_ && !held_; }
    // False when the lock's folder is not the user's own: no lock was taken, and
    // nothing may be handed over through that folder.
    bool Usable() const { return usable_; }
    // Why the guard stands aside; empty while it is usable.
    QString Refusal() const { return refusal_; }
    // The lock in the user's runtime folder, or in the program's folder in the user's
    // cache; empty when neither is the user's alone. Never the shared temporary folder.
    static QString DefaultLockPath();

private:
    std::unique_ptr<QLockFile> lock_;
    bool held_ = false;
    bool usable_ = false;
    QString refusal_;
};

} // namespace tavrin::app
