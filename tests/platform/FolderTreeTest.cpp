#include "platform/FolderTree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "ScratchDir.h"

namespace tavrin::platform {
namespace {

namespace fs = std::filesystem;

// A tree with a link out of it to a folder that must survive every walk of the tree.
class FolderTreeWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.Path().empty());
        fs::create_directories(dir / "tree/b/deep");
        fs::create_directories(dir / "outside");
        dir.Write("outside/precious", "keep");
        dir.Write("tree/a.txt", "12345");
        dir.Write("tree/b/deep/c", "");
        fs::create_directory_symlink(dir / "outside", dir / "tree/b/link");
        fs::create_symlink(dir / "outside/precious", dir / "tree/file-link");
    }

    ScratchDir dir;
};

TEST_F(FolderTreeWalk, ListsEveryEntryInOrderWithoutFollowingLinks)
{
    std::vector<std::string> seen;
    for (const FolderTreeEntry& entry : ListFolderTree(dir / "tree"))
        seen.push_back(entry.path + (entry.kind == FolderTreeEntry::Folder ? "/"
                                     : entry.kind == FolderTreeEntry::Other ? "@"
                                                                             : ":" + std::to_string(entry.size)));
    EXPECT_EQ(seen, (std::vector<std::string>{"a.txt:5", "b/", "b/deep/", "b/deep/c:0", "b/link@", "file-link@"}));
    EXPECT_TRUE(ListFolderTree(dir / "tree/b/link").empty()); // a link is no folder to walk
    EXPECT_TRUE(ListFolderTree(dir / "missing").empty());
}

TEST_F(FolderTreeWalk, EmptyingAndRemovingTakeTheLinksNotWhatTheyPointAt)
{
    // A folder made unreadable by its owner goes too.
    ASSERT_EQ(::chmod((dir / "tree/b/deep").c_str(), 0), 0);
    EmptyFolderTree(dir / "tree", "a.txt");
    EXPECT_EQ(dir.Read("tree/a.txt"), "12345");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree/b")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree/file-link")));
    EXPECT_EQ(dir.Read("outside/precious"), "keep");

    // A link in the place of the folder to remove is left, and so is its target.
    fs::create_directory_symlink(dir / "outside", dir / "alias");
    EXPECT_FALSE(RemoveFolderTree(dir / "alias"));
    EXPECT_TRUE(fs::is_symlink(dir / "alias"));
    EXPECT_EQ(dir.Read("outside/precious"), "keep");
    EXPECT_TRUE(RemoveFolderTree(dir / "tree"));
    EXPECT_FALSE(fs::exists(dir / "tree"));
}

} // namespace
} // namespace tavrin::platform
