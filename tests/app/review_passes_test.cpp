#include "support/jpeg_fixtures.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolButton>

namespace pelamira::test {
namespace {

// The grid filtered by category and every change taken back, as the user does it: by keys on the
// grid, by the filter's menu in the top bar.
class ReviewPassesTest : public WindowTest {
protected:
    TForm1& open(int photos, const std::vector<std::string>& lines = {}, int columns = 3, int rows = 2)
    {
        folder = makePhotoFolder("photos", photos, 16, 16);
        if (!lines.empty())
            writeSelection(folder, lines);
        TForm1& w = startIn(folder, columns, rows);
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        w.DrawGrid1->setFocus();
        return w;
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(form().DrawGrid1, static_cast<Qt::Key>(k), modifiers);
    }
    std::string flags(int index) { return form().session().selectList().value(photoKey(index)); }
    // The photo index of every cell of the page shown with a photo, in reading order.
    std::vector<long long> page()
    {
        std::vector<long long> photos;
        for (int row = 0; row < form().DrawGrid1->rowCount(); ++row)
            for (int col = 0; col < form().DrawGrid1->colCount(); ++col)
                if (form().session().isPhoto(form().cellPhoto(col, row)))
                    photos.push_back(form().cellPhoto(col, row));
        return photos;
    }
    std::string label() { return form().Label1->text().toStdString(); }
    // What the filter's control says (its text in full; a narrow window shortens what it shows).
    std::string filterText() { return form().FilterButton->accessibleName().toStdString(); }
    void chooseInMenu(int part)
    {
        for (QAction* action : form().FilterButton->menu()->actions())
            if (!action->isSeparator() && action->data().toInt() == part)
                action->trigger();
    }

    std::string folder;
};

// Photos 0 ... 13: 1, 4, 7, 10 and 13 in category 2; 4 and 5 in category 5; the rest unticked.
const std::vector<std::string> kSorted = { "0001=0100000000", "0004=0100100000", "0005=0000100000",
    "0007=0100000000", "0010=0100000000", "0013=0100000000" };

TEST_F(ReviewPassesTest, CtrlDigitsFilterTheGridAndPagingWorksOnThePhotosShown)
{
    TForm1& w = open(14, kSorted);
    const std::string before = readBytes(folder + "/SELECT.TXT");
    EXPECT_EQ(label(), "頁次 1 / 3");
    EXPECT_EQ(filterText(), "全部 (14)");

    key(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(page(), (std::vector<long long> { 1, 4, 7, 10, 13 }));
    EXPECT_EQ(label(), "頁次 1 / 1");
    EXPECT_EQ(filterText(), "c2 (5)");
    EXPECT_EQ(w.cellCaption(0, 0), "0001_IMG_0001.JPG");
    EXPECT_EQ(w.cellCaption(2, 1), ""); // past the photos shown
    EXPECT_EQ(ticks(), "010000");

    // Several categories together: the photos of any of them.
    key(Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(page(), (std::vector<long long> { 1, 4, 5, 7, 10, 13 }));
    EXPECT_EQ(filterText(), "2+5 (6)");
    // Again takes the part away; with nothing left every photo shows.
    key(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(page(), (std::vector<long long> { 4, 5 }));
    key(Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(label(), "頁次 1 / 3");
    EXPECT_EQ(page().size(), 6u);

    // The unticked, paged with the buttons and walked with the keys.
    key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(page(), (std::vector<long long> { 0, 2, 3, 6, 8, 9 }));
    EXPECT_EQ(label(), "頁次 1 / 2");
    clickButton(w.BitBtn3);
    EXPECT_EQ(page(), (std::vector<long long> { 11, 12 }));
    EXPECT_EQ(label(), "頁次 2 / 2");
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(w.PageStart, 0);
    EXPECT_EQ(w.currentPhotoIndex(), 0);
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(w.currentPhotoIndex(), 12);

    // Looking changed nothing on disk.
    saveClock().advance(5000);
    EXPECT_EQ(readBytes(folder + "/SELECT.TXT"), before);
}

TEST_F(ReviewPassesTest, APhotoUntickedUnderTheFilterStaysUntilThePageChanges)
{
    TForm1& w = open(20, { "0001=01", "0004=01001", "0007=01", "0010=01", "0013=01", "0016=01", "0019=01" });
    key(Qt::Key_2, Qt::ControlModifier);
    ASSERT_EQ(page(), (std::vector<long long> { 1, 4, 7, 10, 13, 16 }));
    key(Qt::Key_Right); // photo 4
    key(Qt::Key_2);
    EXPECT_EQ(flags(4), "0000100000"); // a short value is padded first
    EXPECT_EQ(page(), (std::vector<long long> { 1, 4, 7, 10, 13, 16 }));
    EXPECT_EQ(filterText(), "c2 (6)");
    EXPECT_EQ(w.currentPhotoIndex(), 4);
    // The next page is the one that holds photo 19 now that photo 4 has gone: nothing skipped.
    clickButton(w.BitBtn3);
    EXPECT_EQ(page(), (std::vector<long long> { 1, 7, 10, 13, 16, 19 }));
    EXPECT_EQ(label(), "頁次 1 / 1");
}

TEST_F(ReviewPassesTest, TheMenuInTheTopBarSetsTheFilterAndShowsItsCount)
{
    TForm1& w = open(14, kSorted);
    chooseInMenu(5);
    EXPECT_EQ(page(), (std::vector<long long> { 4, 5 }));
    EXPECT_EQ(filterText(), "c5 (2)");
    chooseInMenu(0);
    EXPECT_EQ(filterText(), "未分類+5 (10)");
    chooseInMenu(-1); // 全部
    EXPECT_FALSE(w.session().filter().active());
    EXPECT_EQ(filterText(), "全部 (14)");
    // The control sits in the top bar's free space, clear of the folder button and page label.
    const QRect button = w.FilterButton->geometry();
    EXPECT_GT(button.left(), w.BitBtn1->geometry().right());
    EXPECT_LT(button.right(), w.Label1->geometry().left());
    EXPECT_TRUE(w.FilterButton->isVisible());

    // A name longer than the button gives way; the count stays whole and the text fits.
    w.Edit5->setText(QString::fromUtf8("一個很長很長的分類名稱，放不進按鈕裡"));
    chooseInMenu(5);
    const QString shown = w.FilterButton->text();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" (2)"))) << shown.toStdString();
    // Clear of the menu's arrow.
    EXPECT_LE(QFontMetrics(w.FilterButton->font()).horizontalAdvance(shown),
        w.FilterButton->width() - 10 - w.FilterButton->style()->pixelMetric(QStyle::PM_MenuButtonIndicator));
    EXPECT_EQ(filterText(), "一個很長很長的分類名稱，放不進按鈕裡 (2)");
}

TEST_F(ReviewPassesTest, UndoTakesBackARangeAndA0AndShowsThePhotoAgainLiftingTheFilter)
{
    TForm1& w = open(14, kSorted);
    const std::string before = readBytes(folder + "/SELECT.TXT");
    // A 0 on photo 4, then Ctrl+2 hides it; Ctrl+Z brings its ticks and the photo back.
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    key(Qt::Key_Down); // photo 5
    key(Qt::Key_Left); // photo 4
    ASSERT_EQ(w.currentPhotoIndex(), 4);
    key(Qt::Key_0);
    EXPECT_EQ(flags(4), "0000000000");
    EXPECT_EQ(w.categoryCounts().count(2), 4);
    key(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(page(), (std::vector<long long> { 1, 7, 10, 13 }));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(flags(4), "0100100000");
    EXPECT_EQ(w.currentPhotoIndex(), 4);
    EXPECT_EQ(w.categoryCounts().count(2), 5);
    EXPECT_EQ(ticks(), "010010");
    EXPECT_TRUE(w.session().filter().active()); // it matches again: the filter stays
    EXPECT_EQ(page(), (std::vector<long long> { 1, 4, 7, 10, 13 }));

    // A range ticked by 3 on the next page, then the filter on 2 hides them; undo lifts it.
    key(Qt::Key_2, Qt::ControlModifier);
    clickButton(w.BitBtn3);
    DrawGrid* grid = w.DrawGrid1;
    QTest::mousePress(grid, Qt::LeftButton, {}, grid->cellRect(0, 0).center());
    QTest::mouseMove(grid, grid->cellRect(2, 1).center());
    QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->cellRect(2, 1).center());
    key(Qt::Key_3);
    for (int photo = 6; photo <= 11; ++photo)
        EXPECT_EQ(flags(photo).substr(0, 3), photo == 7 || photo == 10 ? "011" : "001") << photo;
    EXPECT_EQ(w.categoryCounts().count(3), 6);
    key(Qt::Key_5, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.categoryCounts().count(3), 0);
    EXPECT_FALSE(w.session().filter().active());
    EXPECT_EQ(w.currentPhotoIndex(), 11); // the range's current cell
    EXPECT_EQ(label(), "頁次 2 / 3");

    // Redo, then undo everything: the file is as it was, byte for byte, but for the zeros that a
    // photo without an entry keeps.
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.categoryCounts().count(3), 6);
    key(Qt::Key_Y, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    for (int photo = 0; photo < 14; ++photo)
        EXPECT_EQ(w.session().ticks(photo), photo % 3 == 1 ? (photo == 4 ? 0x12 : 0x02) : photo == 5 ? 0x10 : 0)
            << photo;
    saveClock().advance(5000);
    EXPECT_NE(readBytes(folder + "/SELECT.TXT").find("0004=0100100000\r\n"), std::string::npos);
    (void)before;
}

TEST_F(ReviewPassesTest, ANameIsTakenBackAsOneStepAndTheNameBoxKeepsItsOwnUndo)
{
    TForm1& w = open(4);
    w.Edit2->setFocus();
    w.Edit2->selectAll();
    QTest::keyClicks(w.Edit2, QStringLiteral("cats"));
    EXPECT_EQ(w.Edit2->text(), QStringLiteral("cats"));
    // Inside the box, Ctrl+Z is the box's own.
    QTest::keyClick(w.Edit2, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(w.Edit2->text(), QStringLiteral("cats"));
    QTest::keyClick(w.Edit2, Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(w.Edit2, Qt::Key_Return);
    ASSERT_EQ(w.Edit2->text(), QStringLiteral("cats"));
    w.DrawGrid1->setFocus();
    key(Qt::Key_1);
    key(Qt::Key_Z, Qt::ControlModifier); // the tick
    EXPECT_EQ(flags(0), "0000000000");
    key(Qt::Key_Z, Qt::ControlModifier); // the name, all four letters at once
    EXPECT_EQ(w.Edit2->text(), QString::fromUtf8("分類名稱可修改_02"));
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(w.Edit2->text(), QStringLiteral("cats"));
    saveClock().advance(5000);
    EXPECT_NE(readBytes(folder + "/SELECT.TXT").find("SELECT_02_NAME=cats\r\n"), std::string::npos);
}

TEST_F(ReviewPassesTest, TheViewStepsThroughTheFilteredPhotosAndAnotherFolderStartsUnfiltered)
{
    TForm1& w = open(14, kSorted);
    key(Qt::Key_2, Qt::ControlModifier);
    key(Qt::Key_Return);
    ASSERT_TRUE(w.photoViewOpen());
    EXPECT_EQ(w.photoView()->place().toStdString(), "1 / 5");
    QTest::keyClick(w.photoView(), Qt::Key_Right);
    EXPECT_EQ(w.currentPhotoIndex(), 4);
    EXPECT_EQ(w.photoView()->place().toStdString(), "2 / 5");
    QTest::keyClick(w.photoView(), Qt::Key_End);
    EXPECT_EQ(w.currentPhotoIndex(), 13);
    QTest::keyClick(w.photoView(), Qt::Key_Escape);

    chooseFolder(makePhotoFolder("other", 3, 16, 16));
    EXPECT_FALSE(w.session().filter().active());
    EXPECT_EQ(label(), "頁次 1 / 1");
    EXPECT_FALSE(w.session().canUndo());
}

} // namespace
} // namespace pelamira::test

namespace pelamira::test {
namespace {

class SeenAtAGlanceTest : public WindowTest { };

TEST_F(SeenAtAGlanceTest, DefaultNamesShowTheirEndBesideTheBadgeAndTheCurrentCellShowsOnABlackPhoto)
{
    const std::string folder = temp.file("dark");
    makeDir(folder);
    writeSolidJpeg(folder + "/A.JPG", 64, 48, Rgb { 2, 2, 2 });
    writeSolidJpeg(folder + "/B.JPG", 64, 48, Rgb { 2, 2, 2 });
    TForm1& w = startIn(folder);
    waitForThumbnails();
    const auto edits = w.categoryEdits();
    for (int n = 1; n <= 6; ++n) {
        QLineEdit* edit = edits[static_cast<std::size_t>(n - 1)];
        QLabel* badge = w.countLabel(n);
        ASSERT_TRUE(badge->isVisible());
        const int textRight = edit->contentsRect().left() + 2 + QFontMetrics(edit->font()).horizontalAdvance(edit->text());
        EXPECT_LE(textRight, badge->geometry().left()) << n;
    }
    // The current cell over a black photo: its frame is seen.
    const QImage grid = w.DrawGrid1->grab().toImage();
    const QRect cell = w.DrawGrid1->cellRect(0, 0);
    const QColor rim = grid.pixelColor(cell.center().x(), cell.top() + 6);
    EXPECT_GT(rim.lightness(), 150);
    const QColor other = grid.pixelColor(w.DrawGrid1->cellRect(1, 0).center().x(), cell.top() + 6);
    EXPECT_LT(other.lightness(), 40);
}

} // namespace
} // namespace pelamira::test
