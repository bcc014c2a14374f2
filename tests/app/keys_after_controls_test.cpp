/*
 * Checks that the keyboard and the mouse wheel still drive the photo grid after other controls
 * have been used, and that the hints for those keys can be seen. The fixture opens a folder of
 * small photos at 3 columns by 2 rows, so a page holds six, and keeps the path for tests that
 * choose the folder again. Input goes in as synthesized Qt events, and results are read back from
 * the window's controls and its session. Steps within a test share one window, so their order
 * matters.
 */
#include "app/bevel_panel.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <functional>

namespace pelamira::test {
namespace {

class KeysAfterControlsTest : public WindowTest {
protected:
    // Waits until the window is active, because the focus checks and QApplication::focusWidget()
    // depend on an active window.
    TForm1& open(int photos)
    {
        folder = makePhotoFolder("photos", photos, 16, 16);
        TForm1& w = startIn(folder, 3, 2);
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }
    void wheel(int delta)
    {
        // The event carries only an angle delta; Qt counts 120 for one notch of a common wheel,
        // and negative values turn towards the user.
        QWidget* grid = form().DrawGrid1;
        const QPointF at = grid->rect().center();
        QWheelEvent event(at, grid->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid, &event);
    }
    std::string folder;
};

TEST_F(KeysAfterControlsTest, AfterEachControlOfTheBarsADigitTicksTheCurrentPhoto)
{
    struct Case {
        const char* control;
        std::function<void(TForm1&)> use;
    };
    const Case cases[] = {
        { "next page", [this](TForm1& w) { clickButton(w.BitBtn3); } },
        { "previous page", [this](TForm1& w) { clickButton(w.BitBtn2); } },
        { "column count",
            [](TForm1& w) {
                w.SpinEdit1->setFocus();
                QTest::keyClick(w.SpinEdit1, Qt::Key_Up);
            } },
        { "row count",
            [](TForm1& w) {
                w.SpinEdit2->setFocus();
                QTest::keyClick(w.SpinEdit2, Qt::Key_Up);
            } },
        { "folder chosen", [this](TForm1&) { chooseFolder(folder); } },
        { "folder dialog cancelled", [this](TForm1&) { chooseFolder(std::nullopt); } },
    };
    TForm1& w = open(13);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        c.use(w);
        EXPECT_TRUE(w.DrawGrid1->hasFocus());
        // Read after the control was used, since paging or a new folder can change which photo the
        // box describes. An earlier case may have left the tick on, so the test asks for a change,
        // not for a set box.
        const bool before = w.CheckBox1->isChecked();
        const int columns = w.SpinEdit1->value();
        const int rows = w.SpinEdit2->value();
        const QString name = w.Edit1->text();
        // Goes to whatever holds the focus: a spin box that had kept it would take the 1 as text,
        // and the value checks below would show it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_1);
        EXPECT_NE(w.CheckBox1->isChecked(), before);
        EXPECT_EQ(w.SpinEdit1->value(), columns);
        EXPECT_EQ(w.SpinEdit2->value(), rows);
        EXPECT_EQ(w.Edit1->text(), name);
    }
}

TEST_F(KeysAfterControlsTest, EachBoxShowsItsDigitBesideItWithoutMovingAControl)
{
    TForm1& w = open(3);
    const QRect boxes[] = { { 19, 14, 18, 17 }, { 19, 42, 18, 17 }, { 172, 17, 18, 17 }, { 172, 44, 18, 17 },
        { 328, 17, 18, 17 }, { 328, 45, 18, 17 } };
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        QCheckBox* box = w.categoryBoxes()[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(box->geometry(), boxes[n - 1]);
        auto* digit = w.Panel2->findChild<QLabel*>(QStringLiteral("CategoryDigit%1").arg(n));
        ASSERT_NE(digit, nullptr);
        EXPECT_EQ(digit->text(), QString::number(n));
        EXPECT_TRUE(digit->isVisible());
        EXPECT_LE(digit->geometry().right(), box->x());
        EXPECT_EQ(digit->geometry().center().y(), box->geometry().center().y());
        // Geometry is relative to the parent, so only the panel's direct children can be compared
        // with the digit.
        for (QWidget* other : w.Panel2->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != digit)
                EXPECT_FALSE(digit->geometry().intersects(other->geometry()))
                    << other->metaObject()->className() << " " << other->objectName().toStdString();
    }
}

TEST_F(KeysAfterControlsTest, TheWheelOverTheGridPagesAsTheButtonsDo)
{
    TForm1& w = open(13);
    struct Step {
        int delta;
        int pageStart;
    };
    // Down pages on, up pages back; half notches add up; nothing past the ends.
    const Step steps[] = { { -120, 6 }, { -120, 12 }, { -120, 12 }, { 120, 6 }, { 60, 6 }, { 60, 0 },
        { 240, 0 }, { -240, 12 } };
    // The first +60 leaves the page at 6 and the second completes the notch, giving 0. The last
    // step, -240, moves two pages at once, from 0 to 12, where the label number is 12 / 6 + 1 = 3.
    for (const Step& step : steps) {
        wheel(step.delta);
        EXPECT_EQ(w.PageStart, step.pageStart) << step.delta;
        EXPECT_EQ(w.Label1->text().toStdString(), "頁次 " + std::to_string(step.pageStart / 6 + 1) + " / 3");
    }
}

TEST_F(KeysAfterControlsTest, CtrlOOpensTheFolderDialogFromTheGridAndFromANameBox)
{
    TForm1& w = open(3);
    const std::string other = makePhotoFolder("other", 8, 16, 16);
    dialogs.folderChoices.push_back(other);
    QTest::keyClick(w.DrawGrid1, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(w.session().sourceDir(), other);
    EXPECT_EQ(w.session().photoList().size(), 8u);

    dialogs.folderChoices.push_back(folder);
    w.Edit3->setFocus();
    QTest::keyClick(w.Edit3, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(w.session().sourceDir(), folder);
    EXPECT_EQ(dialogs.initialFolders.size(), 2u);
    EXPECT_TRUE(w.DrawGrid1->hasFocus());
}

TEST_F(KeysAfterControlsTest, TheTipOverACellNamesItsWholeFileFirst)
{
    TForm1& w = open(4);
    // Arguments are column, then row: cell (1, 0) is photo 1, while (1, 1) is 1 * 3 + 1 = 4, one
    // past the last of four photos.
    const QString tip = w.cellToolTip(1, 0);
    EXPECT_TRUE(tip.startsWith(QStringLiteral("IMG_0001.JPG\n"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("Ctrl+O")));
    EXPECT_TRUE(tip.contains(QStringLiteral("1～6")));
    // A cell past the last photo has only the keys.
    EXPECT_EQ(w.cellToolTip(1, 1), w.DrawGrid1->toolTip());

    const QPoint at = w.DrawGrid1->cellRect(2, 0).center();
    QHelpEvent help(QEvent::ToolTip, at, w.DrawGrid1->mapToGlobal(at));
    QApplication::sendEvent(w.DrawGrid1, &help);
    EXPECT_TRUE(QToolTip::text().startsWith(QStringLiteral("IMG_0002.JPG\n")))
        << QToolTip::text().toStdString();
    // QToolTip is shared by the whole application, so a tip left showing could reach into a later
    // test.
    QToolTip::hideText();
}

} // namespace
} // namespace pelamira::test
