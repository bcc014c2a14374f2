#include "app/bevel_panel.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <unistd.h>

#include <cstdio>

namespace pelamira::test {
namespace {

class LegibleLabelsTest : public WindowTest {
protected:
    // A folder of `count` photos (links to one small JPEG), the first ones ticked in categories 1
    // and 2 with a name longer than its box, at 3 x 2.
    TForm1& openMany(int count)
    {
        const std::string folder = temp.file("many");
        makeDir(folder);
        writeSolidJpeg(folder + "/IMG_00000.JPG", 16, 16, { 90, 140, 200 });
        for (int i = 1; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/IMG_%05d.JPG", i);
            EXPECT_EQ(::link((folder + "/IMG_00000.JPG").c_str(), (folder + name).c_str()), 0);
        }
        std::vector<std::string> lines;
        for (int i = 0; i < 202; ++i) {
            char line[32];
            std::snprintf(line, sizeof line, "%04d=%s", i, i < 120 ? "1000000000" : "0100000000");
            lines.emplace_back(line);
        }
        writeSelection(folder, lines);
        std::string bytes = readBytes(folder + "/SELECT.TXT");
        bytes.replace(bytes.find("SELECT_01_NAME=c1"), 17, "SELECT_01_NAME=Family portraits");
        writeBytes(folder + "/SELECT.TXT", bytes);
        return startIn(folder, 3, 2);
    }
    static int textWidth(const QWidget& widget, const QString& text)
    {
        return QFontMetrics(widget.font()).horizontalAdvance(text);
    }
};

// With 20,000 photos and a filter of three parts, every label of the bars shows its whole count, at
// the least width of the window and at 1280 px.
TEST_F(LegibleLabelsTest, EveryLabelOfTheBarsShowsItsWholeCount)
{
    TForm1& w = openMany(20000);
    PhotoFilter filter;
    filter.unticked = true;
    filter.categories = 0b11;
    w.setFilter(filter);
    QTest::keyClick(w.DrawGrid1, Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(w.Label1->text().toStdString(), "頁次 3334 / 3334");

    for (const int width : { w.layoutMinimumSize().width(), 1280 }) {
        SCOPED_TRACE(width);
        w.resize(width, 720);
        QApplication::processEvents();
        ASSERT_EQ(w.width(), width);
        // The page label: its whole text inside its box and the bar, clear of the buttons.
        EXPECT_LE(textWidth(*w.Label1, w.Label1->text()), w.Label1->contentsRect().width());
        EXPECT_GE(w.Label1->x(), 0);
        EXPECT_LT(w.Label1->geometry().right(), w.BitBtn2->x());
        // The filter: its whole text (the parts and the count) clear of the menu's arrow, taking no
        // more room than that needs, clear of the folder button and the page label.
        const QString filterText = w.FilterButton->text();
        EXPECT_EQ(filterText.toStdString(), "未分類+1+2 (20000)");
        EXPECT_LE(textWidth(*w.FilterButton, filterText),
            w.FilterButton->width() - 10 - w.FilterButton->style()->pixelMetric(QStyle::PM_MenuButtonIndicator));
        EXPECT_LT(w.FilterButton->width(), 260);
        EXPECT_FALSE(w.FilterButton->geometry().intersects(w.Label1->geometry()));
        EXPECT_FALSE(w.FilterButton->geometry().intersects(w.BitBtn1->geometry()));
        EXPECT_LE(w.FilterButton->geometry().right(), w.Panel1->width());
        // Each count badge holds its number, and its name's text stops short of it.
        for (int n = 1; n <= 6; ++n) {
            QLabel* badge = w.countLabel(n);
            QLineEdit* edit = w.categoryEdits()[static_cast<std::size_t>(n - 1)];
            ASSERT_TRUE(badge->isVisible()) << n;
            EXPECT_LE(badge->sizeHint().width(), badge->width()) << n;
            // Where the box's text is cut off: inside its frame, short of its margin.
            const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
            const int textEnd = edit->width() - frame - edit->textMargins().right();
            EXPECT_LE(textEnd + 3, badge->x()) << n;
        }
        EXPECT_EQ(w.countLabel(1)->text().toStdString(), "120");
        EXPECT_EQ(w.countLabel(2)->text().toStdString(), "82");
    }
}

// The chips of the large view and of the compare view show their digit and the end of the default
// names; the tip over a chip names its category whole.
TEST_F(LegibleLabelsTest, TheViewsChipsNameTheirCategoryWholeInTheirTip)
{
    const std::string folder = makePhotoFolder("photos", 4, 16, 16);
    TForm1& w = startIn(folder, 3, 2);
    w.resize(800, 600);
    clickCell(0, 0);
    const auto tipAt = [](QWidget* view, QPoint at) {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, at, view->mapToGlobal(at));
        QApplication::sendEvent(view, &help);
        return QToolTip::text().toStdString();
    };
    QTest::keyClick(w.DrawGrid1, Qt::Key_Return);
    ASSERT_TRUE(w.photoViewOpen());
    QWidget* view = w.photoView();
    // The chips stand in a strip along the view's bottom, six across.
    const int y = view->height() - 15;
    EXPECT_EQ(tipAt(view, QPoint(view->width() * 5 / 12, y)), "3  分類名稱可修改_03");
    EXPECT_EQ(tipAt(view, QPoint(view->width() * 11 / 12, y)), "6  分類名稱可修改_06");
    QTest::keyClick(view, Qt::Key_Escape);

    QTest::keyClick(w.DrawGrid1, Qt::Key_C);
    ASSERT_TRUE(w.compareViewOpen());
    QWidget* compare = w.compareView();
    const int pane = compare->width() / 2;
    EXPECT_EQ(tipAt(compare, QPoint(pane * 3 / 12 + 2, compare->height() - 14)), "2  分類名稱可修改_02");
    QToolTip::hideText();
}

} // namespace
} // namespace pelamira::test
