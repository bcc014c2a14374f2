/*
 * Drives the window through opening, changing and closing photo folders, and checks what it shows
 * and which bytes end up on disk. A test builds its folders, names one in the settings with
 * remember(), calls start(), acts through clicks and chooseFolder(), then reads the session, the
 * widgets or SELECT.TXT. The settings have to be in place before start(), because a later
 * activation does not read them again. Expected selection files are put together from
 * kDefaultNames and photo lines, where a four-digit photo index is followed by ten digits of 0 or
 * 1. The shared dialogs object records the messages the user was shown.
 */
#include "platform/files.h"
#include "support/window_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace pelamira::test {
namespace {

// The last line ends in CRLF like the others, so a photo line can be appended directly to form the
// expected bytes of a whole file.
const std::string kDefaultNames = "SELECT_01_NAME=分類名稱可修改_01\r\nSELECT_02_NAME=分類名稱可修改_02\r\n"
                                  "SELECT_03_NAME=分類名稱可修改_03\r\nSELECT_04_NAME=分類名稱可修改_04\r\n"
                                  "SELECT_05_NAME=分類名稱可修改_05\r\nSELECT_06_NAME=分類名稱可修改_06\r\n";

class FolderOpeningTest : public WindowTest {
protected:
    // Three columns by two rows make six photos a page. On the first page cell (column, row) then
    // holds photo row * 3 + column: cell (2, 1) is photo 5.
    void remember(const std::string& folder, int columns = 3, int rows = 2)
    {
        rememberFolder(folder, columns, rows);
    }
    // A bar follows each name, the last one too, so an empty name still shows as two bars in a
    // row.
    std::string names()
    {
        std::string result;
        for (auto* edit : form().categoryEdits())
            result += edit->text().toStdString() + "|";
        return result;
    }
};

TEST_F(FolderOpeningTest, RememberedFolderShowsItsCountAndPagesInCaptionAndLabel)
{
    struct Case {
        int photos;
        const char* label;
    };
    // At six photos a page, 13 photos need three pages (6 + 6 + 1) and 12 fill exactly two. An
    // empty folder has zero pages, yet the page number shown is still 1.
    for (const Case c : { Case { 13, "頁次 1 / 3" }, Case { 12, "頁次 1 / 2" }, Case { 6, "頁次 1 / 1" },
             Case { 0, "頁次 1 / 0" } }) {
        const std::string folder = makePhotoFolder("p" + std::to_string(c.photos), c.photos);
        remember(folder);
        TForm1& w = start();
        EXPECT_EQ(w.windowTitle().toStdString(),
            "Pelamira - " + folder + " (" + std::to_string(c.photos) + " 張照片)");
        EXPECT_EQ(w.Label1->text().toStdString(), c.label);
        EXPECT_EQ(w.session().photoList().size(), static_cast<std::size_t>(c.photos));
        EXPECT_EQ(w.PageStart, 0);
        EXPECT_EQ(names(),
            "分類名稱可修改_01|分類名稱可修改_02|分類名稱可修改_03|分類名稱可修改_04|分類名稱可修改_05|"
            "分類名稱可修改_06|");
        // A widget has the keyboard focus only while its window is active, so the check gives way
        // where the platform did not activate the window.
        EXPECT_TRUE(w.DrawGrid1->hasFocus() || !w.isActiveWindow());
        closeWindow();
    }
}

TEST_F(FolderOpeningTest, NamesComeFromTheSelectionFileAndAMissingNameIsAddedEmpty)
{
    const std::string folder = makePhotoFolder("named", 2);
    // Mixes the line ends the reader must take: a lone LF, CRLF, a lone CR, and a last line with
    // no end at all. The key in small letters comes back in capitals, and only the first = divides
    // a line, so name 4 is "a=b".
    writeBytes(folder + "/SELECT.TXT",
        "select_01_name=Cats\nSELECT_02_NAME=Dogs\r\nSELECT_04_NAME=a=b\r\n"
        "SELECT_05_NAME=\rSELECT_06_NAME=Birds");
    remember(folder);
    TForm1& w = start();
    EXPECT_EQ(names(), "Cats|Dogs||a=b||Birds|");
    // Name 3 is not in the file. It is added behind the lines that were read, not sorted into its
    // place.
    EXPECT_EQ(w.session().selectList().lines(),
        (std::vector<std::string> { "SELECT_01_NAME=Cats", "SELECT_02_NAME=Dogs", "SELECT_04_NAME=a=b",
            "SELECT_05_NAME=", "SELECT_06_NAME=Birds", "SELECT_03_NAME=" }));
}

TEST_F(FolderOpeningTest, AMissingRememberedFolderOpensNothing)
{
    remember(temp.file("gone"), 5, 4);
    TForm1& w = start();
    // The missing path stays the source folder and the remembered 5 by 4 grid is still used, but
    // no selection list is built.
    EXPECT_EQ(w.session().sourceDir(), temp.file("gone"));
    EXPECT_EQ(w.windowTitle(), "Pelamira");
    EXPECT_EQ(w.Label1->text(), QString::fromUtf8("頁次 0 / 0"));
    EXPECT_EQ(w.Edit1->text(), QString::fromUtf8("名稱可修改_01"));
    EXPECT_EQ(w.session().selectList().count(), 0);
    EXPECT_EQ(w.DrawGrid1->colCount(), 5);
    EXPECT_EQ(w.DrawGrid1->rowCount(), 4);
    closeWindow();
    EXPECT_FALSE(isFile(temp.file("gone/SELECT.TXT")));
}

// Cut at the NUL, the remembered folder would be "<folder>", a folder that exists: it would open
// under a name that is not its own and be saved back with it.
TEST_F(FolderOpeningTest, ARememberedFolderHoldingANulIsTakenAsMissing)
{
    const std::string folder = makePhotoFolder("real", 3);
    // Settings without a remembered folder reveal the default the window falls back to, so the
    // comparison below needs no fixed path.
    writeSettings({ "[PARAMETER]" });
    const std::string defaultFolder = start().session().sourceDir();
    closeWindow();

    // The NUL is added as a counted one-character string. Inside a plain literal it would end the
    // text when that is converted to std::string.
    remember(folder + std::string(1, '\0') + "/elsewhere");
    TForm1& w = start();
    EXPECT_EQ(w.session().sourceDir(), defaultFolder);
    EXPECT_EQ(w.session().sourceDir().find('\0'), std::string::npos);
    EXPECT_TRUE(w.session().photoList().empty());
}

TEST_F(FolderOpeningTest, ASecondActivationRereadsNothing)
{
    const std::string folder = makePhotoFolder("once", 3);
    remember(folder);
    TForm1& w = start();
    // Different settings lie on disk before the second activation, so a reread would show as
    // another folder or as 5 columns instead of 3.
    remember(temp.file("elsewhere"), 5, 4);
    w.FormActivate();
    EXPECT_EQ(w.session().sourceDir(), folder);
    EXPECT_EQ(w.SpinEdit1->value(), 3);
}

TEST_F(FolderOpeningTest, TheDialogStartsAtTheParentAndCancelChangesNothing)
{
    const std::string folder = makePhotoFolder("trip", 4);
    remember(folder);
    TForm1& w = start();
    w.Edit2->setText("edited");
    chooseFolder(std::nullopt);
    EXPECT_EQ(dialogs.initialFolders, std::vector<std::string> { temp.path() + "/" });
    EXPECT_EQ(w.session().sourceDir(), folder);
    EXPECT_EQ(w.Edit2->text(), "edited");
    EXPECT_FALSE(isFile(folder + "/SELECT.TXT"));
}

TEST_F(FolderOpeningTest, LeavingAFolderWithASelectionFileSavesItsNamesAndTicks)
{
    const std::string oldFolder = makePhotoFolder("old", 4);
    const std::string newFolder = makePhotoFolder("new", 4);
    writeBytes(oldFolder + "/SELECT.TXT", kDefaultNames);
    remember(oldFolder);
    TForm1& w = start();
    w.Edit1->setText("Cats");
    // Cell (1, 0) is photo 1, and box 2 sets the second of its ten digits, which gives
    // 0001=0100000000.
    clickCell(1, 0);
    clickBox(2);
    chooseFolder(newFolder);
    EXPECT_EQ(readBytes(oldFolder + "/SELECT.TXT"),
        "SELECT_01_NAME=Cats\r\n" + kDefaultNames.substr(kDefaultNames.find("SELECT_02"))
            + "0001=0100000000\r\n");
    EXPECT_EQ(w.Edit1->text(), QString::fromUtf8("分類名稱可修改_01"));
    // Box 2, left ticked, was cleared for photo 1 of the new folder, which stored its zeros.
    EXPECT_EQ(ticks(), "000000");
    EXPECT_EQ(w.session().selectList().value("0001"), "0000000000");
    EXPECT_FALSE(isFile(newFolder + "/SELECT.TXT"));
}

TEST_F(FolderOpeningTest, LeavingAFolderWithoutSelectionFileKeepsWorkButNotALookOnly)
{
    const std::string worked = makePhotoFolder("worked", 8);
    const std::string looked = makePhotoFolder("looked", 4);
    const std::string next = makePhotoFolder("next", 4);
    remember(worked);
    TForm1& w = start();
    // Cell (2, 1) is photo 5 and box 5 sets its fifth digit. That tick counts as work, so leaving
    // creates a selection file where there was none.
    clickCell(2, 1);
    clickBox(5);
    chooseFolder(looked);
    EXPECT_EQ(readBytes(worked + "/SELECT.TXT"), kDefaultNames + "0005=0000100000\r\n");
    // Clicking around without ticking is only looking.
    clickCell(1, 1);
    chooseFolder(next);
    EXPECT_FALSE(pathExists(looked + "/SELECT.TXT"));
    // Just the six names: no photo line came along from the folders opened before.
    EXPECT_EQ(w.session().selectList().count(), 6);
}

TEST_F(FolderOpeningTest, ChoosingTheCurrentFolderAgainSavesAndReadsBack)
{
    const std::string folder = makePhotoFolder("same", 4);
    writeBytes(folder + "/SELECT.TXT", kDefaultNames + "0000=1000000000\r\n");
    remember(folder);
    TForm1& w = start();
    // This name and the tick below exist only in the window until the folder is chosen again. The
    // save has to come before the reread, or the default name would return and photo 1 would lose
    // its tick. Photo 0's tick comes from the file and must survive the round trip.
    w.Edit6->setText("Six");
    clickCell(1, 0);
    clickBox(4);
    chooseFolder(folder);
    EXPECT_EQ(w.Edit6->text(), "Six");
    EXPECT_EQ(w.session().selectList().value("0001"), "0001000000");
    EXPECT_EQ(w.session().selectList().value("0000"), "1000000000");
    EXPECT_EQ(ticks(), "000100"); // the current cell is (1, 0) still
}

TEST_F(FolderOpeningTest, AnUnreadableSelectionFileIsReportedOnceAndTheOldListIsSavedNowhere)
{
    const std::string oldFolder = makePhotoFolder("old", 3);
    const std::string broken = makePhotoFolder("broken", 3);
    const std::string third = makePhotoFolder("third", 3);
    writeBytes(oldFolder + "/SELECT.TXT", kDefaultNames);
    // The link leads to something that exists, but reading it from the start fails because nothing
    // is mapped at address zero. Unlike a file mode, this also stops root.
    ASSERT_EQ(::symlink("/proc/self/mem", (broken + "/SELECT.TXT").c_str()), 0);
    remember(oldFolder);
    TForm1& w = start();
    clickCell(1, 0);
    clickBox(1);
    chooseFolder(broken);
    ASSERT_EQ(
        dialogs.messages, std::vector<std::string> { "Unable to open file \"" + broken + "/SELECT.TXT\"" });
    // The old folder's save does not depend on the new folder being readable: its tick is on disk
    // although the opening went wrong.
    EXPECT_EQ(readBytes(oldFolder + "/SELECT.TXT"), kDefaultNames + "0001=1000000000\r\n");
    EXPECT_EQ(w.session().sourceDir(), broken);

    // Moving on from the broken folder must not write the old folder's list anywhere.
    chooseFolder(third);
    // Leaving the broken folder brings no second message, and the link has not been replaced by a
    // regular file.
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_symlink(broken + "/SELECT.TXT"));
    EXPECT_EQ(readBytes(oldFolder + "/SELECT.TXT"), kDefaultNames + "0001=1000000000\r\n");
    EXPECT_EQ(w.Edit1->text(), QString::fromUtf8("分類名稱可修改_01"));
    closeWindow();
    // Cell (1, 0) stayed current through both moves, so photo 1 of this folder gets a line of
    // zeros. The tick made in the old folder must not turn up here.
    EXPECT_EQ(readBytes(third + "/SELECT.TXT"), kDefaultNames + "0001=0000000000\r\n");
}

TEST_F(FolderOpeningTest, AFailedSaveOfTheOldFolderKeepsItsWorkAsARecoveryCopyAndTheNewFolderOpens)
{
    const std::string oldFolder = makePhotoFolder("old", 3);
    const std::string newFolder = makePhotoFolder("new", 3);
    writeBytes(oldFolder + "/SELECT.TXT", kDefaultNames);
    writeBytes(newFolder + "/SELECT.TXT", "SELECT_01_NAME=New\r\n0001=0000010000\r\n");
    // Without write permission the save fails when it opens the file. Root is not held back by
    // these mode bits, so the failure needs an ordinary user.
    ASSERT_EQ(::chmod((oldFolder + "/SELECT.TXT").c_str(), 0444), 0);
    remember(oldFolder);
    TForm1& w = start();
    clickCell(2, 0);
    clickBox(3);
    chooseFolder(newFolder);

    const std::string copy = w.stateStore().recoveryPath(oldFolder);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this checks how the
    // message begins. The path of the copy has to follow somewhere after it.
    EXPECT_EQ(dialogs.messages[0].rfind("Unable to create file \"" + oldFolder + "/SELECT.TXT\"\n", 0), 0u)
        << dialogs.messages[0];
    EXPECT_NE(dialogs.messages[0].find(copy), std::string::npos) << dialogs.messages[0];
    // The copy holds what the file would have received, the tick on photo 2 included, while the
    // file keeps its old bytes.
    EXPECT_EQ(readBytes(copy), kDefaultNames + "0002=0010000000\r\n");
    EXPECT_EQ(readBytes(oldFolder + "/SELECT.TXT"), kDefaultNames);

    // The new folder shows its own names and ticks, and they are saved where they belong.
    EXPECT_EQ(w.windowTitle().toStdString(), "Pelamira - " + newFolder + " (3 張照片)");
    EXPECT_EQ(names(), "New||||||");
    clickCell(1, 0);
    EXPECT_EQ(ticks(), "000001");
    closeWindow();
    // The lines read from the file come first, then the five names it lacked, and last the zeros
    // of photo 2, whose cell was still current when this folder opened.
    EXPECT_EQ(readBytes(newFolder + "/SELECT.TXT"),
        "SELECT_01_NAME=New\r\n0001=0000010000\r\nSELECT_02_NAME=\r\nSELECT_03_NAME=\r\nSELECT_04_NAME=\r\n"
        "SELECT_05_NAME=\r\nSELECT_06_NAME=\r\n0002=0000000000\r\n");
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST_F(FolderOpeningTest, AfterAFailedSaveTheNextFolderShowsItsOwnBoxesCountsAndCurrentPhoto)
{
    const std::string oldFolder = makePhotoFolder("old", 6);
    const std::string small = makePhotoFolder("small", 2);
    const std::string empty = makePhotoFolder("empty", 0);
    writeBytes(oldFolder + "/SELECT.TXT", kDefaultNames);
    writeBytes(small + "/SELECT.TXT", kDefaultNames + "0001=0010000000\r\n");
    ASSERT_EQ(::chmod((oldFolder + "/SELECT.TXT").c_str(), 0444), 0);
    remember(oldFolder);
    TForm1& w = start();
    clickCell(2, 1); // photo 5
    clickBox(1);
    saveClock().advance(2000); // the save fails: a recovery copy
    ASSERT_EQ(dialogs.messages.size(), 1u);

    chooseFolder(small);
    // The cell of photo 5 has no photo here: the first photo is current, with its own ticks.
    EXPECT_EQ(w.currentPhotoIndex(), 0);
    EXPECT_EQ(ticks(), "000000");
    // The only tick in this folder's file is box 3 of photo 1. The old folder's tick in box 1 must
    // not be counted here, although its save failed.
    EXPECT_EQ(w.countLabel(1)->text(), "0");
    EXPECT_EQ(w.countLabel(3)->text(), "1");
    clickCell(1, 0);
    EXPECT_EQ(ticks(), "001000");

    chooseFolder(empty);
    EXPECT_EQ(ticks(), "000000");
    EXPECT_EQ(w.countLabel(3)->text(), "0");
}

TEST_F(FolderOpeningTest, ClosingWritesSettingsAndTheSelectionOnlyWhereItBelongs)
{
    const std::string folder = makePhotoFolder("closing", 3);
    remember(folder, 4, 3);
    TForm1& w = start();
    w.Edit3->setText("Edited");
    closeWindow();
    EXPECT_EQ(readBytes(settingsPath()),
        "[PARAMETER]\r\nLastOpenPath=" + folder + "\r\nSpinEdit1_Value=4\r\nSpinEdit2_Value=3\r\n");
    // One name is replaced and no photo line is added, because no cell or box was clicked in this
    // folder.
    std::string expected = kDefaultNames;
    expected.replace(expected.find("分類名稱可修改_03"), std::string("分類名稱可修改_03").size(), "Edited");
    EXPECT_EQ(readBytes(folder + "/SELECT.TXT"), expected);

    // A folder deleted while the program runs, its work saved already: settings written, no
    // selection file, no message.
    const std::string doomed = makePhotoFolder("doomed", 2);
    remember(doomed);
    start();
    clickBox(1);
    // Moving the clock makes the delayed save run now. Without it the tick would still be unsaved
    // when the folder is removed, and closing would have work with nowhere to go.
    saveClock().advance(1000);
    ASSERT_TRUE(isFile(doomed + "/SELECT.TXT"));
    std::filesystem::remove_all(doomed);
    closeWindow();
    EXPECT_FALSE(pathExists(doomed));
    EXPECT_NE(readBytes(settingsPath()).find("LastOpenPath=" + doomed), std::string::npos);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(FolderOpeningTest, AFolderPathWithALineBreakIsNotWrittenIntoTheSettings)
{
    const std::string before = makePhotoFolder("before", 1);
    // The settings hold one value a line, so a break inside the path would cut it short and turn
    // the rest into a line of its own.
    for (const char* name : { "two\nlines", "carriage\rreturn", "both\r\nbreaks" }) {
        SCOPED_TRACE(name);
        const std::string odd = makePhotoFolder(name, 2);
        remember(before, 4, 3);
        start();
        chooseFolder(odd);
        ASSERT_EQ(form().session().sourceDir(), odd);
        closeWindow();
        // The settings keep the folder before; the counts are written as ever.
        EXPECT_EQ(readBytes(settingsPath()),
            "[PARAMETER]\r\nLastOpenPath=" + before + "\r\nSpinEdit1_Value=4\r\nSpinEdit2_Value=3\r\n");
        EXPECT_TRUE(isFile(odd + "/SELECT.TXT"));
    }
}

TEST_F(FolderOpeningTest, AnUnwritableSettingsFileIsShownAndClosingStillSavesTheSelection)
{
    const std::string folder = makePhotoFolder("kept", 3);
    remember(folder);
    start();
    clickCell(1, 0);
    clickBox(6);
    // This has to wait until remember() has written the file, which it could not do once the file
    // is read-only.
    ASSERT_EQ(::chmod(settingsPath().c_str(), 0444), 0);
    closeWindow();
    EXPECT_EQ(
        dialogs.messages, std::vector<std::string> { "Unable to create file \"" + settingsPath() + "\"" });
    EXPECT_EQ(readBytes(folder + "/SELECT.TXT"), kDefaultNames + "0001=0000010000\r\n");
    EXPECT_FALSE(running());
}

} // namespace
} // namespace pelamira::test
