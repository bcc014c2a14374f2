/*
 * Checks the copying of ticked photos into six category folders, on real files in a temporary
 * directory, together with the naming of the output folder and the texts shown to the user. The
 * fixture points HOME at a temporary home and keeps photos, ticks and category names as members; a
 * test changes these first, then request() gathers them and run() hands them to runCategoryCopy.
 * The result is judged from three sides: the folder tree read back from disk, the CopyReport, and
 * the progress steps recorded by the callback. Failures are provoked by removing or planting
 * files, through the duringCopy hook, or with a substitute copier. HOME belongs to the whole
 * process, so the fixture restores it after each test.
 */
#include "copy/category_copy.h"

#include "photos/select_list.h"
#include "platform/file_copy.h"
#include "platform/paths.h"
#include "platform/system_reason.h"
#include "support/temp_dir.h"
#include "support/tree_walk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace pelamira {
namespace {

using test::makeDir;
using test::readBytes;
using test::TempDir;
using test::writeBytes;

namespace fs = std::filesystem;
using namespace std::string_literals;

// Fixed so that folder names can be written out in full: this moment becomes the suffix
// 20240305140709, with month, day, hour, minute and second padded to two digits.
const LocalDateTime kMoment { 2024, 3, 5, 14, 7, 9 };
// The position matters: element 0 is category 1 and answers to the first character of a photo's
// tick string. Reports and messages use the number counted from 1.
const std::array<std::string, kCategoryCount> kNames { "風景", "人物", "食物", "建築", "動物", "其他" };

// Everything below a folder: folders end with "/", files map to their bytes.
std::map<std::string, std::string> treeOf(const std::string& root)
{
    // Errors go into ec instead of being thrown, so a root that doesn't exist gives an empty map.
    // An error on the way ends the walk and returns what was gathered up to then. Links to
    // directories are not descended into.
    std::map<std::string, std::string> tree;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string relative = fs::relative(it->path(), root).string();
        if (it->is_directory())
            tree[relative + "/"] = "";
        else
            tree[relative] = readBytes(it->path().string());
    }
    return tree;
}

// The six folders of kNames, empty, below the output folder.
std::map<std::string, std::string> emptyCategoryFolders(const std::string& rootName)
{
    // The output folder itself has an entry, because outputTree() starts one level higher, at the
    // folder that holds the output folders of all runs.
    std::map<std::string, std::string> tree { { rootName + "/", "" } };
    for (const auto& name : kNames)
        tree[rootName + "/" + name + "/"] = "";
    return tree;
}

// A home folder (HOME points at it) and a photo folder "Trip" with photos whose bytes are their names.
class CategoryCopyTest : public ::testing::Test {
protected:
    // The old HOME is saved before it is overwritten. The last part of sourceDir, "Trip", is what
    // the expected output folder names begin with.
    void SetUp() override
    {
        if (const char* home = std::getenv("HOME"))
            savedHome = home;
        home = dir.file("home");
        makeDir(home);
        ::setenv("HOME", home.c_str(), 1);
        sourceDir = dir.file("photos/Trip");
        makeDir(sourceDir);
    }

    // An absent HOME and an empty one are different states, which is why savedHome is an optional:
    // without a value the variable is removed again rather than set to "".
    void TearDown() override
    {
        if (savedHome)
            ::setenv("HOME", savedHome->c_str(), 1);
        else
            ::unsetenv("HOME");
    }

    // Writes photos p000.jpg ... up to count-1; their bytes name them.
    void addPhotos(int count)
    {
        // Counting starts at the present size, so a second call with a larger count adds just the
        // missing photos. The number in a name equals the photo's index in the list, which lets
        // tick(2, ...) be matched with p002.jpg.
        for (int i = static_cast<int>(photos.size()); i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "p%03d.jpg", i);
            photos.push_back(sourceDir + "/" + name);
            writeBytes(photos.back(), std::string("photo ") + name);
        }
    }

    // Character n of flags, counted from 1, stands for category n, so "101" ticks categories 1 and
    // 3. A second call for the same index replaces the earlier flags. The index is not checked
    // against the photo list.
    void tick(int index, const std::string& flags) { selection.setValue(photoKey(index), flags); }

    // The selection is passed by address, so the request must not outlive the fixture, and ticks
    // changed after this call are still seen by a run that uses it.
    CopyRequest request() const
    {
        CopyRequest r;
        r.homeFolder = homeFolder();
        r.sourceDir = sourceDir;
        r.photos = photos;
        r.selection = &selection;
        r.categoryNames = names;
        r.now = kMoment;
        return r;
    }

    // Progress is emptied first, so it holds the steps of the latest run alone, even in tests that
    // run several times. A step is recorded before duringCopy is called, and the hook runs inside
    // the copy, between two of its steps.
    CopyReport run(const CopyRequest& r, const FileCopier& copyOne = copyFileAt)
    {
        progress.clear();
        return runCategoryCopy(
            r,
            [this](int done, int total) {
                progress.emplace_back(done, total);
                if (duringCopy)
                    duringCopy(done);
            },
            copyOne);
    }
    CopyReport run() { return run(request()); }

    // The folder above the output folders of all runs, not the output folder of one run; that one
    // is in CopyReport::outputRoot.
    std::string outputFolder() const { return home + "/照片分類"; }
    std::map<std::string, std::string> outputTree() const { return treeOf(outputFolder()); }

    TempDir dir;
    std::optional<std::string> savedHome;
    std::string home;
    std::string sourceDir;
    std::vector<std::string> photos;
    SelectList selection;
    std::array<std::string, kCategoryCount> names = kNames;
    std::vector<std::pair<int, int>> progress;
    std::function<void(int done)> duringCopy; // runs at each progress step
};

TEST(OutputRootTest, JoinsHomeFolderNameCategoryMarkAndTimeStamp)
{
    // The name is whatever follows the last "/" of the photo folder. "/data/Photos/" therefore
    // gives an empty name and a folder that starts with the mark, while "Trip" without a separator
    // is used whole. A home of "/" must not lead to a doubled separator.
    const struct {
        const char* home;
        const char* sourceDir;
        const char* root;
    } cases[] = {
        { "/home/ann", "/data/Photos/Trip", "/home/ann/照片分類/Trip(分類)_20240305140709" },
        { "/home/ann", "/data/Photos/", "/home/ann/照片分類/(分類)_20240305140709" },
        { "/home/ann", "Trip", "/home/ann/照片分類/Trip(分類)_20240305140709" },
        // On Linux a backslash or a colon is part of a name.
        { "/home/ann", "/data/a\\b:c", "/home/ann/照片分類/a\\b:c(分類)_20240305140709" },
        { "/", "/data/旅行", "/照片分類/旅行(分類)_20240305140709" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(outputRoot(c.home, c.sourceDir, kMoment), c.root) << c.sourceDir;
}

TEST(CategoryLeavingRootTest, FindsTheFirstNameWithADotDotComponent)
{
    using Names = std::array<std::string, kCategoryCount>;
    // The result is the category number counted from 1. A name is refused when a whole component
    // between slashes equals "..": "c/.." is, but "..a", "..." and "a\\.." are not, as a backslash
    // doesn't separate here. "x/../y" is refused too, although it would end up inside the folder.
    // The s suffix on some literals keeps the characters after a NUL, which would otherwise be cut
    // off.
    const struct {
        Names names;
        std::optional<int> category;
    } cases[] = {
        { kNames, std::nullopt },
        { { "", "/貓", "貓/黑貓", "...", "..a", "a.." }, std::nullopt },
        { { ".", "./x", "a\\..", "..\\a", "a/./b", "x/" }, std::nullopt },
        { { "a", "..", "b", "c", "d", "e" }, 2 },
        { { "a", "b", "c/..", "d", "e", "../f" }, 3 },
        { { "a", "b", "c", "x/../y", "e", "f" }, 4 },
        { { "a", "b", "c", "d", "/..", "f" }, 5 },
        { { "a", "b", "c", "d", "e", "../../etc" }, 6 },
        // A control character refuses the name as ".." does; a NUL would end it for the system.
        { { "a", "..\0x/..\0x/ESCAPED"s, "c", "d", "e", "f" }, 2 },
        { { "a", "b", "x\0"s, "d", "e", "f" }, 3 },
        { { "a", "b", "c", "d", "tab\there", "f" }, 5 },
        { { "\n", "b", "c", "d", "e", "f" }, 1 },
        { { "a", "b", "c", "\x1F", "e", "f" }, 4 },
        { { "a", "b", "c", "d", "e", "del\x7F" }, 6 },
        // Spaces and every byte of UTF-8 beyond ASCII are ordinary characters of a name.
        { { " ", "a b", "\xE8\xB2\x93", "\x80", "\xFF", "~" }, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(categoryLeavingRoot(c.names), c.category) << c.names[0] << " " << c.names[1];
}

TEST(LeavingRootMessageTest, ShowsControlCharactersAndKeepsTheDotDotText)
{
    // Control characters are shown as \x and two hexadecimal digits, so a tab reads \x09 and the
    // message stays readable on one line. A name with such a character gets the control character
    // wording even when it also contains dots.
    EXPECT_EQ(leavingRootMessage(2, "..\0x/..\0x/ESCAPED"s),
        "分類 2 的名稱 \"..\\x00x/..\\x00x/ESCAPED\" "
        "含有控制字元，不能當作資料夾名稱，已停止複製，沒有建立任何資料夾。");
    EXPECT_EQ(leavingRootMessage(6, "a\tb\x7F"),
        "分類 6 的名稱 \"a\\x09b\\x7F\" 含有控制字元，不能當作資料夾名稱，已停止複製，沒有建立任何資料夾。");
    // Without a control character the reason given is the "..", and the name is quoted unchanged.
    EXPECT_EQ(leavingRootMessage(4, "../x"),
        "分類 4 的名稱 \"../x\" 含有 \"..\"，會把檔案複製到輸出資料夾以外，已停止複製，沒有建立任何資料夾。");
}

TEST_F(CategoryCopyTest, AFolderWithoutTicksGetsSixEmptyCategoryFolders)
{
    addPhotos(3);
    const CopyReport report = run();
    EXPECT_EQ(report.outputRoot, home + "/照片分類/Trip(分類)_20240305140709");
    EXPECT_EQ(outputTree(), emptyCategoryFolders("Trip(分類)_20240305140709"));
    // Nothing to copy is still a complete run: the folders are made, progress reports the single
    // step 0 of 0, and the message is the plain one without counts.
    EXPECT_EQ(report.copiesDone, 0);
    EXPECT_EQ(report.copiesFailed, 0);
    EXPECT_TRUE(report.failures.empty());
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>> { { 0, 0 } }));
    EXPECT_EQ(completionMessage(report), kCopyDone);
}

TEST_F(CategoryCopyTest, CopiesEveryTickedPhotoOfTheWholeListIntoItsCategories)
{
    addPhotos(30);
    tick(0, "1010000000"); // categories 1 and 3
    tick(1, "0000000000"); // an entry without ticks
    tick(2, "1"); // a value cut short: category 1 only
    tick(3, ""); // an empty value reads as no ticks
    tick(4, "0x1111111111"); // only characters 1 to 6 count, and only a "1"
    tick(29, "0000010000"); // far past the first page
    tick(40, "1111110000"); // an index without a photo is never read

    const CopyReport report = run();

    auto expected = emptyCategoryFolders("Trip(分類)_20240305140709");
    const std::string root = "Trip(分類)_20240305140709/";
    expected[root + "風景/p000.jpg"] = "photo p000.jpg";
    expected[root + "食物/p000.jpg"] = "photo p000.jpg";
    expected[root + "風景/p002.jpg"] = "photo p002.jpg";
    expected[root + "食物/p004.jpg"] = "photo p004.jpg";
    expected[root + "建築/p004.jpg"] = "photo p004.jpg";
    expected[root + "動物/p004.jpg"] = "photo p004.jpg";
    expected[root + "其他/p004.jpg"] = "photo p004.jpg";
    expected[root + "其他/p029.jpg"] = "photo p029.jpg";
    EXPECT_EQ(outputTree(), expected);
    // The sum of the ticks that count: 2 for photo 0, 1 for photo 2, 4 for photo 4 and 1 for photo
    // 29. In photo 4's value the first two characters are "0" and "x", so its ticks begin at
    // category 3.
    EXPECT_EQ(report.copiesDone, 8);
    EXPECT_EQ(report.copiesFailed, 0);

    // Nine steps for eight copies: one at 0 before the first copy, then one after each copy, with
    // the total known from the start.
    std::vector<std::pair<int, int>> steps;
    for (int done = 0; done <= 8; ++done)
        steps.emplace_back(done, 8);
    EXPECT_EQ(progress, steps);
    EXPECT_EQ(completionMessage(report), kCopyDone);
}

TEST_F(CategoryCopyTest, NoSelectionListMeansNoTicks)
{
    addPhotos(2);
    CopyRequest r = request();
    // A null selection is a valid request. The category folders are made all the same, and no
    // photo is copied.
    r.selection = nullptr;
    const CopyReport report = run(r);
    EXPECT_EQ(outputTree(), emptyCategoryFolders("Trip(分類)_20240305140709"));
    EXPECT_EQ(report.copiesDone, 0);
}

TEST_F(CategoryCopyTest, CategoryNamesArePathsBelowTheOutputFolder)
{
    addPhotos(1);
    tick(0, "1111110000");
    // Empty (or separators only): the category's default folder name, never the output folder
    // itself. Equal names share a folder. "/" nests; a leading one only doubles the separator.
    names = { "", "貓/黑貓", "相同", "相同", "/狗", "a\\b" };
    const CopyReport report = run();

    const std::string root = "Trip(分類)_20240305140709";
    const std::map<std::string, std::string> expected {
        { root + "/", "" },
        { root + "/分類名稱可修改_01/", "" },
        { root + "/分類名稱可修改_01/p000.jpg", "photo p000.jpg" },
        { root + "/貓/", "" },
        { root + "/貓/黑貓/", "" },
        { root + "/貓/黑貓/p000.jpg", "photo p000.jpg" },
        { root + "/相同/", "" },
        { root + "/相同/p000.jpg", "photo p000.jpg" },
        { root + "/狗/", "" },
        { root + "/狗/p000.jpg", "photo p000.jpg" },
        { root + "/a\\b/", "" },
        { root + "/a\\b/p000.jpg", "photo p000.jpg" },
    };
    EXPECT_EQ(outputTree(), expected);
    // Six ticks but five files: categories 3 and 4 share one folder, and the photo goes there
    // once. The second tick is neither a failure nor a copy, yet progress counts it, which is why
    // the last step below is 6 of 6.
    EXPECT_EQ(report.copiesDone, 5);
    EXPECT_EQ(report.copiesFailed, 0);
    EXPECT_EQ(progress.back(), std::make_pair(6, 6));
    EXPECT_EQ(report.defaultNamed, std::vector<int> { 1 });
    EXPECT_EQ(completionMessage(report),
        "檔案分類拷貝完成\n分類 1 的名稱是空的，它的照片放在「分類名稱可修改_01」資料夾中。");

    // A name made of separators alone counts as empty, so "/" puts category 2 in the list beside
    // the truly empty category 3. The list is in category order.
    names = { "a", "/", "", "d", "e", "f" };
    EXPECT_EQ(run().defaultNamed, (std::vector<int> { 2, 3 }));

    // Three names for one folder, and a photo ticked for the last two of them only.
    tick(0, "0001100000");
    // Trailing and doubled separators don't make a different folder, so categories 1, 4 and 5 all
    // mean 狗. Categories 4 and 5 are ticked, and the photo must arrive once, without the second
    // tick failing on the file already there.
    names = { "狗", "b", "c", "狗/", "//狗", "f" };
    const CopyReport second = run();
    EXPECT_EQ(second.copiesDone, 1);
    EXPECT_EQ(second.copiesFailed, 0);
    EXPECT_EQ(readBytes(second.outputRoot + "/狗/p000.jpg"), "photo p000.jpg");
}

TEST_F(CategoryCopyTest, APhotoFolderEndingWithASeparatorGivesANameThatBeginsWithTheMark)
{
    addPhotos(1);
    tick(0, "1");
    CopyRequest r = request();
    // Only the name of the photo folder changes here; the photo paths in the request stay as they
    // were, so the copy itself still succeeds.
    r.sourceDir = sourceDir + "/";
    const CopyReport report = run(r);
    EXPECT_EQ(report.outputRoot, home + "/照片分類/(分類)_20240305140709");
    EXPECT_EQ(readBytes(report.outputRoot + "/風景/p000.jpg"), "photo p000.jpg");
}

// Two runs in one second, and names taken by someone else's folder or a link: each run makes a
// folder of its own with the next free name, and nothing earlier is touched.
TEST_F(CategoryCopyTest, EveryRunMakesAnOutputFolderOfItsOwn)
{
    addPhotos(2);
    tick(0, "1");
    tick(1, "01");
    const std::string base = home + "/照片分類/Trip(分類)_20240305140709";
    const CopyReport first = run();
    // New bytes between the runs tell the copies apart: the first output folder must keep the old
    // content while the second one gets "new".
    writeBytes(photos[0], "new");
    const CopyReport second = run();
    // The suffixes _3 and _4 are now taken, one by a real folder and one by a link to a folder.
    // The third run has to pass over both and end at _5, without adding anything to the folder or
    // through the link.
    makeDir(base + "_3");
    writeBytes(base + "_3/theirs.txt", "theirs");
    const std::string elsewhere = dir.file("elsewhere");
    makeDir(elsewhere);
    fs::create_symlink(elsewhere, base + "_4");
    const CopyReport third = run();

    EXPECT_EQ(first.outputRoot, base);
    EXPECT_EQ(second.outputRoot, base + "_2");
    EXPECT_EQ(third.outputRoot, base + "_5");
    for (const CopyReport* report : { &first, &second, &third }) {
        EXPECT_EQ(report->copiesDone, 2);
        EXPECT_EQ(completionMessage(*report), kCopyDone);
    }
    EXPECT_EQ(readBytes(base + "/風景/p000.jpg"), "photo p000.jpg");
    EXPECT_EQ(readBytes(base + "_2/風景/p000.jpg"), "new");
    EXPECT_EQ(readBytes(base + "_5/人物/p001.jpg"), "photo p001.jpg");
    EXPECT_EQ(treeOf(base + "_3"), (std::map<std::string, std::string> { { "theirs.txt", "theirs" } }));
    EXPECT_TRUE(treeOf(elsewhere).empty());
}

TEST_F(CategoryCopyTest, APhotoGoneSinceTheFolderWasOpenedIsSkippedAndNamed)
{
    addPhotos(3);
    tick(0, "1");
    tick(1, "101");
    tick(2, "1");
    // The path stays in the photo list, so the run meets the missing file only when it tries to
    // copy it.
    fs::remove(photos[1]);

    const CopyReport report = run();

    auto expected = emptyCategoryFolders("Trip(分類)_20240305140709");
    expected["Trip(分類)_20240305140709/風景/p000.jpg"] = "photo p000.jpg";
    expected["Trip(分類)_20240305140709/風景/p002.jpg"] = "photo p002.jpg";
    EXPECT_EQ(outputTree(), expected);
    EXPECT_EQ(report.copiesDone, 2);
    // Failures are counted per copy, not per photo: p001 is ticked for categories 1 and 3 and so
    // fails twice. With the two copies that succeed this makes the total of 4 seen in progress,
    // where failed copies count as steps too.
    EXPECT_EQ(report.copiesFailed, 2);
    EXPECT_TRUE(report.failedFolders.empty());
    ASSERT_EQ(report.failures.size(), 2u);
    // rfind with position 0 can match only at the very start, so a result of 0 means that the text
    // begins with the given prefix. The reason after the colon is tested separately.
    EXPECT_EQ(report.failures[0].rfind(report.outputRoot + "/風景/p001.jpg: ", 0), 0u) << report.failures[0];
    EXPECT_EQ(report.failures[1].rfind(report.outputRoot + "/食物/p001.jpg: ", 0), 0u) << report.failures[1];
    EXPECT_NE(report.failures[0].find("沒有這個檔案或資料夾"), std::string::npos) << report.failures[0];
    EXPECT_EQ(progress.back(), std::make_pair(4, 4));

    const std::string message = completionMessage(report);
    EXPECT_EQ(message.rfind(std::string(kCopyDone) + "\n", 0), 0u);
    EXPECT_NE(message.find("2 次複製失敗"), std::string::npos) << message;
    EXPECT_NE(message.find("\n" + report.failures[0]), std::string::npos);
    EXPECT_NE(message.find("\n" + report.failures[1]), std::string::npos);
}

TEST_F(CategoryCopyTest, AHomeThatCannotHoldFoldersFailsEveryFolderAndEveryCopy)
{
    addPhotos(2);
    tick(0, "11");
    tick(1, "000001");
    // A regular file in place of the home folder makes the creation of anything below it fail with
    // ENOTDIR.
    fs::remove(home);
    writeBytes(home, "a file where the home folder should be");
    names[3] = names[2]; // the same folder twice is reported once

    const CopyReport report = run();

    EXPECT_EQ(readBytes(home), "a file where the home folder should be");
    EXPECT_EQ(report.copiesDone, 0);
    EXPECT_EQ(report.copiesFailed, 3);
    const std::string root = home + "/照片分類/Trip(分類)_20240305140709";
    // The output folder comes first, then the category folders in category order. There are six
    // entries and not seven, because categories 3 and 4 have the same name here.
    EXPECT_EQ(report.failedFolders,
        (std::vector<std::string> {
            root, root + "/風景", root + "/人物", root + "/食物", root + "/動物", root + "/其他" }));
    // Six folder failures followed by three copy failures: p000 for categories 1 and 2, p001 for
    // category 6. The copies therefore start at index 6.
    ASSERT_EQ(report.failures.size(), 9u);
    EXPECT_NE(report.failures[0].find(systemReason(ENOTDIR)), std::string::npos) << report.failures[0];
    EXPECT_EQ(report.failures[6].rfind(root + "/風景/p000.jpg: ", 0), 0u) << report.failures[6];
    EXPECT_EQ(report.failures[8].rfind(root + "/其他/p001.jpg: ", 0), 0u) << report.failures[8];

    const std::string message = completionMessage(report);
    EXPECT_NE(message.find("3 次複製失敗，6 個資料夾無法建立"), std::string::npos) << message;
    // The message lists the first five of the nine failures, indexes 0 to 4, and gives the other
    // four as a number.
    EXPECT_NE(message.find("\n" + report.failures[4]), std::string::npos);
    EXPECT_EQ(message.find(report.failures[5]), std::string::npos) << "only the first five are listed";
    EXPECT_NE(message.find("另有 4 項"), std::string::npos) << message;
}

TEST_F(CategoryCopyTest, NothingIsWrittenOverOrThroughWhatIsPlantedInTheOutputFolder)
{
    addPhotos(4);
    // A photo that is itself a link to a photo elsewhere is copied as a photo.
    writeBytes(dir.file("elsewhere.jpg"), "photo behind a link");
    fs::remove(photos[2]);
    fs::create_symlink(dir.file("elsewhere.jpg"), photos[2]);
    names[3] = "貓/黑貓";
    tick(0, "100100"); // 風景 and 貓/黑貓
    tick(1, "01"); // 人物
    tick(2, "001"); // 食物
    tick(3, "001"); // 食物

    // Between the making of the folders and the first copy, someone puts links in place of a
    // category folder and of a folder on the way to one, a link where a copy will go and a file
    // where another will go.
    const std::string outside = dir.file("outside");
    // The subfolder has to exist behind the link. Otherwise a copy that followed the link to 貓/黑貓
    // would fail for want of a folder, and the test would prove nothing.
    makeDir(outside + "/黑貓");
    writeBytes(dir.file("victim.txt"), "not a photo");
    const std::string root = home + "/照片分類/Trip(分類)_20240305140709";
    // Step 0 is reported once the category folders exist and before the first copy, which is the
    // moment needed here. Later steps return at once, so the links and the file are planted a
    // single time.
    duringCopy = [&](int done) {
        if (done != 0)
            return;
        fs::remove_all(root + "/風景");
        fs::create_symlink(outside, root + "/風景");
        fs::remove_all(root + "/貓");
        fs::create_symlink(outside, root + "/貓");
        fs::create_symlink(dir.file("victim.txt"), root + "/人物/p001.jpg");
        writeBytes(root + "/食物/p003.jpg", "planted");
    };

    const CopyReport report = run();

    ASSERT_EQ(report.outputRoot, root);
    // Just the subfolder made above may be there. A p000.jpg beside it or in it would mean that a
    // copy went through one of the two links.
    EXPECT_EQ(treeOf(outside), (std::map<std::string, std::string> { { "黑貓/", "" } }));
    EXPECT_EQ(readBytes(dir.file("victim.txt")), "not a photo");
    EXPECT_EQ(readBytes(root + "/食物/p003.jpg"), "planted");
    EXPECT_EQ(readBytes(root + "/食物/p002.jpg"), "photo behind a link");
    // Five ticks in all: photo 0 fails in both of its categories, photos 1 and 3 fail on what was
    // planted in their place, and photo 2 is copied.
    EXPECT_EQ(report.copiesDone, 1);
    EXPECT_EQ(report.copiesFailed, 4);
    // The folders had been made successfully before they were replaced, so the trouble is reported
    // as failed copies and not as failed folders.
    EXPECT_TRUE(report.failedFolders.empty());
    const std::vector<std::string> start { root + "/風景/p000.jpg: ", root + "/貓/黑貓/p000.jpg: ",
        root + "/人物/p001.jpg: 目的檔是符號連結",
        root + "/食物/p003.jpg: 目的位置已有同名的檔案或資料夾，不會覆寫" };
    ASSERT_EQ(report.failures.size(), start.size());
    for (std::size_t i = 0; i < start.size(); ++i)
        EXPECT_EQ(report.failures[i].rfind(start[i], 0), 0u) << report.failures[i];
    EXPECT_NE(completionMessage(report).find("4 次複製失敗"), std::string::npos);
}

// A disk that fills up (a copier that fails as a full disk does): the run stops at that copy, the
// message says so instead of "completed", with the system's reason, the number of files copied and
// where they are. Another error only fails its copy.
TEST_F(CategoryCopyTest, AFullDiskStopsTheCopyAtOnceAndTheMessageSaysSo)
{
    addPhotos(5);
    for (int i = 0; i < 5; ++i)
        tick(i, "11");
    for (const int error : { ENOSPC, EDQUOT, EIO }) {
        SCOPED_TRACE(std::strerror(error));
        // ENOSPC and EDQUOT both mean that no more can be stored, so going on is pointless. EIO
        // stands for the errors that may concern a single file.
        const bool full = error != EIO;
        int calls = 0;
        // The third call fails and the others do real copies. Photos are taken in order with their
        // categories inside, so calls 1 and 2 are p000 in 風景 and 人物, and call 3 is p001 in 風景, the
        // path expected in the message below.
        const auto failingThird = [&](const std::string& source, int folderFd, const std::string& name,
                                      std::string* reason, int* errorOut) {
            if (++calls == 3) {
                *reason = std::string("複製中途失敗：") + std::strerror(error);
                *errorOut = error;
                return false;
            }
            return copyFileAt(source, folderFd, name, reason, errorOut);
        };
        const CopyReport report = run(request(), failingThird);

        EXPECT_EQ(report.stoppedBy, full ? error : 0);
        // Five photos with two ticks make ten copies. After EIO all ten are tried and nine
        // succeed; on a full disk the third call is the last, with two files copied before it.
        EXPECT_EQ(calls, full ? 3 : 10);
        EXPECT_EQ(report.copiesDone, full ? 2 : 9);
        EXPECT_EQ(report.copiesFailed, 1);
        const std::string message = completionMessage(report);
        if (!full) {
            EXPECT_EQ(message.rfind(kCopyDone, 0), 0u) << message;
            continue;
        }
        EXPECT_EQ(message.find(kCopyDone), std::string::npos) << message;
        EXPECT_EQ(
            message.rfind("複製因儲存空間已滿而中途停止（" + systemReason(error) + "）", 0), 0u)
            << message;
        EXPECT_NE(message.find("已複製 2 個檔案，存放在 " + report.outputRoot + "。"), std::string::npos)
            << message;
        EXPECT_NE(message.find("\n" + report.outputRoot + "/風景/p001.jpg: 複製中途失敗"), std::string::npos)
            << message;
        // Six category folders and the two files copied before the stop; what was already copied
        // stays in place. The output folder itself is not an entry, because the walk starts in it.
        EXPECT_EQ(treeOf(report.outputRoot).size(), 6u + 2u);
    }
}

TEST_F(CategoryCopyTest, ANameThatLeavesTheOutputFolderStopsTheCopyBeforeAnythingIsMade)
{
    addPhotos(1);
    tick(0, "111111");
    // Index 3 is category 4, the number expected in the report. One bad name refuses the whole
    // run, including the five categories whose names are fine.
    names[3] = "../../../escape";
    const CopyReport report = run();
    EXPECT_EQ(report.refusedCategory, 4);
    // An empty output folder path and no progress step at all mark a refused run, unlike a run
    // without ticks, which reports 0 of 0.
    EXPECT_TRUE(report.outputRoot.empty());
    EXPECT_FALSE(fs::exists(outputFolder()));
    EXPECT_FALSE(fs::exists(home + "/escape"));
    EXPECT_EQ(report.copiesDone + report.copiesFailed, 0);
    EXPECT_TRUE(progress.empty());

    const std::string message = leavingRootMessage(4, names[3]);
    EXPECT_NE(message.find("4"), std::string::npos);
    EXPECT_NE(message.find("\"../../../escape\""), std::string::npos) << message;
}

// The rule of the copy's fuzz target, on the cases it was written for: whatever the names and the
// photo folder's name, nothing is made outside the output folder (only the folder that holds
// every output folder may be new).
TEST_F(CategoryCopyTest, NothingIsMadeOutsideTheOutputFolder)
{
    using Names = std::array<std::string, kCategoryCount>;
    // A value of 0 in refused means that the names are accepted. Odd photo folder names are not
    // refused: they have to yield an output folder that still lies in its proper place.
    const struct {
        const char* what;
        Names names;
        std::string sourceDir; // empty: the photo folder
        int refused;
    } cases[] = {
        { "a NUL hides .. from the check", { "..\0x/..\0x/ESCAPED"s, "b", "c", "d", "e", "f" }, "", 1 },
        { "a NUL after a plain name", { "a", "b", "c", "d", "e", "x\0/../../y"s }, "", 6 },
        { "other control characters", { "a", "b\x01", "c", "d", "e", "f" }, "", 2 },
        { "..", { "a", "b", "c", "..", "e", "f" }, "", 4 },
        { "nested names, leading and doubled separators", { "貓/黑貓", "/狗", "a//b/", ".", "./c", "" }, "",
            0 },
        { "a photo folder named with a NUL", kNames, "/data/x\0/../../../y"s, 0 },
        { "a photo folder ending in a NUL", kNames, "/data/trip\0"s, 0 },
        { "a photo folder named ..", kNames, "/data/..", 0 },
        { "a photo folder that is /", kNames, "/", 0 },
    };
    addPhotos(1);
    tick(0, "111111");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The output of the case before has to go. Otherwise the check that a refused case makes
        // no folder would find the old one.
        fs::remove_all(outputFolder());
        names = c.names;
        CopyRequest r = request();
        // The photos keep their real paths, so this changes the name of the output folder and not
        // what is copied.
        if (!c.sourceDir.empty())
            r.sourceDir = c.sourceDir;
        const CopyReport report = run(r);
        EXPECT_EQ(report.refusedCategory, c.refused);
        // What the fixture made itself, plus the folder that holds the output folders. Anything
        // else found below the temporary directory and outside this run's output folder is listed
        // by entriesOutside and fails the case.
        const std::vector<std::string> allowed { home, outputFolder(), dir.file("photos"), sourceDir,
            photos[0] };
        EXPECT_EQ(test::entriesOutside(dir.path(), allowed, report.outputRoot), std::vector<std::string> {});
        if (c.refused != 0)
            EXPECT_FALSE(fs::exists(outputFolder()));
    }
}

TEST_F(CategoryCopyTest, AnEmptyPhotoListCreatesNothing)
{
    // A tick without a photo. An empty list ends the run before the output folder is made, while
    // photos without ticks still get their six empty folders.
    tick(0, "111111");
    const CopyReport report = run();
    EXPECT_TRUE(report.outputRoot.empty());
    EXPECT_FALSE(fs::exists(outputFolder()));
    EXPECT_TRUE(progress.empty());
}

TEST(CompletionMessageTest, NamesTheCountsOfWhatFailed)
{
    // The reports are filled by hand, so the wording is tested without touching a disk. A count of
    // zero is left out of the sentence: folder failures alone don't mention copies, and copy
    // failures alone don't mention folders.
    CopyReport foldersOnly;
    foldersOnly.copiesDone = 4;
    foldersOnly.failedFolders = { "/h/x" };
    foldersOnly.failures = { "/h/x: 無法建立資料夾" };
    EXPECT_EQ(completionMessage(foldersOnly),
        std::string(kCopyDone) + "\n有 1 個資料夾無法建立：\n/h/x: 無法建立資料夾");

    CopyReport copiesOnly;
    copiesOnly.copiesFailed = 1;
    copiesOnly.failures = { "/h/a/1.jpg: 無法開啟來源檔" };
    EXPECT_EQ(completionMessage(copiesOnly),
        std::string(kCopyDone) + "\n有 1 次複製失敗：\n/h/a/1.jpg: 無法開啟來源檔");
}

} // namespace
} // namespace pelamira

namespace pelamira {
namespace {

TEST_F(CategoryCopyTest, EveryFileOfATickedShotGoesWithItsPhotoUnderItsOwnName)
{
    addPhotos(3);
    // Photo 0 is a pair with sidecars, photo 1 a raw-only shot shown by its raw file, photo 2 a
    // JPEG alone.
    const std::string raw0 = sourceDir + "/p000.CR2";
    const std::string sidecar0 = sourceDir + "/p000.CR2.xmp";
    writeBytes(raw0, "raw p000");
    writeBytes(sidecar0, "xmp p000");
    const std::string raw1 = sourceDir + "/r001.NEF";
    const std::string raw1b = sourceDir + "/r001.DNG";
    writeBytes(raw1, "raw r001");
    writeBytes(raw1b, "dng r001");
    // The raw file takes the photo's place in the list. The p001.jpg written by addPhotos stays on
    // disk but belongs to no shot, so it must not turn up in the output.
    photos[1] = raw1;
    // The raw file's time is older than the copy's: kept.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    // A time 400 days back can't be mistaken for the time of the copy, so finding it on the copied
    // file shows that it was carried over.
    fs::last_write_time(raw0, old);

    tick(0, "1100000000");
    tick(1, "0010000000");
    tick(2, "0010000000");
    CopyRequest r = request();
    // Companions are matched to photos by index. The list is shorter than the photo list, and
    // photo 2, which has no entry, is copied alone.
    r.companions = { { raw0, sidecar0 }, { raw1b } };
    const CopyReport report = run(r);

    const std::string root = "Trip(分類)_20240305140709/";
    auto expected = emptyCategoryFolders("Trip(分類)_20240305140709");
    for (const char* category : { "風景/", "人物/" }) {
        expected[root + category + "p000.jpg"] = "photo p000.jpg";
        expected[root + category + "p000.CR2"] = "raw p000";
        expected[root + category + "p000.CR2.xmp"] = "xmp p000";
    }
    expected[root + "食物/r001.NEF"] = "raw r001";
    expected[root + "食物/r001.DNG"] = "dng r001";
    expected[root + "食物/p002.jpg"] = "photo p002.jpg";
    EXPECT_EQ(outputTree(), expected);
    EXPECT_EQ(fs::last_write_time(home + "/照片分類/" + root + "人物/p000.CR2"), old);
    // Files and shots are counted apart. Photo 0 has three files in two categories, photo 1 two
    // files in one, photo 2 one file in one: 6 + 2 + 1 = 9 files. A shot counts once per category,
    // so 2 + 1 + 1 = 4.
    EXPECT_EQ(report.copiesDone, 9);
    EXPECT_EQ(report.shotsDone, 4);
    EXPECT_EQ(progress.back(), std::make_pair(9, 9));
    EXPECT_EQ(completionMessage(report), std::string(kCopyDone) + "\n已複製 4 組照片（連同 RAW 檔與附屬檔，共 9 個檔案）。");

    // A raw file that cannot be copied is named; its shot is not counted as copied, the rest go on.
    ::unlink(raw0.c_str());
    const CopyReport again = run(r);
    // The missing raw file fails in both categories of photo 0, which leaves 7 of the 9 files.
    // Neither of its two shots is complete, so the shots of photos 1 and 2 are the ones counted.
    EXPECT_EQ(again.copiesFailed, 2);
    EXPECT_EQ(again.copiesDone, 7);
    EXPECT_EQ(again.shotsDone, 2);
    const std::string message = completionMessage(again);
    EXPECT_NE(message.find(again.outputRoot + "/風景/p000.CR2: "), std::string::npos) << message;
    EXPECT_NE(message.find("已複製 2 組照片"), std::string::npos) << message;

    // A full disk in the middle of a shot stops the copy there.
    int calls = 0;
    const CopyReport stopped = run(r, [&](const std::string& source, int folderFd, const std::string& name,
                                          std::string* reason, int* error) {
        if (++calls == 2) {
            *reason = "磁碟已滿";
            *error = ENOSPC;
            return false;
        }
        return copyFileAt(source, folderFd, name, reason, error);
    });
    EXPECT_EQ(stopped.stoppedBy, ENOSPC);
    // No further call after the failing one: the remaining files of the same shot are not tried,
    // nor are the other shots. The file copied by the first call still counts.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(stopped.copiesDone, 1);
}

} // namespace
} // namespace pelamira
