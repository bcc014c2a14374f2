/*
 * Runs loadJpgList against real files in a temporary folder and compares the resulting list, order
 * included, with what a folder-plus-mask pattern should give. The fixture's listed() builds the
 * pattern from that folder, loads it and strips the folder off again, so most tests can speak of
 * bare names. Tests that expect a certain order hold a LocaleEnvironment while they list, because
 * the order depends on the locale. The others call loadJpgList directly, to look at the folder
 * part or at a list that already held entries.
 */
#include "photos/jpg_list.h"

#include "support/locale_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace pelamira {
namespace {

using test::LocaleEnvironment;
using test::makeDir;
using test::TempDir;
using test::writeBytes;

class JpgListTest : public ::testing::Test {
protected:
    // The files are empty, so a listing can depend only on an entry's name and kind, not on
    // picture data.
    void touch(const std::vector<std::string>& names)
    {
        for (const auto& name : names)
            writeBytes(dir.file(name), "");
    }
    // The names of the listed entries, after checking that each carries the folder part as passed.
    std::vector<std::string> names(const std::string& folderPart, const PhotoList& list)
    {
        std::vector<std::string> result;
        for (const auto& entry : list) {
            // A wrong prefix is recorded and the loop goes on, so one run shows each bad entry.
            EXPECT_EQ(entry.substr(0, folderPart.size()), folderPart);
            result.push_back(entry.substr(folderPart.size()));
        }
        return result;
    }
    // The default mask is in upper case, so each lower-case name a test gets back also shows that
    // matching ignores case.
    std::vector<std::string> listed(const std::string& mask = "*.JPG")
    {
        PhotoList list;
        loadJpgList(dir.path() + "/" + mask, list);
        return names(dir.path() + "/", list);
    }

    // gtest builds a new fixture object for each test, so files made by one test cannot turn up in
    // the listing of another.
    TempDir dir;
};

TEST_F(JpgListTest, ListsEveryFileEndingInJpgInAnyCase)
{
    LocaleEnvironment env("C");
    // ".jpg" matches because "*" may stand for nothing, while "jpg" and "xjpg" lack the dot.
    // "x.jpg.bak" fails because the mask must reach the end of the name.
    touch({ "A.JPG", "b.jpg", "B.Jpg", "c.d.JPG", ".h.jpg", ".jpg", "x.jpeg", "x.png", "x.jpg.bak", "jpg",
        "xjpg", "a.jpG" });
    // A folder is left out even when its name fits the mask, and inner.jpg shows that subfolders
    // are not searched.
    makeDir(dir.file("old.jpg"));
    makeDir(dir.file("sub"));
    writeBytes(dir.file("sub/inner.jpg"), "");
    // Links are judged by their target: the one to a folder is left out and the one to a file is
    // listed. The dangling one leads to no folder, so it is listed too.
    ASSERT_EQ(::symlink(dir.file("sub").c_str(), dir.file("folderlink.jpg").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("A.JPG").c_str(), dir.file("filelink.jpg").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("gone").c_str(), dir.file("dangling.jpg").c_str()), 0);

    // Names equal but for case keep a fixed (byte) order, so a photo's index does not wander.
    EXPECT_EQ(listed(),
        (std::vector<std::string> { ".h.jpg", ".jpg", "A.JPG", "a.jpG", "B.Jpg", "b.jpg", "c.d.JPG",
            "dangling.jpg", "filelink.jpg" }));
}

TEST_F(JpgListTest, OrderIgnoresCaseAndComparesDigitsAsCharactersInEveryLocale)
{
    touch({ "C.Jpg", "IMG_9.JPG", "b.jpg", "IMG_10.JPG", "A.JPG", "IMG_2.JPG" });
    // The files stay the same and only the locale changes, so one expected order must hold for all
    // four. IMG_10 comes before IMG_2 because "1" is compared with "2", not ten with two.
    for (const char* lang : { "C", "POSIX", "zh_TW.UTF-8", "en_US.UTF-8" }) {
        SCOPED_TRACE(lang);
        LocaleEnvironment env(lang);
        EXPECT_EQ(listed(),
            (std::vector<std::string> { "A.JPG", "b.jpg", "C.Jpg", "IMG_10.JPG", "IMG_2.JPG", "IMG_9.JPG" }));
    }
}

TEST_F(JpgListTest, OrderFollowsTheLocale)
{
    touch({ "丈.jpg", "入.jpg", "z.jpg", "ä.jpg" });
    {
        // Chinese collations put Han characters first, by stroke count.
        LocaleEnvironment env("zh_TW.UTF-8");
        // 入 has two strokes and 丈 three, which is the reverse of their byte order, so a plain byte
        // sort would fail here. Here ä sorts as a kind of a, before z; in Swedish, below, it is a
        // letter of its own after z.
        EXPECT_EQ(listed(), (std::vector<std::string> { "入.jpg", "丈.jpg", "ä.jpg", "z.jpg" }));
    }
    {
        LocaleEnvironment env("sv_SE.UTF-8");
        EXPECT_EQ(listed(), (std::vector<std::string> { "z.jpg", "ä.jpg", "丈.jpg", "入.jpg" }));
    }
}

TEST_F(JpgListTest, NamesThatAreNotUtf8AreListedWithTheirBytes)
{
    LocaleEnvironment env("C");
    // The bytes ff and fe occur nowhere in UTF-8, and e5 88 is a three-byte character cut short.
    // Such names must neither be dropped nor have their bytes replaced, or the file could not be
    // opened by its listed name.
    touch({ "bad\xff.jpg", "Bad.jpg", "bad\xfe.JPG", "\xe5\x88.jpg" });
    EXPECT_EQ(
        listed(), (std::vector<std::string> { "Bad.jpg", "bad\xfe.JPG", "bad\xff.jpg", "\xe5\x88.jpg" }));
}

TEST_F(JpgListTest, EntriesKeepTheFolderPartExactlyAsPassed)
{
    LocaleEnvironment env("C");
    makeDir(dir.file("Photos"));
    writeBytes(dir.file("Photos/Cat.jpg"), "");
    // Four spellings of one folder. Tidying the path, by joining double slashes or resolving "..",
    // would still find the photo but fail the comparison.
    for (const std::string& folder : { dir.path() + "/Photos/", dir.path() + "//Photos//",
             dir.path() + "/Photos/../Photos/", dir.path() + "/./Photos/" }) {
        PhotoList list;
        loadJpgList(folder + "*.JPG", list);
        EXPECT_EQ(list, PhotoList { folder + "Cat.jpg" });
    }
}

TEST_F(JpgListTest, MaskWildcardsIgnoreCase)
{
    LocaleEnvironment env("C");
    touch({ "a.jpg", "ab.JPG", "貓.jpg", "IMG_0001.jpg", "img_0002.JPEG", "x.gif" });
    struct Case {
        const char* mask;
        std::vector<std::string> expected;
    };
    // "?" stands for one character, not one byte: 貓 takes three bytes in UTF-8 and still fits
    // "?.JPG", even in the C locale. "*" also brings x.gif, so the mask alone decides and no .jpg
    // rule is added. "*.*.*" needs two dots, which none of the names has.
    const Case cases[] = {
        { "?.JPG", { "a.jpg", "貓.jpg" } },
        { "??.jpg", { "ab.JPG" } },
        { "IMG_*.J*G", { "IMG_0001.jpg", "img_0002.JPEG" } },
        { "*A*", { "a.jpg", "ab.JPG" } },
        { "*", { "a.jpg", "ab.JPG", "IMG_0001.jpg", "img_0002.JPEG", "x.gif", "貓.jpg" } },
        { "X.GIF", { "x.gif" } },
        { "*.*.*", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(listed(c.mask), c.expected);
    }
}

TEST_F(JpgListTest, NothingToListEmptiesAFilledTarget)
{
    makeDir(dir.file("empty"));
    makeDir(dir.file("others"));
    writeBytes(dir.file("others/a.png"), "");
    writeBytes(dir.file("file"), "");
    writeBytes(dir.file("x.jpg"), "");
    // In turn: no such folder, a plain file in the folder's place, an empty folder, a folder
    // without a match, a photo in the folder's place, and no folder part at all.
    const std::string cases[] = {
        dir.file("missing") + "/*.JPG",
        dir.file("file") + "/*.JPG",
        dir.file("empty") + "/*.JPG",
        dir.file("others") + "/*.JPG",
        dir.file("x.jpg") + "/*.JPG",
        "*.JPG",
    };
    // An empty folder part never names a folder, not even the current one with photos in it.
    char previous[4096];
    // The working directory belongs to the whole process, so it is remembered here and put back at
    // the end for the tests that follow. The check inside the loop is an EXPECT, so a failed one
    // does not skip the way back.
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    for (const auto& pattern : cases) {
        SCOPED_TRACE(pattern);
        // The list starts filled, since an empty one would pass even if loadJpgList returned
        // without touching it.
        PhotoList list { "stale/a.jpg", "stale/b.jpg" };
        loadJpgList(pattern, list);
        EXPECT_TRUE(list.empty());
    }
    ASSERT_EQ(::chdir(previous), 0);
}

TEST_F(JpgListTest, ANewListReplacesTheOldOne)
{
    LocaleEnvironment env("C");
    touch({ "b.jpg", "a.jpg" });
    PhotoList list { "old/z.jpg" };
    loadJpgList(dir.path() + "/*.JPG", list);
    EXPECT_EQ(list, (PhotoList { dir.file("a.jpg"), dir.file("b.jpg") }));
}

} // namespace
} // namespace pelamira
