#include "sidecars/xmp_sidecar.h"
#include "support/window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

namespace pelamira::test {
namespace {

class XmpSidecarsTest : public WindowTest {
protected:
    // The window on a folder of four RAW+JPEG pairs, its sidecars written on the test's thread at
    // once and on the test's clock.
    TForm1& openPairs(const std::vector<std::string>& preferences = {})
    {
        folder = makePhotoFolder("pairs", 4);
        for (int i = 0; i < 4; ++i)
            writeBytes(folder + "/IMG_000" + std::to_string(i) + ".CR2", "raw " + std::to_string(i));
        if (!preferences.empty()) {
            makeDir(temp.file("config/pelamira"));
            std::string bytes;
            for (const auto& line : preferences)
                bytes += line + "\n";
            writeBytes(preferencesPath(), bytes);
        }
        writeSelection(folder, {});
        TForm1& w = startIn(folder, 4, 2);
        auto clock = std::make_unique<ManualTimer>();
        sidecarClock = clock.get();
        w.setSidecarWork(std::move(clock), std::make_unique<ManualBackgroundWork>(true));
        return w;
    }
    std::optional<SidecarFields> fieldsOf(const std::string& name)
    {
        return readSidecarFields(readBytes(folder + "/" + name));
    }
    bool exists(const std::string& path)
    {
        struct stat st { };
        return ::lstat(path.c_str(), &st) == 0;
    }
    // The move menu's entry for category n (0: the unticked), as it reads when the menu opens.
    QAction* moveEntry(TForm1& w, int category)
    {
        QMenu* menu = w.moveMenu();
        QMetaObject::invokeMethod(menu, "aboutToShow");
        std::vector<QAction*> entries;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                entries.push_back(action);
        return entries.at(static_cast<std::size_t>(category == 0 ? 6 : category - 1));
    }

    std::string folder;
    ManualTimer* sidecarClock = nullptr;
};

TEST_F(XmpSidecarsTest, SwitchedOnTheTicksReachTheSidecarsOfEveryFileOfTheShot)
{
    TForm1& w = openPairs({ "xmp.reject=6" });
    ASSERT_FALSE(w.XmpBox->isChecked());
    EXPECT_NE(w.XmpBox->toolTip().toStdString().find("Pelamira|"), std::string::npos);
    EXPECT_NE(w.XmpBox->toolTip().toStdString().find("IMG_1234.CR2.xmp"), std::string::npos);
    EXPECT_NE(w.XmpBox->toolTip().toStdString().find("xmp:Rating -1"), std::string::npos);
    // Off: a tick writes nothing.
    clickCell(0, 0);
    pressKey(Qt::Key_1);
    sidecarClock->advance(1000);
    EXPECT_FALSE(exists(folder + "/IMG_0000.JPG.xmp"));

    // On: the preferences keep it, and the folder's ticks so far are written when the user says so.
    dialogs.answers = { true };
    clickButton(w.XmpBox);
    ASSERT_TRUE(w.XmpBox->isChecked());
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_NE(dialogs.questions[0].find("4 組照片"), std::string::npos);
    EXPECT_NE(readBytes(preferencesPath()).find("xmp.sidecars=1"), std::string::npos);
    ASSERT_TRUE(fieldsOf("IMG_0000.JPG.xmp"));
    EXPECT_EQ(fieldsOf("IMG_0000.CR2.xmp")->hierarchical, (std::vector<std::string> { "Pelamira|c1" }));
    EXPECT_FALSE(exists(folder + "/IMG_0001.JPG.xmp"));

    // A tick of the rejects category: within the sync's delay, both sidecars say rejected.
    clickCell(1, 0);
    pressKey(Qt::Key_6);
    sidecarClock->advance(SidecarSync::kDelayMs);
    for (const char* name : { "IMG_0001.JPG.xmp", "IMG_0001.CR2.xmp" }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fieldsOf(name));
        EXPECT_EQ(fieldsOf(name)->subjects, (std::vector<std::string> { "c6" }));
        EXPECT_EQ(fieldsOf(name)->rating, "-1");
        EXPECT_EQ(fieldsOf(name)->pickLabel, "1");
    }
    // Its undo takes the reject back out.
    QTest::keyClick(w.DrawGrid1, Qt::Key_Z, Qt::ControlModifier);
    sidecarClock->advance(SidecarSync::kDelayMs);
    EXPECT_TRUE(fieldsOf("IMG_0001.JPG.xmp")->subjects.empty());
    EXPECT_EQ(fieldsOf("IMG_0001.JPG.xmp")->rating, std::nullopt);

    // The copy takes the sidecars written since the folder was listed.
    dialogs.foldersCanShow = false;
    clickButton(w.BitBtn4);
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_NE(dialogs.messages.back().find("共 4 個檔案"), std::string::npos) << dialogs.messages.back();

    // A new window starts with the box on.
    closeWindow();
    TForm1& again = start();
    EXPECT_TRUE(again.XmpBox->isChecked());
}

TEST_F(XmpSidecarsTest, ShiftDeleteMovesACategorysShotsAsideAfterAConfirmationAndCtrlZBringsThemBack)
{
    TForm1& w = openPairs();
    clickCell(1, 0);
    pressKey(Qt::Key_6);
    clickCell(3, 0);
    pressKey(Qt::Key_6);
    saveClock().advance(1000);
    const std::string selectBefore = readBytes(folder + "/SELECT.TXT");
    ASSERT_NE(selectBefore.find("0003=0000010000"), std::string::npos);

    // Shift+Delete opens the menu; each entry says what it would move.
    QTest::keyClick(w.DrawGrid1, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_TRUE(w.moveMenu()->isVisible());
    w.moveMenu()->hide();
    EXPECT_EQ(moveEntry(w, 6)->text().toStdString(), "把分類 6「c6」的 2 組照片移到「_rejected」…");
    EXPECT_FALSE(moveEntry(w, 1)->isEnabled());
    EXPECT_EQ(moveEntry(w, 0)->text().toStdString(), "把還沒有分類的 2 組照片移到「_rejected」…");

    // Said no to: nothing moves.
    moveEntry(w, 6)->trigger();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_NE(dialogs.questions[0].find("2 組照片（共 4 個檔案"), std::string::npos) << dialogs.questions[0];
    EXPECT_EQ(w.session().photoList().size(), 4u);

    dialogs.answers = { true };
    moveEntry(w, 6)->trigger();
    EXPECT_EQ(w.session().photoList().size(), 2u);
    EXPECT_TRUE(exists(folder + "/_rejected/IMG_0001.CR2"));
    EXPECT_TRUE(exists(folder + "/_rejected/IMG_0003.JPG"));
    EXPECT_FALSE(exists(folder + "/IMG_0001.JPG"));
    EXPECT_EQ(w.cellCaption(1, 0), "0001_IMG_0002.JPG");
    EXPECT_EQ(w.categoryCounts().count(6), 0);
    EXPECT_TRUE(dialogs.messages.empty());

    QTest::keyClick(w.DrawGrid1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.session().photoList().size(), 4u);
    EXPECT_EQ(w.categoryCounts().count(6), 2);
    EXPECT_EQ(readBytes(folder + "/IMG_0001.CR2"), "raw 1");
    EXPECT_FALSE(exists(folder + "/_rejected"));
    // The photo that came back is the current one.
    EXPECT_EQ(w.currentPhotoIndex(), 3);
    saveClock().advance(1000);
    EXPECT_EQ(readBytes(folder + "/SELECT.TXT"), selectBefore);
}

} // namespace
} // namespace pelamira::test
