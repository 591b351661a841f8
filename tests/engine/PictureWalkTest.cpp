/*
 * Tests three things about pictures. First, that a name is taken as a picture by its extension
 * alone. Second, that a depth-first walk in name order reports the first picture it meets to the
 * view and returns 1, or returns 0 and reports nothing. Third, that every picture under a package
 * folder is copied flat into one media folder, where a later file of the same name replaces an
 * earlier one.
 */
#include "engine/package/PictureWalk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "RecordingView.h"
#include "TestPackages.h"

namespace tavrin {
namespace {

using namespace test;

TEST(PictureWalk, PicturesAreKnownByExtensionInAnyCase)
{
    // Extensions match in any letter case, and a bare ".png" still counts. A name with no dot, a
    // picture extension followed by another one, or a trailing dot does not count.
    const std::pair<const char*, bool> cases[] = {
        {"image.JPEG", true}, {"image.Jpg", true}, {"chart.EMF", true}, {".png", true}, {"a.b.gif", true},
        {"x.bmp", true},      {"image.tiff", false}, {"drawing.svg", false}, {"image.wmf", false},
        {"png", false},       {"thumbnail.png.txt", false}, {"trailing.", false},
    };
    for (const auto& [name, picture] : cases)
        EXPECT_EQ(IsPictureName(name), picture) << name;
}

void MakeTree(const std::string& root, const std::vector<std::string>& files)
{
    ::mkdir(root.c_str(), 0700);
    for (const std::string& file : files) {
        // Makes each parent prefix in turn, so "a/b/c/deep.png" makes a, a/b and a/b/c; mkdir's
        // failure on a folder that already exists is ignored.
        for (std::size_t slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1))
            ::mkdir((root + "/" + file.substr(0, slash)).c_str(), 0700);
        WriteFile(root + "/" + file, "from " + file);
    }
}

TEST(PictureWalk, FindsTheFirstPictureDepthFirstInNameOrder)
{
    TempFolder folder;
    // "a/b/c/deep.png" wins over "b/later.jpg" because "a" sorts first, even though it lies
    // deeper; "Pictures.png" is a folder, so its name alone does not make it a picture.
    MakeTree(folder.path(), {"content.xml", "a/b/c/deep.png", "b/later.jpg", "Pictures.png/inside.txt"});
    RecordingView view;
    EXPECT_EQ(FindFirstPicture(folder.path(), view), 1);
    EXPECT_EQ(view.events, std::vector<std::string>{"picture 6 " + folder.path() + "/a/b/c/deep.png"});

    TempFolder none;
    MakeTree(none.path(), {"content.xml", "Pictures.png/inside.txt"});
    RecordingView quiet;
    EXPECT_EQ(FindFirstPicture(none.path(), quiet), 0);
    EXPECT_TRUE(quiet.events.empty());
    EXPECT_EQ(FindFirstPicturePath(none / "missing"), "");
}

TEST(PictureWalk, CopiesPicturesFlatTheLaterOfOneNameWinning)
{
    TempFolder folder;
    MakeTree(folder / "pkg", {"Pictures/a.png", "Thumbnails/a.png", "Thumbnails/thumbnail.png", "forms/x/p.GIF",
                              "content.xml", "db/.png"});
    ::mkdir((folder / "media").c_str(), 0755);
    // In name order Thumbnails comes after Pictures, so its a.png is copied last and replaces the
    // first one; db/.png lands as ".png".
    EXPECT_EQ(CopyPictures(folder / "pkg", folder / "media"), 1);
    EXPECT_EQ(FilesUnder(folder / "media"), (std::vector<std::string>{".png", "a.png", "p.GIF", "thumbnail.png"}));
    EXPECT_EQ(ReadFile(folder / "media/a.png"), "from Thumbnails/a.png");

    TempFolder empty;
    ::mkdir((empty / "media").c_str(), 0755);
    // A tree with no pictures copies nothing but still returns 1.
    EXPECT_EQ(CopyPictures(empty.path(), empty / "media"), 1);
    EXPECT_TRUE(FilesUnder(empty / "media").empty());
}

} // namespace
} // namespace tavrin
