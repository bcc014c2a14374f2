#include "photos/select_list.h"
#include "platform/files.h"
#include "view/photo_panes.h"
#include "platform/qt/termination_watch.h"
#include "support/window_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

namespace pelamira::test {
namespace {

namespace fs = std::filesystem;

const std::string kDefaultNames = "SELECT_01_NAME=分類名稱可修改_01\r\nSELECT_02_NAME=分類名稱可修改_02\r\n"
                                  "SELECT_03_NAME=分類名稱可修改_03\r\nSELECT_04_NAME=分類名稱可修改_04\r\n"
                                  "SELECT_05_NAME=分類名稱可修改_05\r\nSELECT_06_NAME=分類名稱可修改_06\r\n";

class SelectionKeepingTest : public WindowTest {
protected:
    // A folder holding small photos under the given file names.
    std::string makeFolder(const std::string& name, const std::vector<std::string>& photos)
    {
        const std::string folder = temp.file(name);
        makeDir(folder);
        for (const auto& photo : photos)
            addPhoto(folder, photo);
        return folder;
    }
    void addPhoto(const std::string& folder, const std::string& name)
    {
        writeSolidJpeg(folder + "/" + name, 16, 12, { 90, 120, 200 });
    }
    // The folder opens at the next start, on a 5 x 4 grid (every photo of these tests on one page).
    void remember(const std::string& folder)
    {
        rememberFolder(folder, 5, 4);
    }
    static std::string selectFile(const std::string& folder) { return folder + "/SELECT.TXT"; }

    // Selects the cell of the photo with that file name and returns its six ticks ("" when the
    // folder shown has no such photo).
    std::string ticksOf(const std::string& name)
    {
        const auto& photos = form().session().photoList();
        for (std::size_t i = 0; i < photos.size(); ++i) {
            if (photos[i].substr(photos[i].rfind('/') + 1) == name) {
                clickCell(static_cast<int>(i % 5), static_cast<int>(i / 5));
                return ticks();
            }
        }
        return "";
    }
    // Ticks the categories of the string ("100100") for the photo with that file name.
    void tick(const std::string& name, const std::string& categories)
    {
        ASSERT_NE(ticksOf(name), "") << name;
        for (int n = 1; n <= 6; ++n)
            if ((ticks()[static_cast<std::size_t>(n - 1)] == '1')
                != (categories[static_cast<std::size_t>(n - 1)] == '1'))
                clickBox(n);
    }
    static ino_t inodeOf(const std::string& path)
    {
        struct stat st { };
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
};

TEST_F(SelectionKeepingTest, ChangesReachTheFileWithinASecondAndABurstGivesOneWrite)
{
    const std::string folder = makeFolder("fresh", { "A.JPG", "B.JPG", "C.JPG" });
    const std::string looked = makeFolder("looked", { "X.JPG" });
    remember(folder);
    TForm1& w = start();

    tick("B.JPG", "101000");
    saveClock().advance(200);
    EXPECT_FALSE(pathExists(selectFile(folder)));
    // Typing a name is part of the same burst: each letter puts the save off again.
    w.Edit2->setFocus();
    w.Edit2->selectAll();
    QTest::keyClicks(w.Edit2, "Cats");
    saveClock().advance(499);
    EXPECT_FALSE(pathExists(selectFile(folder)));
    saveClock().advance(1);
    const std::string expected = "SELECT_01_NAME=分類名稱可修改_01\r\nSELECT_02_NAME=Cats\r\n"
                                 "SELECT_03_NAME=分類名稱可修改_03\r\nSELECT_04_NAME=分類名稱可修改_04\r\n"
                                 "SELECT_05_NAME=分類名稱可修改_05\r\nSELECT_06_NAME=分類名稱可修改_06\r\n"
                                 "0001=1010000000\r\n";
    EXPECT_EQ(readBytes(selectFile(folder)), expected);
    // One write: the file is not written again while nothing changes.
    const ino_t written = inodeOf(selectFile(folder));
    saveClock().advance(10000);
    EXPECT_EQ(inodeOf(selectFile(folder)), written);
    EXPECT_FALSE(saveClock().pending());

    // Changes that never pause still reach the file, three quarters of a second after the oldest
    // one not saved yet.
    for (int step = 0; step < 5; ++step) {
        tick("C.JPG", step % 2 ? "000000" : "000001");
        saveClock().advance(400);
    }
    EXPECT_NE(inodeOf(selectFile(folder)), written);
    // The last change came 400 ms ago: the pause after it ends 100 ms from now.
    saveClock().advance(99);
    EXPECT_EQ(readBytes(selectFile(folder)).find("0002=0000010000\r\n"), std::string::npos);
    saveClock().advance(1);
    EXPECT_NE(readBytes(selectFile(folder)).find("0002=0000010000\r\n"), std::string::npos);

    // A folder only looked at gets no file, however long the program runs.
    chooseFolder(looked);
    ticksOf("X.JPG");
    saveClock().advance(10000);
    EXPECT_FALSE(pathExists(selectFile(looked)));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(SelectionKeepingTest, ASaveWrittenAwayFromTheWindowComesBeforeTheSaveAtCloseOrChangeOfFolder)
{
    enum class Stage { Pending, Running, WrittenNotHeard };
    enum class Then { ChangeFolder, Close };
    struct Case {
        const char* what;
        Stage stage;
        Then then;
    };
    const Case cases[] = {
        { "pending, folder changed", Stage::Pending, Then::ChangeFolder },
        { "running, folder changed", Stage::Running, Then::ChangeFolder },
        { "written but not heard, folder changed", Stage::WrittenNotHeard, Then::ChangeFolder },
        { "pending, closed", Stage::Pending, Then::Close },
        { "running, closed", Stage::Running, Then::Close },
        { "written but not heard, closed", Stage::WrittenNotHeard, Then::Close },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (running())
            closeWindow();
        dialogs.messages.clear();
        const std::string folder = makeFolder(std::string("order ") + c.what, { "A.JPG", "B.JPG" });
        const std::string other = makeFolder(std::string("other ") + c.what, { "X.JPG" });
        remember(folder);
        immediateSaves = false;
        start();

        tick("A.JPG", "100000");
        if (c.stage != Stage::Pending) {
            saveClock().advance(SaveSchedule::kPauseMs);
            ASSERT_EQ(saveWriter().started, 1);
            ASSERT_TRUE(saveWriter().busy());
        }
        if (c.stage == Stage::WrittenNotHeard) {
            saveWriter().work();
            ASSERT_EQ(readBytes(selectFile(folder)), kDefaultNames + "0000=1000000000\r\n");
        } else {
            // Nothing is written on the window's thread while the save is due or being written.
            EXPECT_FALSE(pathExists(selectFile(folder)));
        }
        // A change after the save took its lines goes with the save that follows.
        tick("B.JPG", "010000");

        if (c.then == Then::ChangeFolder) {
            chooseFolder(other);
            EXPECT_EQ(form().session().sourceDir(), other);
            EXPECT_FALSE(saveWriter().busy());
            // Nothing of the old folder comes after: no late write, no save of the new folder.
            saveClock().advance(10000);
            saveWriter().finish();
            EXPECT_FALSE(pathExists(selectFile(other)));
        } else {
            closeWindow();
        }
        EXPECT_EQ(readBytes(selectFile(folder)), kDefaultNames + "0000=1000000000\r\n0001=0100000000\r\n");
        EXPECT_TRUE(dialogs.messages.empty());
    }
}

TEST_F(SelectionKeepingTest, ASaveDueWhileOneIsWrittenFollowsItAndItsTroubleIsToldWhenHeard)
{
    const std::string folder = makeFolder("follow", { "A.JPG", "B.JPG" });
    remember(folder);
    immediateSaves = false;
    start();

    tick("A.JPG", "100000");
    saveClock().advance(SaveSchedule::kPauseMs);
    ASSERT_TRUE(saveWriter().busy());
    // The next save comes due while the first is written: one file never has two writers.
    tick("B.JPG", "001000");
    saveClock().advance(SaveSchedule::kPauseMs);
    EXPECT_EQ(saveWriter().started, 1);
    saveWriter().work();
    EXPECT_EQ(readBytes(selectFile(folder)), kDefaultNames + "0000=1000000000\r\n");
    saveWriter().hear();
    EXPECT_EQ(saveWriter().started, 2);
    saveWriter().finish();
    EXPECT_EQ(readBytes(selectFile(folder)), kDefaultNames + "0000=1000000000\r\n0001=0010000000\r\n");

    // A file the folder will not let be replaced: the failure is told on the window's thread, once
    // the save is heard, with the same message as a save made there.
    ASSERT_EQ(::chmod(selectFile(folder).c_str(), 0444), 0);
    tick("A.JPG", "000000");
    saveClock().advance(SaveSchedule::kPauseMs);
    saveWriter().work();
    EXPECT_TRUE(dialogs.messages.empty());
    saveWriter().hear();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].rfind("Unable to create file \"" + selectFile(folder) + "\"\n", 0), 0u)
        << dialogs.messages[0];
    EXPECT_EQ(readBytes(selectFile(folder)), kDefaultNames + "0000=1000000000\r\n0001=0010000000\r\n");
    ASSERT_EQ(::chmod(selectFile(folder).c_str(), 0644), 0);
}

TEST_F(SelectionKeepingTest, TicksSurviveAProgramThatNeverCloses)
{
    const std::string folder = makeFolder("killed", { "A.JPG", "B.JPG" });
    remember(folder);
    start();
    tick("B.JPG", "000110");
    saveClock().advance(SaveSchedule::kPauseMs);
    // The window goes away without its closing handler, as when the program is killed.
    start();
    EXPECT_EQ(ticksOf("B.JPG"), "000110");
    EXPECT_EQ(ticksOf("A.JPG"), "000000");
}

TEST_F(SelectionKeepingTest, AProgramAskedToEndClosesItsWindowAndSavesEverything)
{
    const std::string folder = makeFolder("ended", { "A.JPG", "B.JPG" });
    remember(folder);
    for (const int signalNumber : { SIGTERM, SIGHUP, SIGINT }) {
        TForm1& w = start();
        {
            TerminationWatch watch;
            w.closeWhenAsked(watch);
            w.SpinEdit1->setValue(4); // remembered only when the window closes
            tick("A.JPG", signalNumber == SIGINT ? "000000" : "010000");
            tick("B.JPG", "00000" + std::to_string(signalNumber == SIGHUP ? 1 : 0));
            ASSERT_TRUE(saveClock().pending()); // the tick's own save is still to come

            ASSERT_EQ(::raise(signalNumber), 0);
            ASSERT_TRUE(QTest::qWaitFor([&w] { return !w.isVisible(); }, 5000)) << signalNumber;
        }
        EXPECT_NE(readBytes(settingsPath()).find("SpinEdit1_Value=4\r\n"), std::string::npos);
        const std::string saved = readBytes(selectFile(folder));
        EXPECT_NE(saved.find(signalNumber == SIGINT ? "0000=0000000000\r\n" : "0000=0100000000\r\n"),
            std::string::npos)
            << signalNumber;
        EXPECT_NE(saved.find(signalNumber == SIGHUP ? "0001=0000010000\r\n" : "0001=0000000000\r\n"),
            std::string::npos)
            << signalNumber;
        remember(folder);
    }
    // Without a watch, the signals' own handling is back.
    struct sigaction current { };
    ::sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

TEST_F(SelectionKeepingTest, TicksFollowTheirPhotosByFileName)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& folder)> change;
        std::map<std::string, std::string> ticks; // by file name, after reopening
        std::string lines; // the photo lines of SELECT.TXT after reopening
        std::vector<std::string> told; // texts the one message holds; none: no message
    };
    const Case cases[] = {
        { "nothing changed", [](const std::string&) {},
            { { "B.JPG", "100000" }, { "C.JPG", "000000" }, { "D.JPG", "010000" }, { "E.JPG", "000001" } },
            "0000=1000000000\r\n0002=0100000000\r\n0003=0000010000\r\n", {} },
        { "a photo added that sorts first", [this](const std::string& f) { addPhoto(f, "A.JPG"); },
            { { "A.JPG", "000000" }, { "B.JPG", "100000" }, { "C.JPG", "000000" }, { "D.JPG", "010000" },
                { "E.JPG", "000001" } },
            "0001=1000000000\r\n0003=0100000000\r\n0004=0000010000\r\n", { "3 張照片重新對應" } },
        { "an unticked photo deleted", [](const std::string& f) { fs::remove(f + "/C.JPG"); },
            { { "B.JPG", "100000" }, { "D.JPG", "010000" }, { "E.JPG", "000001" } },
            "0000=1000000000\r\n0001=0100000000\r\n0002=0000010000\r\n", { "3 張照片重新對應" } },
        { "a ticked photo deleted", [](const std::string& f) { fs::remove(f + "/D.JPG"); },
            { { "B.JPG", "100000" }, { "C.JPG", "000000" }, { "E.JPG", "000001" } },
            "0000=1000000000\r\n0002=0000010000\r\n", { "2 張照片重新對應", "\nD.JPG" } },
        { "a ticked photo renamed to sort last",
            [](const std::string& f) { fs::rename(f + "/B.JPG", f + "/Z.JPG"); },
            { { "C.JPG", "000000" }, { "D.JPG", "010000" }, { "E.JPG", "000001" }, { "Z.JPG", "000000" } },
            "0001=0100000000\r\n0002=0000010000\r\n", { "2 張照片重新對應", "\nB.JPG" } },
        { "SELECT.TXT changed by hand, then a photo added first",
            [this](const std::string& f) {
                writeBytes(f + "/SELECT.TXT", readBytes(f + "/SELECT.TXT") + "0001=0000100000\r\n");
                addPhoto(f, "A.JPG");
            },
            { { "A.JPG", "100000" }, { "B.JPG", "000010" }, { "C.JPG", "010000" }, { "D.JPG", "000001" } },
            "0000=1000000000\r\n0002=0100000000\r\n0003=0000010000\r\n0001=0000100000\r\n", {} },
        { "no record, then a photo added first",
            [this](const std::string& f) {
                fs::remove_all(stateDir());
                addPhoto(f, "A.JPG");
            },
            { { "A.JPG", "100000" }, { "B.JPG", "000000" }, { "C.JPG", "010000" }, { "D.JPG", "000001" } },
            "0000=1000000000\r\n0002=0100000000\r\n0003=0000010000\r\n", {} },
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder
            = makeFolder("case" + std::to_string(number++), { "B.JPG", "C.JPG", "D.JPG", "E.JPG" });
        writeBytes(
            selectFile(folder), kDefaultNames + "0000=1000000000\r\n0002=0100000000\r\n0003=0000010000\r\n");
        remember(folder);
        start();
        closeWindow(); // saved as it is, with the record of which photo each key meant

        c.change(folder);
        dialogs.messages.clear();
        start();
        if (c.told.empty()) {
            EXPECT_TRUE(dialogs.messages.empty());
        } else {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            for (const auto& text : c.told)
                EXPECT_NE(dialogs.messages[0].find(text), std::string::npos) << dialogs.messages[0];
        }
        // Saved at once in the new order, before anything else happens.
        EXPECT_EQ(readBytes(selectFile(folder)), kDefaultNames + c.lines);
        for (const auto& [name, expected] : c.ticks)
            EXPECT_EQ(ticksOf(name), expected) << name;
        closeWindow();
    }
}

// Ways a folder stops taking its selection file while the program runs, each with its repair.
struct Trouble {
    const char* what;
    std::function<void(const std::string& folder)> cause;
    std::function<void(const std::string& folder)> repair;
    bool fileAfterRepair; // the folder has a SELECT.TXT when it is opened again
};

TEST_F(SelectionKeepingTest, WorkTheFolderWillNotTakeIsKeptAsARecoveryCopyAndOfferedBack)
{
    const Trouble troubles[] = {
        { "a read-only selection file",
            [](const std::string& f) { ASSERT_EQ(::chmod((f + "/SELECT.TXT").c_str(), 0444), 0); },
            [](const std::string& f) { ASSERT_EQ(::chmod((f + "/SELECT.TXT").c_str(), 0644), 0); }, true },
        { "the folder renamed while open", [](const std::string& f) { fs::rename(f, f + "-moved"); },
            [](const std::string& f) { fs::rename(f + "-moved", f); }, true },
        { "SELECT.TXT made a folder",
            [](const std::string& f) {
                fs::remove(f + "/SELECT.TXT");
                makeDir(f + "/SELECT.TXT");
            },
            [](const std::string& f) { fs::remove(f + "/SELECT.TXT"); }, false },
    };
    int number = 0;
    for (const Trouble& t : troubles) {
        SCOPED_TRACE(t.what);
        dialogs.messages.clear();
        dialogs.questions.clear();
        const std::string folder
            = makeFolder("trouble" + std::to_string(number++), { "A.JPG", "B.JPG", "C.JPG" });
        writeBytes(selectFile(folder), kDefaultNames + "0000=0000000001\r\n");
        remember(folder);
        TForm1& w = start();
        t.cause(folder);

        tick("B.JPG", "010000");
        saveClock().advance(1000);
        const std::string copy = w.stateStore().recoveryPath(folder);
        ASSERT_FALSE(copy.empty());
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_NE(dialogs.messages[0].find(copy), std::string::npos) << dialogs.messages[0];
        // Told once: later changes update the copy without a word, and so does closing.
        tick("C.JPG", "000100");
        saveClock().advance(1000);
        closeWindow();
        EXPECT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(
            readBytes(copy), kDefaultNames + "0000=0000000001\r\n0001=0100000000\r\n0002=0001000000\r\n");

        // Opened again once the folder takes files: the copy is offered and taken back.
        t.repair(folder);
        dialogs.answers = { true };
        start();
        ASSERT_EQ(dialogs.questions.size(), 1u);
        EXPECT_NE(dialogs.questions[0].find(copy), std::string::npos) << dialogs.questions[0];
        EXPECT_NE(dialogs.questions[0].find(
                      t.fileAfterRepair ? "比資料夾中的 SELECT.TXT 新" : "資料夾中沒有 SELECT.TXT"),
            std::string::npos)
            << dialogs.questions[0];
        EXPECT_EQ(ticksOf("B.JPG"), "010000");
        EXPECT_EQ(ticksOf("C.JPG"), "000100");
        EXPECT_EQ(readBytes(selectFile(folder)),
            kDefaultNames + "0000=0000000001\r\n0001=0100000000\r\n0002=0001000000\r\n");
        EXPECT_FALSE(pathExists(copy));
        closeWindow();
        EXPECT_EQ(dialogs.messages.size(), 1u);
    }
}

TEST_F(SelectionKeepingTest, APhotoDeletedWhileShownTakesNoTickFromAnywhere)
{
    const std::string folder = makeFolder("deleted", { "A.JPG", "B.JPG", "C.JPG", "D.JPG" });
    writeBytes(selectFile(folder), kDefaultNames + "0000=1000000000\r\n");
    remember(folder);
    TForm1& w = start();
    fs::remove(folder + "/B.JPG");
    DrawGrid* grid = w.DrawGrid1;
    const auto sweep = [&](int from, int to) {
        QTest::mousePress(grid, Qt::LeftButton, {}, grid->cellRect(from, 0).center());
        QTest::mouseMove(grid, grid->cellRect(to, 0).center());
        QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->cellRect(to, 0).center());
    };
    struct Way {
        const char* what;
        std::function<void()> tick;
    };
    const Way ways[] = {
        { "a click on a box",
            [&] {
                clickCell(1, 0);
                clickBox(3);
            } },
        { "a digit",
            [&] {
                clickCell(1, 0);
                pressKey(Qt::Key_3);
            } },
        { "a swept range with a digit",
            [&] {
                sweep(0, 2);
                pressKey(Qt::Key_3);
            } },
        { "a digit in the large view",
            [&] {
                clickCell(1, 0);
                pressKey(Qt::Key_Return);
                ASSERT_TRUE(w.photoViewOpen());
                QTest::keyClick(w.photoView(), Qt::Key_3);
                QTest::keyClick(w.photoView(), Qt::Key_Escape);
            } },
        { "a digit in the compare view",
            [&] {
                sweep(1, 2);
                pressKey(Qt::Key_C);
                ASSERT_TRUE(w.compareViewOpen());
                w.compareView()->setActivePane(0);
                ASSERT_EQ(w.comparedPhotos()[static_cast<std::size_t>(w.compareView()->activePane())], 1);
                QTest::keyClick(w.compareView(), Qt::Key_3);
                QTest::keyClick(w.compareView(), Qt::Key_Escape);
            } },
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        w.tickNotice()->hide();
        way.tick();
        // (Showing the photo may leave the zeros a cleared box leaves: that is no tick.)
        EXPECT_EQ(w.session().selectList().value("0001").find('1'), std::string::npos);
        EXPECT_TRUE(w.tickNotice()->isVisibleTo(&w));
        EXPECT_NE(w.tickNotice()->text().indexOf(QStringLiteral("B.JPG")), -1);
        clickCell(1, 0);
        EXPECT_EQ(ticks(), "000000");
    }
    // The photos still there took their ticks, and the file holds them as it always would.
    EXPECT_EQ(ticksOf("A.JPG"), "101000");
    EXPECT_EQ(ticksOf("C.JPG"), "001000");
    saveClock().advance(1000);
    SelectList saved;
    saved.loadFromFile(selectFile(folder));
    EXPECT_EQ(saved.lines(), w.session().selectList().lines());
    EXPECT_EQ(saved.value("0000"), "1010000000");
    EXPECT_EQ(saved.value("0001").find('1'), std::string::npos);
    EXPECT_EQ(saved.value("0002"), "0010000000");
    EXPECT_TRUE(dialogs.messages.empty());

    // A folder gone as a whole (renamed while open) still takes ticks: they are kept as a
    // recovery copy (see WorkTheFolderWillNotTakeIsKeptAsARecoveryCopyAndOfferedBack).
    fs::rename(folder, folder + "-moved");
    w.tickNotice()->hide();
    tick("D.JPG", "000001");
    EXPECT_EQ(ticksOf("D.JPG"), "000001");
    EXPECT_FALSE(w.tickNotice()->isVisibleTo(&w));
    fs::rename(folder + "-moved", folder);
}

TEST_F(SelectionKeepingTest, AReadOnlyFolderKeepsItsWorkAsARecoveryCopy)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder; the other troubles cover the recovery as root";
    const std::string folder = makeFolder("readonly", { "A.JPG", "B.JPG" });
    remember(folder);
    TForm1& w = start();
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    tick("A.JPG", "100000");
    saveClock().advance(1000);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].find(w.stateStore().recoveryPath(folder)), std::string::npos);
    EXPECT_EQ(readBytes(w.stateStore().recoveryPath(folder)), kDefaultNames + "0000=1000000000\r\n");
    EXPECT_FALSE(pathExists(selectFile(folder)));
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
}

TEST_F(SelectionKeepingTest, ADeclinedRecoveryCopyStaysAndIsNotOfferedOnceTheFolderSavedAgain)
{
    const std::string folder = makeFolder("declined", { "A.JPG", "B.JPG" });
    writeBytes(selectFile(folder), kDefaultNames);
    ASSERT_EQ(::chmod(selectFile(folder).c_str(), 0444), 0);
    remember(folder);
    TForm1& w = start();
    const StateStore store = w.stateStore();
    tick("A.JPG", "100000");
    closeWindow();
    const std::string copy = store.recoveryPath(folder);
    ASSERT_TRUE(isFile(copy));
    ASSERT_EQ(::chmod(selectFile(folder).c_str(), 0644), 0);

    dialogs.answers = { false };
    start();
    EXPECT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(ticksOf("A.JPG"), "000000");
    tick("B.JPG", "000001");
    saveClock().advance(1000);
    EXPECT_EQ(readBytes(selectFile(folder)), kDefaultNames + "0001=0000010000\r\n");
    EXPECT_TRUE(isFile(copy)); // the user's to keep
    closeWindow();
    start();
    EXPECT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(ticksOf("B.JPG"), "000001");
}

TEST_F(SelectionKeepingTest, AChangeOfFolderWhenTheWorkCanBeKeptNowhereStaysWithTheOldFolder)
{
    const std::string oldFolder = makeFolder("old", { "A.JPG" });
    const std::string newFolder = makeFolder("new", { "N.JPG" });
    writeBytes(selectFile(oldFolder), kDefaultNames);
    ASSERT_EQ(::chmod(selectFile(oldFolder).c_str(), 0444), 0);
    // A state folder whose parent is a file takes nothing either.
    writeBytes(temp.file("blocked"), "a file");
    ::setenv("XDG_STATE_HOME", temp.file("blocked/state").c_str(), 1);
    remember(oldFolder);
    TForm1& w = start();
    tick("A.JPG", "001000");
    chooseFolder(newFolder);

    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].rfind("Unable to create file \"" + selectFile(oldFolder) + "\"\n", 0), 0u)
        << dialogs.messages[0];
    EXPECT_NE(dialogs.messages[0].find("仍停留在原來的資料夾"), std::string::npos) << dialogs.messages[0];
    EXPECT_EQ(w.session().sourceDir(), oldFolder);
    EXPECT_EQ(w.windowTitle().toStdString(), "Pelamira - " + oldFolder + " (1 張照片)");
    EXPECT_EQ(w.session().photoList(), std::vector<std::string> { oldFolder + "/A.JPG" });
    EXPECT_EQ(ticksOf("A.JPG"), "001000");
    // The old folder's pictures and counts come back with it.
    w.DrawGrid1->grab();
    waitForThumbnails();
    EXPECT_TRUE(w.cellPicture(0) && !w.cellPicture(0)->picture.isNull());
    EXPECT_EQ(w.categoryCounts().count(3), 1);

    // Once the folder takes the file again, the change of folder goes on.
    ASSERT_EQ(::chmod(selectFile(oldFolder).c_str(), 0644), 0);
    chooseFolder(newFolder);
    EXPECT_EQ(w.session().sourceDir(), newFolder);
    EXPECT_EQ(readBytes(selectFile(oldFolder)), kDefaultNames + "0000=0010000000\r\n");
}

TEST_F(SelectionKeepingTest, NameBytesOfAnOlderToolSurviveOpeningTickingAndSaving)
{
    const std::string big5Scenery = "\xAD\xB7\xB4\xBA"; // 風景 in Big5
    const std::string broken = "x\xFF\xFEy"; // neither UTF-8 nor Big5
    const std::string folder = makeFolder("big5", { "A.JPG", "B.JPG" });
    const std::string names = "SELECT_01_NAME=" + big5Scenery + "\r\nSELECT_02_NAME=" + broken
        + "\r\nSELECT_03_NAME=c\r\nSELECT_04_NAME=d\r\nSELECT_05_NAME=e\r\nSELECT_06_NAME=f\r\n";
    writeBytes(selectFile(folder), names);
    remember(folder);
    TForm1& w = start();
    EXPECT_EQ(w.Edit1->text(), QString::fromUtf8("風景"));
    EXPECT_EQ(w.Edit2->text(), QString::fromUtf8("x\xEF\xBF\xBD\xEF\xBF\xBDy"));

    tick("B.JPG", "100000");
    saveClock().advance(1000);
    EXPECT_EQ(readBytes(selectFile(folder)), names + "0001=1000000000\r\n");

    // A name the user changes is stored as typed.
    w.Edit1->setText(QString::fromUtf8("山"));
    saveClock().advance(1000);
    closeWindow();
    std::string expected = names + "0001=1000000000\r\n";
    expected.replace(expected.find(big5Scenery), big5Scenery.size(), "山");
    EXPECT_EQ(readBytes(selectFile(folder)), expected);
}

} // namespace
} // namespace pelamira::test
