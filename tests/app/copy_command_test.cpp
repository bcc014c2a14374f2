/*
 * Drives the window's copy command with clicks and checks three results: the files on disk, the
 * messages shown and the folders opened. Each test makes a photo folder, starts the window in it
 * and presses BitBtn4, with photos ticked by the boxes or by a prepared selection file. The
 * outcome is read back from the output base and from the recording `dialogs` object. That object
 * outlives a single press and even a closed window, so messages pile up unless a test clears them.
 */
#include "platform/files.h"
#include "support/window_fixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>

#include <filesystem>
#include <functional>
#include <regex>

namespace pelamira::test {
namespace {

using namespace std::string_literals;

class CopyCommandTest : public WindowTest {
protected:
    std::string outputBase() { return temp.file("home/照片分類"); }
    // Gives an empty list while the output base does not exist, because a directory_iterator on a
    // missing path would throw. The order of the names is unspecified, so check the size before
    // relying on an index.
    std::vector<std::string> outputFolders()
    {
        std::vector<std::string> names;
        if (isDirectory(outputBase()))
            for (const auto& entry : std::filesystem::directory_iterator(outputBase()))
                names.push_back(entry.path().filename().string());
        return names;
    }
};

// Photo 1 is ticked in categories 1 and 3 and photo 8 in category 6 from another page, so one
// press must gather ticks beyond the page on display.
TEST_F(CopyCommandTest, TickedPhotosOfEveryPageLandInTheirCategoryFolders)
{
    const std::string folder = makePhotoFolder("Trip", 9, 40, 30);
    TForm1& w = startIn(folder);
    w.Edit1->setText("貓");
    w.Edit3->setText("狗/黑狗");
    clickCell(1, 0);
    clickBox(1);
    clickBox(3);
    clickButton(w.BitBtn3);
    clickCell(2, 0); // photo 8 on page 2
    clickBox(6);
    clickButton(w.BitBtn4);

    ASSERT_EQ(dialogs.messages, std::vector<std::string> { "檔案分類拷貝完成" });
    const auto made = outputFolders();
    ASSERT_EQ(made.size(), 1u);
    // The name ends in fourteen digits, 20 and twelve more, that differ from run to run, so a
    // pattern is matched instead of a fixed name. The parentheses are escaped to match literally.
    EXPECT_TRUE(std::regex_match(made[0], std::regex("Trip\\(分類\\)_20[0-9]{12}"))) << made[0];
    const std::string root = outputBase() + "/" + made[0];
    EXPECT_EQ(dialogs.openedFolders, std::vector<std::string> { root });
    EXPECT_EQ(readBytes(root + "/貓/IMG_0001.JPG"), readBytes(folder + "/IMG_0001.JPG"));
    // A slash in a category name makes nested folders.
    EXPECT_EQ(readBytes(root + "/狗/黑狗/IMG_0001.JPG"), readBytes(folder + "/IMG_0001.JPG"));
    EXPECT_EQ(readBytes(root + "/分類名稱可修改_06/IMG_0008.JPG"), readBytes(folder + "/IMG_0008.JPG"));
    // Category 2 has no ticked photo, yet its folder is made.
    EXPECT_TRUE(isDirectory(root + "/分類名稱可修改_02"));
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        files += entry.is_regular_file();
    // Two copies of photo 1 plus one of photo 8; folders add nothing to the sum.
    EXPECT_EQ(files, 3u);
}

// The completion message comes first and the folder is shown after it. Without a file manager to
// show the output folder, the user is told where the copies went in the same box (a second box
// would come seconds later, into the next keys); one that was there but failed is told after.
TEST_F(CopyCommandTest, WhenNothingCanShowTheFolderTheOneMessageNamesIt)
{
    const std::string folder = makePhotoFolder("Trip", 2, 16, 16);
    TForm1& w = startIn(folder);
    clickBox(1);
    struct Case {
        const char* what;
        bool canShow;
        bool shows;
        // Counts the requests to show a folder, not the successes: a failing file manager is still
        // asked once, an absent one not at all.
        std::size_t opened;
    };
    const Case cases[] = {
        { "a file manager", true, true, 1 },
        { "nothing to show folders", false, false, 0 },
        { "a file manager that fails", true, false, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.messages.clear();
        dialogs.openedFolders.clear();
        dialogs.foldersCanShow = c.canShow;
        dialogs.showsFolders = c.shows;
        std::vector<std::size_t> openedBeforeMessage;
        // Stores how many folders had been opened as each message appeared; a first entry of 0
        // proves the order.
        dialogs.onMessage = [&](const std::string&) { openedBeforeMessage.push_back(dialogs.openedFolders.size()); };
        clickButton(w.BitBtn4);
        ASSERT_EQ(dialogs.openedFolders.size(), c.opened);
        ASSERT_FALSE(dialogs.messages.empty());
        EXPECT_EQ(openedBeforeMessage.front(), 0u) << "the message comes before the folder is shown";
        const std::string copies = "無法在檔案管理員中開啟輸出資料夾。複製的檔案在：\n";
        if (c.canShow && c.shows) {
            EXPECT_EQ(dialogs.messages, std::vector<std::string> { "檔案分類拷貝完成" });
        } else if (!c.canShow) {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            // Only the start is compared, since no opened folder was recorded from which to take
            // the path that follows.
            EXPECT_EQ(dialogs.messages[0].rfind("檔案分類拷貝完成\n\n" + copies, 0), 0u) << dialogs.messages[0];
        } else {
            ASSERT_EQ(dialogs.messages.size(), 2u);
            EXPECT_EQ(dialogs.messages[0], "檔案分類拷貝完成");
            EXPECT_EQ(dialogs.messages[1], copies + dialogs.openedFolders[0]);
        }
    }
    // The handler refers to a vector local to the loop body, so it must not stay installed once
    // the loop ends.
    dialogs.onMessage = nullptr;
}

// Notes, at every paint of the progress box, how many photos have been copied by then.
class ProgressPaints : public QObject {
public:
    explicit ProgressPaints(std::function<std::size_t()> copied)
        : copied_(std::move(copied))
    {
        // Installed on the application, the filter sees the events of widgets the test holds no
        // pointer to, such as a progress box created during the copy.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ProgressPaints() override { QCoreApplication::instance()->removeEventFilter(this); }
    std::vector<std::size_t> copiedAtPaint;

protected:
    // Runs before the box handles its paint, so the count is the state on disk at that moment.
    // Returning false lets the event go on as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<QProgressDialog*>(watched))
            copiedAtPaint.push_back(copied_());
        return false;
    }

private:
    std::function<std::size_t()> copied_;
};

TEST_F(CopyCommandTest, TheProgressBoxIsPaintedBeforeTheFirstCopy)
{
    const std::string folder = makePhotoFolder("Many", 6, 40, 30);
    TForm1& w = startIn(folder);
    for (int col = 0; col < 5; ++col) {
        clickCell(col, 0);
        clickBox(2);
    }
    // Must exist before the button is pressed. Only regular files count, so category folders made
    // ahead of the first copy still give 0.
    ProgressPaints paints([this] {
        std::size_t files = 0;
        if (isDirectory(outputBase()))
            for (const auto& entry : std::filesystem::recursive_directory_iterator(outputBase()))
                files += entry.is_regular_file();
        return files;
    });
    clickButton(w.BitBtn4);
    ASSERT_FALSE(paints.copiedAtPaint.empty());
    EXPECT_EQ(paints.copiedAtPaint.front(), 0u);
    EXPECT_EQ(dialogs.messages, std::vector<std::string> { "檔案分類拷貝完成" });
}

TEST_F(CopyCommandTest, NothingToCopyAndANameLeavingTheOutputFolderCreateNothing)
{
    const std::string empty = temp.file("empty");
    makeDir(empty);
    TForm1& w = startIn(empty);
    clickButton(w.BitBtn4);
    EXPECT_EQ(dialogs.messages, std::vector<std::string> { "沒有檔案可複製" });
    EXPECT_FALSE(pathExists(outputBase()));
    closeWindow();

    const std::string folder = makePhotoFolder("Escape", 2, 16, 16);
    TForm1& v = startIn(folder);
    clickBox(1);
    // From the run's own folder, "a/.." leads back to it and the second ".." leaves it. Only
    // category 1 is ticked, so a name is checked even when its category has no photo.
    v.Edit4->setText("a/../../b");
    clickButton(v.BitBtn4);
    // Two messages, because the one from the empty folder is still in the list.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_NE(dialogs.messages[1].find("a/../../b"), std::string::npos);
    EXPECT_FALSE(pathExists(outputBase()));
    EXPECT_TRUE(dialogs.openedFolders.empty());
}

// A shared photo folder's SELECT.TXT names category 3 with NUL bytes that would hide its ".."
// from the check and lead the copy into the home folder; a control character typed into a name
// box is refused the same way.
TEST_F(CopyCommandTest, NamesWithControlCharactersAreRefusedFromTheSelectionFileAndTyped)
{
    const std::string folder = makePhotoFolder("Shared", 2, 16, 16);
    // The s suffix keeps the full length; a plain literal would end at the first NUL when turned
    // into a string. The last line ticks photo 0 in categories 1 to 3, so the bad name belongs to
    // a category in use.
    writeBytes(folder + "/SELECT.TXT",
        "SELECT_01_NAME=a\r\nSELECT_02_NAME=b\r\nSELECT_03_NAME=..\0x/..\0x/ESCAPED\r\n"
        "SELECT_04_NAME=d\r\nSELECT_05_NAME=e\r\nSELECT_06_NAME=f\r\n0000=1110000000\r\n"s);
    TForm1& w = startIn(folder);
    clickButton(w.BitBtn4);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].find("分類 3 的名稱 \"..\\x00x/..\\x00x/ESCAPED\" 含有控制字元"),
        std::string::npos)
        << dialogs.messages[0];

    // Category 3 gets a valid name so that the second refusal can only concern category 5, which
    // has no tick.
    w.Edit3->setText(QString::fromUtf8("貓"));
    w.Edit5->setText(QString::fromUtf8("tab\there"));
    clickButton(w.BitBtn4);
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_NE(dialogs.messages[1].find("分類 5 的名稱 \"tab\\x09here\""), std::string::npos)
        << dialogs.messages[1];

    EXPECT_FALSE(pathExists(outputBase()));
    // Two steps up from the run's folder inside the output base is "home", where the copy would
    // have landed.
    EXPECT_FALSE(pathExists(temp.file("home/ESCAPED")));
    EXPECT_TRUE(dialogs.openedFolders.empty());
}

} // namespace
} // namespace pelamira::test
