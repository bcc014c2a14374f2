/*
 * Checks the main window's fixed layout, its starting texts and ranges, the Tab order, and how it
 * reads and writes its settings and reports failures. Settings or folders are prepared on disk
 * first, then the window is started, because it takes its counts and folder from there as it
 * starts; closing it writes the settings back. Most checks go through the fixture's window and its
 * recorded dialog messages, while the failed start builds a window directly to catch the exception
 * itself.
 */
#include "app/bevel_panel.h"
#include "platform/app_error.h"
#include "platform/files.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <unistd.h>

#include <algorithm>
#include <map>

namespace pelamira::test {
namespace {

using MainWindowTest = WindowTest;

// Rectangles are relative to the parent: the panels and the grid are measured in the window, the
// other controls in the panel they stand on.
struct Placement {
    const char* name;
    QRect at800x600;
    QRect at1000x700;
};

TEST_F(MainWindowTest, ControlsStandWhereTheLayoutPutsThemAndRightAnchoredOnesFollowTheEdge)
{
    TForm1& w = start();
    const std::map<std::string, QWidget*> controls = {
        {"Panel1", w.Panel1},       {"Panel2", w.Panel2},       {"DrawGrid1", w.DrawGrid1},
        {"BitBtn1", w.BitBtn1},     {"SpinEdit1", w.SpinEdit1}, {"SpinEdit2", w.SpinEdit2},
        {"BitBtn2", w.BitBtn2},     {"BitBtn3", w.BitBtn3},     {"Label1", w.Label1},
        {"Edit1", w.Edit1},         {"CheckBox1", w.CheckBox1}, {"CheckBox2", w.CheckBox2},
        {"Edit2", w.Edit2},         {"Edit3", w.Edit3},         {"CheckBox3", w.CheckBox3},
        {"CheckBox4", w.CheckBox4}, {"Edit4", w.Edit4},         {"CheckBox5", w.CheckBox5},
        {"Edit5", w.Edit5},         {"CheckBox6", w.CheckBox6}, {"Edit6", w.Edit6},
        {"BitBtn4", w.BitBtn4},
    };
    const Placement table[] = {
        {"Panel1", {0, 0, 800, 50}, {0, 0, 1000, 50}},
        {"DrawGrid1", {0, 50, 800, 470}, {0, 50, 1000, 570}},
        {"Panel2", {0, 520, 800, 80}, {0, 620, 1000, 80}},
        {"BitBtn1", {352, 9, 92, 30}, {352, 9, 92, 30}},
        {"SpinEdit1", {112, 15, 50, 20}, {112, 15, 50, 20}},
        {"SpinEdit2", {280, 15, 50, 20}, {280, 15, 50, 20}},
        {"BitBtn2", {637, 9, 76, 30}, {837, 9, 76, 30}},
        {"BitBtn3", {718, 9, 76, 30}, {918, 9, 76, 30}},
        {"Label1", {544, 16, 80, 15}, {744, 16, 80, 15}},
        {"Edit1", {40, 13, 112, 20}, {40, 13, 112, 20}},
        {"CheckBox1", {19, 14, 18, 17}, {19, 14, 18, 17}},
        {"CheckBox2", {19, 42, 18, 17}, {19, 42, 18, 17}},
        {"Edit2", {40, 41, 112, 20}, {40, 41, 112, 20}},
        {"Edit3", {192, 13, 112, 20}, {192, 13, 112, 20}},
        {"CheckBox3", {172, 17, 18, 17}, {172, 17, 18, 17}},
        {"CheckBox4", {172, 44, 18, 17}, {172, 44, 18, 17}},
        {"Edit4", {192, 42, 112, 20}, {192, 42, 112, 20}},
        {"CheckBox5", {328, 17, 18, 17}, {328, 17, 18, 17}},
        {"Edit5", {348, 13, 112, 20}, {348, 13, 112, 20}},
        {"CheckBox6", {328, 45, 18, 17}, {328, 45, 18, 17}},
        {"Edit6", {348, 41, 112, 20}, {348, 41, 112, 20}},
        {"BitBtn4", {592, 13, 199, 54}, {792, 13, 199, 54}},
    };
    // The first column of the table holds for this size alone, so a different size ends the test
    // here instead of failing row after row.
    ASSERT_EQ(w.size(), QSize(800, 600));
    for (const auto& row : table)
        EXPECT_EQ(controls.at(row.name)->geometry(), row.at800x600) << row.name;
    // Grows the window by 200 x 100. Right-anchored controls move by the full 200, as BitBtn2 does
    // from 637 to 837, while the grid takes the extra height (470 to 570) and pushes Panel2 from
    // 520 to 620. No events are processed before the checks, so the new layout must be in place
    // when resize() returns.
    w.resize(1000, 700);
    for (const auto& row : table)
        EXPECT_EQ(controls.at(row.name)->geometry(), row.at1000x700) << row.name << " after resize";
    // The rectangles alone would not reveal a control on the wrong panel, since both panels count
    // from their own corner.
    EXPECT_EQ(w.BitBtn1->parentWidget(), w.Panel1);
    EXPECT_EQ(w.BitBtn4->parentWidget(), w.Panel2);
}

TEST_F(MainWindowTest, StartsWithTheLayoutTextsRangesAndLabelFont)
{
    // The folder does not exist, so no photos are loaded and the page label stays at 0 / 0.
    TForm1& w = startIn(temp.file("nowhere"));
    EXPECT_EQ(w.windowTitle(), "Pelamira");
    EXPECT_EQ(w.Label1->text(), QString::fromUtf8("頁次 0 / 0"));
    EXPECT_EQ(w.Label7->text(), QString::fromUtf8("橫軸照片數量"));
    EXPECT_EQ(w.Label8->text(), QString::fromUtf8("直軸照片數量"));
    EXPECT_EQ(w.BitBtn1->text(), QString::fromUtf8("開啟來源目錄"));
    EXPECT_EQ(w.BitBtn2->text(), QString::fromUtf8("上頁"));
    EXPECT_EQ(w.BitBtn3->text(), QString::fromUtf8("下頁"));
    EXPECT_EQ(w.BitBtn4->text(), QString::fromUtf8("複製 JPG 到新分類目錄中"));
    const auto edits = w.categoryEdits();
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(edits[static_cast<std::size_t>(n)]->text(), QString::fromUtf8("名稱可修改_0") + QString::number(n + 1));
    for (auto* box : w.categoryBoxes())
        EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(w.SpinEdit1->minimum(), 3);
    EXPECT_EQ(w.SpinEdit1->maximum(), 5);
    EXPECT_EQ(w.SpinEdit2->minimum(), 2);
    EXPECT_EQ(w.SpinEdit2->maximum(), 4);
    EXPECT_EQ(w.Label7->font().pixelSize(), 16);
    EXPECT_EQ(w.Label7->font().family(), QString::fromUtf8("微軟正黑體"));
    EXPECT_EQ(w.Label8->font().pixelSize(), 16);
    EXPECT_EQ(w.AppDir, appDir());
}

// Tab goes through the top bar, then the bottom bar in their designed order, then the grid, and
// round again; the filter button follows the folder button it stands beside.
TEST_F(MainWindowTest, TabGoesThroughTopBarThenBottomBarThenGrid)
{
    TForm1& w = start();
    // Starts with the control that follows the grid and ends with the same one again, which proves
    // that the order wraps round.
    const std::vector<QWidget*> expected = { w.BitBtn1, w.FilterButton, w.SpinEdit1, w.SpinEdit2, w.BitBtn2,
        w.BitBtn3, w.Edit1, w.CheckBox1, w.CheckBox2, w.Edit2, w.Edit3, w.CheckBox3, w.CheckBox4, w.Edit4,
        w.CheckBox5, w.Edit5, w.CheckBox6, w.Edit6, w.XmpBox, w.MoveButton, w.BitBtn4, w.DrawGrid1, w.BitBtn1 };
    // Tab as the user presses it, from the grid on.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.DrawGrid1->setFocus();
    std::vector<QWidget*> order;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The loop below climbs from the focused widget to the grid or to a direct child of a
        // panel or the window, the level at which the expected list names controls. A lost focus
        // is recorded as null and fails the comparison.
        QWidget* focus = QApplication::focusWidget();
        // A spin box takes the focus through its text field.
        while (focus && focus->parentWidget() && focus->parentWidget() != w.Panel1 && focus->parentWidget() != w.Panel2
            && focus != w.DrawGrid1 && focus->parentWidget() != &w)
            focus = focus->parentWidget();
        order.push_back(focus);
    }
    EXPECT_EQ(order, expected);
}

struct CountCase {
    const char* columns;
    const char* rows;
    int wantColumns;
    int wantRows;
};

TEST_F(MainWindowTest, CountsFromTheSettingsFileAreClampedIntoTheSpinEditRanges)
{
    // Numbers outside the range go to the nearer end: 9 columns become 5, 0 rows become 2. Text
    // that is no number gives the minimum, spaces around a digit are ignored, and "$4" reads as 4.
    // 99999999999 does not fit a 32-bit int and ends at the minimum 2, not at the maximum 4.
    const CountCase cases[] = {
        {"9", "0", 5, 2}, {"abc", " 3 ", 3, 3}, {"$4", "4", 4, 4}, {"-7", "99999999999", 3, 2}, {"4", "3", 4, 3},
    };
    for (const auto& c : cases) {
        writeSettings({"[PARAMETER]", std::string("SpinEdit1_Value=") + c.columns,
                       std::string("SpinEdit2_Value=") + c.rows});
        TForm1& w = start();
        EXPECT_EQ(w.SpinEdit1->value(), c.wantColumns) << c.columns;
        EXPECT_EQ(w.SpinEdit2->value(), c.wantRows) << c.rows;
        EXPECT_EQ(w.DrawGrid1->colCount(), c.wantColumns);
        EXPECT_EQ(w.DrawGrid1->rowCount(), c.wantRows);
        // The counts are read at the start, so each case needs a new window, and the old one has
        // to be closed before the next settings are written.
        closeWindow();
    }
}

TEST_F(MainWindowTest, FirstRunClosedAtOnceLeavesTheFourLineSettingsFile)
{
    TForm1& w = start();
    EXPECT_EQ(w.session().sourceDir(), appDir());
    EXPECT_EQ(w.SpinEdit1->value(), 3);
    EXPECT_EQ(w.SpinEdit2->value(), 2);
    // Starting alone writes no settings; the file appears when the window closes.
    EXPECT_FALSE(isFile(settingsPath()));
    closeWindow();
    // Compared byte by byte, so the CRLF line ends and the order of the keys are part of the
    // format.
    EXPECT_EQ(readBytes(settingsPath()), "[PARAMETER]\r\nLastOpenPath=" + appDir()
                                             + "\r\nSpinEdit1_Value=3\r\nSpinEdit2_Value=2\r\n");
    // The program's folder was opened as a photo folder and so gets its selection file.
    EXPECT_EQ(dialogs.messages, std::vector<std::string>());
}

TEST_F(MainWindowTest, AnExceptionEscapingAHandlerShowsOneMessageAndTheWindowGoesOn)
{
    const std::string broken = makePhotoFolder("broken", 3);
    // A selection file that exists but cannot be read, even by root.
    ASSERT_EQ(::symlink("/proc/self/mem", (broken + "/SELECT.TXT").c_str()), 0);
    const std::string good = makePhotoFolder("good", 8);
    start();
    chooseFolder(broken);
    // Stops here when the count is wrong, because the next line reads the first message.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "Unable to open file \"" + broken + "/SELECT.TXT\"");
    // Still usable: another folder opens normally.
    chooseFolder(good);
    // The count is still one: opening the good folder added no message of its own.
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(form().windowTitle().toStdString(), "Pelamira - " + good + " (8 張照片)");
}

TEST_F(MainWindowTest, AnUnreadableSettingsFileStopsTheStart)
{
    makeDir(settingsPath()); // a folder where the file should be
    try {
        // Built directly so that an exception thrown by the constructor arrives in this try block.
        // Another type of exception would not match the handler and would fail the test.
        TForm1 window(dialogs, programPath());
        FAIL() << "the window started without its settings";
    } catch (const AppError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to open file \"" + settingsPath() + "\"");
    }
}

} // namespace
} // namespace pelamira::test
