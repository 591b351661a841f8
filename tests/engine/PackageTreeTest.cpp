#include "engine/members/PackageTree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "TestPackages.h"

namespace tavrin {
namespace {

using test::TempFolder;

// Keeps `bytes` in memory at `path` as the extraction does: reserved, then kept.
void KeepInMemory(PackageTree& tree, const std::string& path, const std::string& bytes)
{
    const std::size_t cost = PackageTree::Cost(path, bytes.size());
    ASSERT_TRUE(tree.Reserve(cost)) << path;
    tree.Keep(path, bytes, cost);
}

bool IsFile(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// One package's files in two places: every operation finds a member wherever it is, a
// member is only ever in one of them, and the batch's budget gets back all it lent.
TEST(PackageTree, MembersInMemoryAndInTheFolderAreOnePackage)
{
    TempFolder tmp;
    const std::string folder = tmp / "pkg";
    std::filesystem::create_directories(folder + "/forms/Obj1");
    test::WriteFile(folder + "/forms/Obj1/content.xml", "on disk");
    auto budget = std::make_shared<TreeMemoryBudget>(TreeMemoryBudget::kDefaultBytes);
    {
        PackageTree tree(folder + "/", budget);
        EXPECT_EQ(tree.folder(), folder);
        KeepInMemory(tree, "forms/Obj1/part.xml", "part");
        KeepInMemory(tree, "forms/Obj1/other.xml", "other");
        KeepInMemory(tree, "database", "a file in the place of the folder");
        KeepInMemory(tree, "databases/x", "beside the folder, not in it");
        EXPECT_GT(budget->used(), 0u);

        EXPECT_EQ(tree.List(), (std::vector<std::string>{"database", "databases/x", "forms/Obj1/content.xml",
                                                         "forms/Obj1/other.xml", "forms/Obj1/part.xml"}));
        std::string bytes;
        ASSERT_EQ(tree.Read("forms/Obj1/part.xml", bytes, 100), platform::FileReadResult::Read);
        EXPECT_EQ(bytes, "part");
        EXPECT_EQ(tree.Read("forms/Obj1/part.xml", bytes, 3), platform::FileReadResult::TooLarge);
        ASSERT_EQ(tree.Read("forms/Obj1/content.xml", bytes, 100), platform::FileReadResult::Read);
        EXPECT_EQ(bytes, "on disk");

        // Renamed and removed where they are; a name taken is refused.
        EXPECT_FALSE(tree.Rename("forms/Obj1/other.xml", "forms/Obj1/content.xml"));
        EXPECT_TRUE(tree.Rename("forms/Obj1/other.xml", "forms/Obj1/renamed.xml"));
        EXPECT_TRUE(tree.Has("forms/Obj1/renamed.xml"));
        EXPECT_FALSE(tree.Has("forms/Obj1/other.xml"));
        EXPECT_TRUE(tree.Remove("forms/Obj1/renamed.xml"));
        EXPECT_TRUE(tree.Remove("forms/Obj1/content.xml"));
        EXPECT_FALSE(tree.Has("forms/Obj1/content.xml"));

        // A folder named for the files: what is in it and a file in its place, nothing beside it.
        tree.OnDisk("database/");
        EXPECT_TRUE(IsFile(folder + "/database"));
        EXPECT_EQ(tree.memoryFiles().count("database"), 0u);
        EXPECT_EQ(tree.memoryFiles().count("databases/x"), 1u);
        EXPECT_TRUE(tree.MustBeFile("database/script"));
        EXPECT_FALSE(tree.MustBeFile("databases/y"));
        // A single member named: only that one.
        tree.OnDisk("forms/Obj1/part.xm");
        EXPECT_EQ(tree.memoryFiles().count("forms/Obj1/part.xml"), 1u);
        tree.OnDisk("forms/Obj1/part.xml");
        EXPECT_EQ(tree.memoryFiles().count("forms/Obj1/part.xml"), 0u);
        EXPECT_EQ(test::ReadFile(folder + "/forms/Obj1/part.xml"), "part");
        // Writing a member replaces the copy in memory.
        KeepInMemory(tree, "forms/Obj1/new.xml", "memory");
        EXPECT_TRUE(tree.Write("forms/Obj1/new.xml", "file"));
        EXPECT_EQ(tree.memoryFiles().count("forms/Obj1/new.xml"), 0u);
        ASSERT_EQ(tree.Read("forms/Obj1/new.xml", bytes, 100), platform::FileReadResult::Read);
        EXPECT_EQ(bytes, "file");
        EXPECT_TRUE(tree.HasFiles());
    }
    EXPECT_EQ(budget->used(), 0u);
}

// Members stay in memory only within the budget; a tree without one keeps none.
TEST(PackageTree, TheBudgetBoundsWhatStaysInMemory)
{
    TempFolder tmp;
    const std::size_t cost = PackageTree::Cost("a/b", 100);
    auto budget = std::make_shared<TreeMemoryBudget>(2 * cost);
    PackageTree first(tmp / "one", budget);
    PackageTree second(tmp / "two", budget);
    EXPECT_TRUE(first.Reserve(cost));
    EXPECT_TRUE(second.Reserve(cost));
    EXPECT_FALSE(first.Reserve(1));
    second.Unreserve(cost);
    EXPECT_TRUE(first.Reserve(cost));
    first.Unreserve(cost);
    first.Unreserve(cost);
    EXPECT_EQ(budget->used(), 0u);

    PackageTree none(tmp / "three");
    EXPECT_FALSE(none.KeepsMembersInMemory());
    EXPECT_FALSE(none.Reserve(1));
    PackageTree zero(tmp / "four", std::make_shared<TreeMemoryBudget>(0));
    EXPECT_FALSE(zero.KeepsMembersInMemory());
}

} // namespace
} // namespace tavrin
