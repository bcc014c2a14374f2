#include "copy/category_copy.h"

#include "photos/select_list.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelamira {
namespace {

using test::makeDir;
using test::readBytes;
using test::TempDir;
using test::writeBytes;

namespace fs = std::filesystem;

const LocalDateTime kMoment { 2024, 3, 5, 14, 7, 9 };
const std::array<std::string, kCategoryCount> kNames { "風景", "人物", "食物", "建築", "動物", "其他" };

// Everything below a folder: folders end with "/", files map to their bytes.
std::map<std::string, std::string> treeOf(const std::string& root)
{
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
    std::map<std::string, std::string> tree { { rootName + "/", "" } };
    for (const auto& name : kNames)
        tree[rootName + "/" + name + "/"] = "";
    return tree;
}

// A home folder (HOME points at it) and a photo folder "Trip" with photos whose bytes are their names.
class CategoryCopyTest : public ::testing::Test {
protected:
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
        for (int i = static_cast<int>(photos.size()); i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "p%03d.jpg", i);
            photos.push_back(sourceDir + "/" + name);
            writeBytes(photos.back(), std::string("photo ") + name);
        }
    }

    void tick(int index, const std::string& flags) { selection.setValue(photoKey(index), flags); }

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

    CopyReport run(const CopyRequest& r)
    {
        progress.clear();
        return runCategoryCopy(r, [this](int done, int total) { progress.emplace_back(done, total); });
    }
    CopyReport run() { return run(request()); }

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
};

TEST(OutputRootTest, JoinsHomeFolderNameCategoryMarkAndTimeStamp)
{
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
    };
    for (const auto& c : cases)
        EXPECT_EQ(categoryLeavingRoot(c.names), c.category) << c.names[0] << " " << c.names[1];
}

TEST_F(CategoryCopyTest, AFolderWithoutTicksGetsSixEmptyCategoryFolders)
{
    addPhotos(3);
    const CopyReport report = run();
    EXPECT_EQ(report.outputRoot, home + "/照片分類/Trip(分類)_20240305140709");
    EXPECT_EQ(outputTree(), emptyCategoryFolders("Trip(分類)_20240305140709"));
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
    EXPECT_EQ(report.copiesDone, 8);
    EXPECT_EQ(report.copiesFailed, 0);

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
    EXPECT_EQ(report.copiesDone, 6);
    EXPECT_EQ(report.copiesFailed, 0);
    EXPECT_EQ(report.defaultNamed, std::vector<int> { 1 });
    EXPECT_EQ(completionMessage(report),
        "檔案分類拷貝完成\n分類 1 的名稱是空的，它的照片放在「分類名稱可修改_01」資料夾中。");

    names = { "a", "/", "", "d", "e", "f" };
    EXPECT_EQ(run().defaultNamed, (std::vector<int> { 2, 3 }));
}

TEST_F(CategoryCopyTest, APhotoFolderEndingWithASeparatorGivesANameThatBeginsWithTheMark)
{
    addPhotos(1);
    tick(0, "1");
    CopyRequest r = request();
    r.sourceDir = sourceDir + "/";
    const CopyReport report = run(r);
    EXPECT_EQ(report.outputRoot, home + "/照片分類/(分類)_20240305140709");
    EXPECT_EQ(readBytes(report.outputRoot + "/風景/p000.jpg"), "photo p000.jpg");
}

TEST_F(CategoryCopyTest, TwoRunsInTheSameSecondShareTheFolderAndTheSecondOverwrites)
{
    addPhotos(2);
    tick(0, "1");
    tick(1, "01");
    const CopyReport first = run();
    writeBytes(photos[0], "new");
    const CopyReport second = run();

    EXPECT_EQ(second.outputRoot, first.outputRoot);
    auto expected = emptyCategoryFolders("Trip(分類)_20240305140709");
    expected["Trip(分類)_20240305140709/風景/p000.jpg"] = "new";
    expected["Trip(分類)_20240305140709/人物/p001.jpg"] = "photo p001.jpg";
    EXPECT_EQ(outputTree(), expected);
    EXPECT_EQ(second.copiesDone, 2);
    EXPECT_EQ(completionMessage(second), kCopyDone);
}

TEST_F(CategoryCopyTest, APhotoGoneSinceTheFolderWasOpenedIsSkippedAndNamed)
{
    addPhotos(3);
    tick(0, "1");
    tick(1, "101");
    tick(2, "1");
    fs::remove(photos[1]);

    const CopyReport report = run();

    auto expected = emptyCategoryFolders("Trip(分類)_20240305140709");
    expected["Trip(分類)_20240305140709/風景/p000.jpg"] = "photo p000.jpg";
    expected["Trip(分類)_20240305140709/風景/p002.jpg"] = "photo p002.jpg";
    EXPECT_EQ(outputTree(), expected);
    EXPECT_EQ(report.copiesDone, 2);
    EXPECT_EQ(report.copiesFailed, 2);
    EXPECT_TRUE(report.failedFolders.empty());
    ASSERT_EQ(report.failures.size(), 2u);
    EXPECT_EQ(report.failures[0].rfind(report.outputRoot + "/風景/p001.jpg: ", 0), 0u) << report.failures[0];
    EXPECT_EQ(report.failures[1].rfind(report.outputRoot + "/食物/p001.jpg: ", 0), 0u) << report.failures[1];
    EXPECT_NE(report.failures[0].find(std::strerror(ENOENT)), std::string::npos);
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
    fs::remove(home);
    writeBytes(home, "a file where the home folder should be");
    names[3] = names[2]; // the same folder twice is reported once

    const CopyReport report = run();

    EXPECT_EQ(readBytes(home), "a file where the home folder should be");
    EXPECT_EQ(report.copiesDone, 0);
    EXPECT_EQ(report.copiesFailed, 3);
    const std::string root = home + "/照片分類/Trip(分類)_20240305140709";
    EXPECT_EQ(report.failedFolders,
        (std::vector<std::string> {
            root, root + "/風景", root + "/人物", root + "/食物", root + "/動物", root + "/其他" }));
    ASSERT_EQ(report.failures.size(), 9u);
    EXPECT_NE(report.failures[0].find(std::strerror(ENOTDIR)), std::string::npos) << report.failures[0];
    EXPECT_EQ(report.failures[6].rfind(root + "/風景/p000.jpg: ", 0), 0u) << report.failures[6];
    EXPECT_EQ(report.failures[8].rfind(root + "/其他/p001.jpg: ", 0), 0u) << report.failures[8];

    const std::string message = completionMessage(report);
    EXPECT_NE(message.find("3 次複製失敗，6 個資料夾無法建立"), std::string::npos) << message;
    EXPECT_NE(message.find("\n" + report.failures[4]), std::string::npos);
    EXPECT_EQ(message.find(report.failures[5]), std::string::npos) << "only the first five are listed";
    EXPECT_NE(message.find("另有 4 項"), std::string::npos) << message;
}

TEST_F(CategoryCopyTest, NothingIsWrittenThroughALinkPlantedInTheOutputFolder)
{
    addPhotos(3);
    // A photo that is itself a link to a photo elsewhere is copied as a photo.
    writeBytes(dir.file("elsewhere.jpg"), "photo behind a link");
    fs::remove(photos[2]);
    fs::create_symlink(dir.file("elsewhere.jpg"), photos[2]);
    names[3] = "貓/黑貓";
    tick(0, "100100"); // 風景 and 貓/黑貓
    tick(1, "01"); // 人物
    tick(2, "001"); // 食物
    const CopyReport first = run();
    ASSERT_EQ(first.copiesFailed, 0);

    // A second run in the same second writes into the same output folder, where links now stand
    // in place of a category folder, of a folder on the way to one, and of a photo's copy.
    const std::string outside = dir.file("outside");
    makeDir(outside + "/黑貓");
    writeBytes(dir.file("victim.txt"), "not a photo");
    const std::string root = first.outputRoot;
    fs::remove_all(root + "/風景");
    fs::create_symlink(outside, root + "/風景");
    fs::remove_all(root + "/貓");
    fs::create_symlink(outside, root + "/貓");
    fs::remove(root + "/人物/p001.jpg");
    fs::create_symlink(dir.file("victim.txt"), root + "/人物/p001.jpg");

    const CopyReport report = run();

    EXPECT_EQ(treeOf(outside), (std::map<std::string, std::string> { { "黑貓/", "" } }));
    EXPECT_EQ(readBytes(dir.file("victim.txt")), "not a photo");
    EXPECT_EQ(readBytes(root + "/食物/p002.jpg"), "photo behind a link");
    EXPECT_EQ(report.copiesDone, 1);
    EXPECT_EQ(report.copiesFailed, 3);
    EXPECT_EQ(report.failedFolders, (std::vector<std::string> { root + "/風景", root + "/貓" }));
    const std::vector<std::string> start { root + "/風景: ", root + "/貓: ", root + "/風景/p000.jpg: ",
        root + "/貓/黑貓/p000.jpg: ", root + "/人物/p001.jpg: " };
    ASSERT_EQ(report.failures.size(), start.size());
    for (std::size_t i = 0; i < start.size(); ++i) {
        EXPECT_EQ(report.failures[i].rfind(start[i], 0), 0u) << report.failures[i];
        EXPECT_NE(report.failures[i].find("符號連結"), std::string::npos) << report.failures[i];
    }
    EXPECT_NE(completionMessage(report).find(root + "/人物/p001.jpg: "), std::string::npos);
}

TEST_F(CategoryCopyTest, ANameThatLeavesTheOutputFolderStopsTheCopyBeforeAnythingIsMade)
{
    addPhotos(1);
    tick(0, "111111");
    names[3] = "../../../escape";
    const CopyReport report = run();
    EXPECT_EQ(report.refusedCategory, 4);
    EXPECT_TRUE(report.outputRoot.empty());
    EXPECT_FALSE(fs::exists(outputFolder()));
    EXPECT_FALSE(fs::exists(home + "/escape"));
    EXPECT_EQ(report.copiesDone + report.copiesFailed, 0);
    EXPECT_TRUE(progress.empty());

    const std::string message = leavingRootMessage(4, names[3]);
    EXPECT_NE(message.find("4"), std::string::npos);
    EXPECT_NE(message.find("\"../../../escape\""), std::string::npos) << message;
}

TEST_F(CategoryCopyTest, AnEmptyPhotoListCreatesNothing)
{
    tick(0, "111111");
    const CopyReport report = run();
    EXPECT_TRUE(report.outputRoot.empty());
    EXPECT_FALSE(fs::exists(outputFolder()));
    EXPECT_TRUE(progress.empty());
}

TEST(CompletionMessageTest, NamesTheCountsOfWhatFailed)
{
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
