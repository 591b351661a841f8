// The place of the single-instance lock and socket: only a folder of the user's alone,
// never a shared one, and a peer on the socket only when it runs as the user.
#include "platform/SingleInstancePlace.h"

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavrin::platform {
namespace {

constexpr uid_t kNobody = 65534;

TEST(SingleInstancePlace, OnlyAFolderOfTheUsersAloneIsPrivate)
{
    ScratchDir scratch;
    const bool root = ::geteuid() == 0;
    const struct {
        const char* name;
        mode_t mode;
        bool otherOwner; // needs root to make
        bool link;
        bool expected;
    } cases[] = {
        {"own-0700", 0700, false, false, true},
        {"group-may-enter-0750", 0750, false, false, false},
        {"readable-0755", 0755, false, false, false},
        {"shared-1777", 01777, false, false, false},
        {"link-to-own-0700", 0700, false, true, false},
        {"another-users-0700", 0700, true, false, false},
    };
    for (const auto& c : cases) {
        if (c.otherOwner && !root)
            continue;
        const std::string folder = scratch / c.name;
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        if (c.otherOwner)
            ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
        std::string path = folder;
        if (c.link) {
            path = folder + "-link";
            ASSERT_EQ(::symlink(folder.c_str(), path.c_str()), 0);
        }
        std::string why;
        EXPECT_EQ(IsPrivateFolder(path, &why), c.expected) << c.name << ": " << why;
        EXPECT_EQ(why.empty(), c.expected) << c.name;
    }
    EXPECT_FALSE(IsPrivateFolder(scratch / "missing"));
    EXPECT_FALSE(IsPrivateFolder("relative/folder"));
    scratch.Write("file", "x");
    EXPECT_FALSE(IsPrivateFolder(scratch / "file"));
    EXPECT_TRUE(IsOwnEntry(scratch / "file", S_IFREG));
    EXPECT_FALSE(IsOwnEntry(scratch / "file", S_IFSOCK));
    if (root) {
        ASSERT_EQ(::chown((scratch / "file").c_str(), kNobody, kNobody), 0);
        EXPECT_FALSE(IsOwnEntry(scratch / "file", S_IFREG));
    }
}

TEST(SingleInstancePlace, ARuntimeFolderOthersCanUseFallsBackToTheUsersCacheNeverToAShared)
{
    ScratchDir scratch;
    const std::string runtime = scratch / "runtime";
    const std::string home = scratch / "home";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);

    EXPECT_EQ(FindSingleInstancePlace(runtime.c_str(), nullptr, home.c_str()).folder, runtime);

    // A runtime folder anybody may write into (as /tmp/runtime-<name> made by another
    // user would be): the program's own folder in the home's cache, made private.
    ASSERT_EQ(::chmod(runtime.c_str(), 0777), 0);
    const SingleInstancePlace fallback = FindSingleInstancePlace(runtime.c_str(), nullptr, home.c_str());
    EXPECT_EQ(fallback.folder, home + "/.cache/tavrin-lumiq");
    EXPECT_NE(fallback.refusal.find(runtime), std::string::npos) << fallback.refusal;
    EXPECT_TRUE(IsPrivateFolder(fallback.folder));
    EXPECT_EQ(FindSingleInstancePlace(nullptr, (home + "/.cache").c_str(), nullptr).folder, fallback.folder);

    // A cache folder others may write into, or none at all: no safe place.
    const std::string sharedHome = scratch / "shared-home";
    ASSERT_EQ(::mkdir(sharedHome.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((sharedHome + "/.cache").c_str(), 0700), 0);
    ASSERT_EQ(::chmod((sharedHome + "/.cache").c_str(), 0777), 0);
    EXPECT_TRUE(FindSingleInstancePlace(nullptr, nullptr, sharedHome.c_str()).folder.empty());
    // The program's folder made first with other rights is refused, not repaired.
    ASSERT_EQ(::chmod((sharedHome + "/.cache").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((sharedHome + "/.cache/tavrin-lumiq").c_str(), 0700), 0);
    ASSERT_EQ(::chmod((sharedHome + "/.cache/tavrin-lumiq").c_str(), 0755), 0);
    EXPECT_TRUE(FindSingleInstancePlace(nullptr, nullptr, sharedHome.c_str()).folder.empty());
    EXPECT_TRUE(FindSingleInstancePlace(nullptr, nullptr, nullptr).folder.empty());
    EXPECT_TRUE(FindSingleInstancePlace("", "", "").folder.empty());
}

TEST(SingleInstancePlace, APeerIsTrustedOnlyWhenItRunsAsThisUser)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(PeerIsThisUser(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);
    EXPECT_FALSE(PeerIsThisUser(-1));

    if (::geteuid() != 0)
        GTEST_SKIP() << "a peer of another user needs root to make";
    // A listening socket in the abstract namespace, reached by a child that dropped to
    // another user before connecting.
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string name = "tavrin-peer-test-" + std::to_string(::getpid());
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(server, 1), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        ::_exit(::connect(client, reinterpret_cast<sockaddr*>(&address), length) == 0 ? 0 : 3);
    }
    const int accepted = ::accept(server, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    EXPECT_FALSE(PeerIsThisUser(accepted));
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(accepted);
    ::close(server);
}

} // namespace
} // namespace tavrin::platform
