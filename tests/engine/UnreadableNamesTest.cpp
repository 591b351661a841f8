/*
 * Tests the escaping of file names that XML or UTF-8 cannot carry into %XX byte escapes, and the
 * renaming of such names on disk. The rename checks cover renaming folders before their contents,
 * a suffix when the new name is taken, contents kept byte for byte, links renamed but not
 * followed, and the cap on how many renamings are listed.
 */
#include "engine/members/UnreadableNames.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestPackages.h"

namespace tavrin {
namespace {

using namespace test;

TEST(UnreadableNames, ReadableNameEscapesOnlyWhatXmlOrUtf8CannotCarry)
{
    // Valid UTF-8 and a '%' stay as they are while nothing else needs escaping. Once any byte is
    // escaped, '%' becomes %25 as well. Controls, overlong forms, surrogates, U+FFFF and sequences
    // cut short are escaped byte by byte.
    const struct {
        const char* label;
        std::string name;
        std::string readable;
    } cases[] = {
        {"plain", "content.xml", "content.xml"},
        {"UTF-8 kept, '%' too", "caf\xC3\xA9 100%.png", "caf\xC3\xA9 100%.png"},
        {"a Latin-1 byte", "caf\xE9.png", "caf%E9.png"},
        {"'%' escaped once the name changes", "50%\x01.txt", "50%25%01.txt"},
        {"tab and line break", "a\tb\r\n", "a%09b%0D%0A"},
        {"C1 control as UTF-8", "x\xC2\x85y", "x%C2%85y"},
        {"overlong slash", "a\xC0\xAF" "b", "a%C0%AFb"},
        {"surrogate", "\xED\xA0\x80", "%ED%A0%80"},
        {"U+FFFF is no XML character", "z\xEF\xBF\xBF", "z%EF%BF%BF"},
        {"cut sequence at the end", "ok\xE2\x82", "ok%E2%82"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ReadableName(test.name), test.readable) << test.label;

    // Three bytes for every one: kept short of the 255 bytes a file name may hold.
    const std::string readable = ReadableName(std::string(200, '\x01'));
    // 200 bytes of 0x01 would escape to 600 bytes; the result is cut at a whole escape, so it
    // stays within 240 bytes and its length is a multiple of 3.
    EXPECT_LE(readable.size(), 240u);
    EXPECT_EQ(readable.substr(0, 6), "%01%01");
    EXPECT_EQ(readable.size() % 3, 0u);
}

// Folders are renamed before their contents are walked; a readable name already taken
// gets a suffix; links are neither renamed into nor followed.
TEST(UnreadableNames, RenamesFilesAndFoldersOnceAndKeepsTheirBytes)
{
    TempFolder folder;
    ASSERT_EQ(::mkdir((folder / "Pictur\xE9s").c_str(), 0700), 0);
    WriteFile(folder / "Pictur\xE9s/x\x01.png", "picture");
    WriteFile(folder / "Pictur\xE9s/ok.png", "ok");
    // The name "a\x01" escapes to "a%01", which already exists here, so it has to take the suffix
    // "~2" instead.
    WriteFile(folder / "a%01", "taken");
    WriteFile(folder / "a\x01", "renamed");
    WriteFile(folder / "content.xml", "<x/>");
    // A link whose own name needs escaping, pointing at a folder outside the test folder.
    ASSERT_EQ(::symlink("/tmp", (folder / "link\x02").c_str()), 0);

    const NameRenaming renaming = RenameUnreadableNames(folder.path());
    EXPECT_EQ(FilesUnder(folder.path()),
              (std::vector<std::string>{"Pictur%E9s/ok.png", "Pictur%E9s/x%01.png", "a%01", "a%01~2", "content.xml"}));
    EXPECT_EQ(ReadFile(folder / "Pictur%E9s/x%01.png"), "picture");
    EXPECT_EQ(ReadFile(folder / "a%01~2"), "renamed");
    EXPECT_EQ(ReadFile(folder / "a%01"), "taken");
    // Four renamings are listed: the folder first, then its file under the folder's new name, then
    // "a", then the link. ok.png and content.xml need no change and are not listed.
    ASSERT_EQ(renaming.listed.size(), 4u);
    EXPECT_EQ(renaming.listed[0].from, "Pictur\xE9s");
    EXPECT_EQ(renaming.listed[0].to, "Pictur%E9s");
    EXPECT_EQ(renaming.listed[1].from, "Pictur%E9s/x\x01.png");
    EXPECT_EQ(renaming.listed[1].to, "Pictur%E9s/x%01.png");
    EXPECT_EQ(renaming.listed[2].from, "a\x01");
    EXPECT_EQ(renaming.listed[2].to, "a%01~2");
    // The link is renamed like any name, but nothing behind it is touched.
    EXPECT_EQ(renaming.listed[3].to, "link%02");
    EXPECT_EQ(renaming.notListed, 0u);
    EXPECT_TRUE(renaming.failed.empty());
}

TEST(UnreadableNames, ListsAHundredRenamingsAndCountsTheRest)
{
    TempFolder folder;
    // Every one of the 130 names needs escaping. Only kMaxListed renamings are listed and the
    // other 30 are only counted, yet all 130 files are renamed.
    for (int i = 0; i < 130; ++i)
        WriteFile(folder / ("f" + std::to_string(1000 + i) + "\x01"), "x");
    const NameRenaming renaming = RenameUnreadableNames(folder.path());
    EXPECT_EQ(renaming.listed.size(), NameRenaming::kMaxListed);
    EXPECT_EQ(renaming.notListed, 30u);
    EXPECT_EQ(FilesUnder(folder.path()).size(), 130u);
    // The sorted listing ends with the last name, escaped.
    EXPECT_EQ(FilesUnder(folder.path()).back(), "f1129%01");
}

} // namespace
} // namespace tavrin
