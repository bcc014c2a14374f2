#include "support/window_fixture.h"

#include "app/bevel_panel.h"
#include "photos/page.h"
#include "view/photo_panes.h"

#include <QCheckBox>
#include <QTest>

#include <string>
#include <vector>

namespace pelamira::test {
namespace {

const Rgb kRed { 255, 0, 0 };
const Rgb kGreen { 0, 255, 0 };
const Rgb kBlue { 0, 0, 255 };
const Rgb kWhite { 255, 255, 255 };

class CompareViewTest : public WindowTest {
protected:
    TForm1& open(const std::string& folder, int columns = 3, int rows = 2)
    {
        TForm1& w = startIn(folder, columns, rows);
        waitForThumbnails();
        w.DrawGrid1->setFocus();
        return w;
    }
    PhotoPanes& compare() { return *form().compareView(); }
    void compareKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(form().compareView(), static_cast<Qt::Key>(key), modifiers);
    }
    void sweep(int fromCol, int fromRow, int toCol, int toRow)
    {
        DrawGrid* grid = form().DrawGrid1;
        QTest::mousePress(grid, Qt::LeftButton, {}, grid->cellRect(fromCol, fromRow).center());
        QTest::mouseMove(grid, grid->cellRect(toCol, toRow).center());
        QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->cellRect(toCol, toRow).center());
    }
    // The panes' file names, as "0 1 2" for IMG_0000.JPG IMG_0001.JPG IMG_0002.JPG.
    std::string panes()
    {
        std::string text;
        for (int pane = 0; pane < compare().paneCount(); ++pane) {
            if (pane > 0)
                text += ' ';
            text += std::to_string(std::stoi(compare().fileName(pane).mid(4, 4).toStdString()));
        }
        return text;
    }
    std::string flags(int index) { return form().session().selectList().value(photoKey(index)); }
    void settle()
    {
        waitForThumbnails();
        QCoreApplication::processEvents();
    }
    static bool near(QRgb pixel, Rgb want, int tolerance = 40)
    {
        return std::abs(qRed(pixel) - want.r) <= tolerance && std::abs(qGreen(pixel) - want.g) <= tolerance
            && std::abs(qBlue(pixel) - want.b) <= tolerance;
    }
};

TEST_F(CompareViewTest, OpensOnTheSweptRangeOrTheCurrentPhotoAndTheNextAndGoesBackToTheActiveCell)
{
    // 13 photos at 3 x 2: pages start at 0, 6 and 12.
    open(makePhotoFolder("photos", 13));
    struct Case {
        const char* what;
        std::vector<int> cells; // one cell clicked, or two swept from and to (col, row, col, row)
        int pageStart;
        const char* panes;
        int active; // the current photo's pane
        int tabs; // Tab pressed before going back (negative: Shift+Tab)
        int photoBack; // current after going back
        QRect rangeBack; // the grid's range then
    };
    const Case cases[] = {
        // Swept from left to right: the last cell is current; back on it, the range is as it was.
        { "range of three", { 0, 0, 2, 0 }, 0, "0 1 2", 2, 0, 2, { 0, 0, 3, 1 } },
        // Back on the first corner, the range is kept with that corner current.
        { "range, first corner", { 0, 0, 2, 0 }, 0, "0 1 2", 2, 1, 0, { 0, 0, 3, 1 } },
        // The middle cell cannot be current in the range: the range goes.
        { "range, middle", { 0, 0, 2, 0 }, 0, "0 1 2", 2, -1, 1, { 1, 0, 1, 1 } },
        { "four of a block", { 0, 0, 1, 1 }, 0, "0 1 3 4", 3, 0, 4, { 0, 0, 2, 2 } },
        // More than four: the first four in reading order.
        { "six", { 0, 0, 2, 1 }, 0, "0 1 2 3", 0, 0, 0, { 0, 0, 3, 2 } },
        { "current and next", { 2, 1 }, 0, "5 6", 0, 1, 6, { 0, 0, 1, 1 } },
        { "the last photo and the one before", { 0, 0 }, 12, "11 12", 1, 0, 12, { 0, 0, 1, 1 } },
    };
    for (const Case& c : cases) {
        if (c.pageStart == 12)
            QTest::keyClick(form().DrawGrid1, Qt::Key_End, Qt::ControlModifier);
        else if (c.cells.size() == 2)
            clickCell(c.cells[0], c.cells[1]);
        else
            sweep(c.cells[0], c.cells[1], c.cells[2], c.cells[3]);
        pressKey(Qt::Key_C);
        ASSERT_TRUE(form().compareViewOpen()) << c.what;
        EXPECT_TRUE(compare().hasFocus()) << c.what;
        EXPECT_FALSE(form().DrawGrid1->isVisible()) << c.what;
        EXPECT_FALSE(form().Panel1->isVisible()) << c.what;
        EXPECT_TRUE(form().CheckBox1->isVisible()) << c.what;
        EXPECT_EQ(panes(), c.panes) << c.what;
        EXPECT_EQ(compare().activePane(), c.active) << c.what;
        for (int i = 0; i < std::abs(c.tabs); ++i)
            compareKey(
                c.tabs > 0 ? Qt::Key_Tab : Qt::Key_Backtab, c.tabs > 0 ? Qt::NoModifier : Qt::ShiftModifier);
        // The grid's current cell follows the active photo, so the boxes show its ticks.
        EXPECT_EQ(form().currentPhotoIndex(), c.photoBack) << c.what;
        compareKey(c.what[0] == 'r' ? Qt::Key_Escape : Qt::Key_C);
        EXPECT_FALSE(form().compareViewOpen()) << c.what;
        EXPECT_TRUE(form().DrawGrid1->hasFocus()) << c.what;
        EXPECT_EQ(form().currentPhotoIndex(), c.photoBack) << c.what;
        EXPECT_EQ(form().DrawGrid1->selection(), c.rangeBack) << c.what;
        if (c.pageStart == 12)
            QTest::keyClick(form().DrawGrid1, Qt::Key_Home, Qt::ControlModifier);
    }
    // Places are those of the folder; a folder of one photo has nothing to compare.
    clickCell(0, 0);
    pressKey(Qt::Key_C);
    EXPECT_EQ(compare().place(0).toStdString(), "1 / 13");
    EXPECT_EQ(compare().place(1).toStdString(), "2 / 13");
    compareKey(Qt::Key_Escape);
    closeWindow();
    open(makePhotoFolder("one", 1));
    pressKey(Qt::Key_C);
    EXPECT_FALSE(form().compareViewOpen());
}

TEST_F(CompareViewTest, DigitsTickTheActivePhotoAndStepsReplaceItsPhotoWithinTheFilter)
{
    const std::string folder = makePhotoFolder("photos", 13);
    writeSelection(folder, { "0004=0010000000", "0008=0010000000" });
    open(folder);
    sweep(0, 0, 2, 0);
    pressKey(Qt::Key_C);
    compareKey(Qt::Key_Tab); // pane 0, photo 0
    compareKey(Qt::Key_3);
    compareKey(Qt::Key_5, Qt::KeypadModifier);
    // The active photo alone, as the grid's digit ticks its current cell; the pane and the boxes show it.
    EXPECT_EQ(flags(0), "0010100000");
    EXPECT_EQ(flags(1), "");
    EXPECT_EQ(flags(2), "");
    EXPECT_TRUE(compare().ticks(0)[2]);
    EXPECT_FALSE(compare().ticks(2)[2]);
    EXPECT_TRUE(form().CheckBox3->isChecked());
    compareKey(Qt::Key_0);
    EXPECT_EQ(flags(0), "0000000000");
    // Taken back and made again from the compare view too.
    compareKey(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(flags(0), "0010100000");
    EXPECT_TRUE(compare().ticks(0)[4]);

    struct Step {
        int key;
        const char* panes;
        const char* place; // of the active pane
    };
    const Step steps[] = {
        { Qt::Key_Left, "0 1 2", "1 / 13" }, // the first photo stays
        { Qt::Key_Right, "1 1 2", "2 / 13" },
        { Qt::Key_Right, "2 1 2", "3 / 13" },
        { Qt::Key_Tab, "2 1 2", "2 / 13" },
        { Qt::Key_Right, "2 2 2", "3 / 13" },
        { Qt::Key_Left, "2 1 2", "2 / 13" },
    };
    for (const Step& step : steps) {
        compareKey(step.key);
        EXPECT_EQ(panes(), step.panes);
        EXPECT_EQ(compare().place(compare().activePane()).toStdString(), step.place);
    }
    compareKey(Qt::Key_Escape);
    EXPECT_EQ(form().currentPhotoIndex(), 1);

    // With the filter on category 3: photos 0, 4 and 8; the steps go through them alone.
    QTest::keyClick(form().DrawGrid1, Qt::Key_3, Qt::ControlModifier);
    ASSERT_EQ(form().session().shownCount(), 3u);
    clickCell(0, 0);
    pressKey(Qt::Key_C);
    EXPECT_EQ(panes(), "0 4");
    EXPECT_EQ(compare().place(1).toStdString(), "2 / 3");
    // The filter stays as it is while comparing.
    compareKey(Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(form().session().shownCount(), 3u);
    compareKey(Qt::Key_Right);
    EXPECT_EQ(panes(), "4 4");
    compareKey(Qt::Key_Tab);
    compareKey(Qt::Key_Right);
    compareKey(Qt::Key_Right);
    EXPECT_EQ(panes(), "4 8");
    EXPECT_EQ(compare().place(1).toStdString(), "3 / 3");
    compareKey(Qt::Key_C);
    EXPECT_EQ(form().currentPhotoIndex(), 8);
    EXPECT_TRUE(form().session().filter().active());
}

TEST_F(CompareViewTest, APhotoTickedOutOfTheFilterStaysComparedAndTheFilterStays)
{
    open(makePhotoFolder("photos", 13));
    // Only the photos without a tick; photo 0 gets one while compared.
    QTest::keyClick(form().DrawGrid1, Qt::Key_0, Qt::ControlModifier);
    clickCell(0, 0);
    pressKey(Qt::Key_C);
    compareKey(Qt::Key_2);
    EXPECT_EQ(flags(0), "0100000000");
    // Pane 1 steps onto the next page: the grid follows, and the filter drops photo 0 from its list.
    compareKey(Qt::Key_Tab);
    for (int i = 0; i < 5; ++i)
        compareKey(Qt::Key_Right);
    EXPECT_EQ(panes(), "0 6");
    EXPECT_EQ(form().session().shownCount(), 12u);
    // Back on photo 0 its digits still tick it (and not the grid's current photo); the filter stays.
    compareKey(Qt::Key_Tab);
    EXPECT_EQ(compare().place(0).toStdString(), "");
    compareKey(Qt::Key_3);
    EXPECT_EQ(flags(0), "0110000000");
    EXPECT_EQ(flags(6), "");
    EXPECT_TRUE(compare().ticks(0)[2]);
    compareKey(Qt::Key_Escape);
    EXPECT_TRUE(form().session().filter().active());
    EXPECT_EQ(form().currentPhotoIndex(), 6);
}

TEST_F(CompareViewTest, ReturnShowsTheActivePhotoLargeAndEscapeThereComesBack)
{
    open(makePhotoFolder("photos", 13));
    sweep(0, 0, 2, 0);
    pressKey(Qt::Key_C);
    compareKey(Qt::Key_Backtab, Qt::ShiftModifier); // pane 1
    compareKey(Qt::Key_Return);
    ASSERT_TRUE(form().photoViewOpen());
    EXPECT_FALSE(form().compareView()->isVisible());
    EXPECT_EQ(form().photoView()->fileName().toStdString(), "IMG_0001.JPG");
    // Steps in the large view look around; back in the compare view the panes are as they were.
    QTest::keyClick(form().photoView(), Qt::Key_Right);
    EXPECT_EQ(form().photoView()->fileName().toStdString(), "IMG_0002.JPG");
    QTest::keyClick(form().photoView(), Qt::Key_Escape);
    EXPECT_FALSE(form().photoViewOpen());
    ASSERT_TRUE(form().compareViewOpen());
    EXPECT_TRUE(compare().hasFocus());
    EXPECT_FALSE(form().DrawGrid1->isVisible());
    EXPECT_EQ(panes(), "0 1 2");
    EXPECT_EQ(compare().activePane(), 1);
    EXPECT_EQ(form().currentPhotoIndex(), 1);
    // A double click on a pane does what Return does.
    QTest::mouseDClick(form().compareView(), Qt::LeftButton, {}, compare().layout().paneRect(2).center());
    ASSERT_TRUE(form().photoViewOpen());
    EXPECT_EQ(form().photoView()->fileName().toStdString(), "IMG_0002.JPG");
    QTest::keyClick(form().photoView(), Qt::Key_Escape);
    compareKey(Qt::Key_Escape);
    EXPECT_TRUE(form().DrawGrid1->isVisible());
    EXPECT_EQ(form().currentPhotoIndex(), 2);
}

TEST_F(CompareViewTest, EachPaneGetsAPictureThatCoversItAndAt100PercentTheWholePhotoOnce)
{
    // Stored 1200 x 600 in four colours, tagged "turn a quarter clockwise"; and a plain landscape one.
    const std::string folder = temp.file("turned");
    makeDir(folder);
    const std::string stored = encodeJpeg(1200, 600, JpegKind::Baseline, [](int x, int y) {
        if (y < 300)
            return x < 600 ? kRed : kGreen;
        return x < 600 ? kBlue : kWhite;
    });
    writeBytes(folder + "/A_TURNED.JPG", withSegment(stored, exifSegment(6)));
    writeSolidJpeg(folder + "/B_WIDE.JPG", 1600, 1200, kGreen);
    writeSolidJpeg(folder + "/C_NEXT.JPG", 1600, 1200, kBlue);
    open(folder);
    pressKey(Qt::Key_C);
    ASSERT_TRUE(form().compareViewOpen());
    // Until their own pictures come, the thumbnails stand in, upright.
    EXPECT_TRUE(compare().showsStandIn(0));
    EXPECT_TRUE(compare().showsStandIn(1));
    // Upright 600 x 1200 in a picture area of 392 x 462.
    EXPECT_EQ(compare().layout().photoRect(0).size(), QSizeF(231, 462));
    settle();
    const auto& photos = form().session().photoList();
    for (int pane : { 0, 1 }) {
        EXPECT_TRUE(compare().showsPicture(pane) && !compare().showsStandIn(pane)) << pane;
        const ThumbEntry* entry = form().thumbLoader().findPreview(photos[static_cast<std::size_t>(pane)]);
        ASSERT_NE(entry, nullptr);
        EXPECT_LT(entry->eighths, 8) << pane;
        EXPECT_EQ(entry->stretched.size(), previewFit(entry->photoSize, compare().pictureArea(pane))) << pane;
    }
    // The active photo's neighbours are decoded ahead: here the next one is in the other pane;
    // made active, that one's next is decoded.
    EXPECT_EQ(form().thumbLoader().findPreview(photos[2]), nullptr);
    compareKey(Qt::Key_Tab);
    settle();
    EXPECT_NE(form().thumbLoader().findPreview(photos[2]), nullptr);
    // Upright in its pane: blue at the top left, red at the top right.
    const QRect turned = compare().layout().photoRect(0).toRect();
    QImage shown = compare().grab().toImage();
    EXPECT_TRUE(near(shown.pixel(turned.left() + 4, turned.top() + 4), kBlue));
    EXPECT_TRUE(near(shown.pixel(turned.right() - 4, turned.top() + 4), kRed));

    // Z: both at 100 %, each decoded whole once; Z again fits them, Z once more decodes nothing.
    const long before = form().thumbLoader().decodeCount();
    QTest::mouseClick(
        form().compareView(), Qt::MiddleButton, {}, compare().layout().photoRect(0).center().toPoint());
    EXPECT_TRUE(compare().actualSize());
    EXPECT_EQ(compare().layout().photoRect(0).size(), QSizeF(600, 1200));
    settle();
    for (int pane : { 0, 1 })
        EXPECT_EQ(form().thumbLoader().findPreview(photos[static_cast<std::size_t>(pane)])->eighths, 8)
            << pane;
    EXPECT_EQ(form().thumbLoader().decodeCount(), before + 2);
    // The middle of the turned photo, where white, blue, green and red meet, is at the pane's
    // middle; the other photo shows its own middle there too.
    const auto expectNear = [](QPointF point, QPointF want) {
        EXPECT_NEAR(point.x(), want.x(), 2);
        EXPECT_NEAR(point.y(), want.y(), 2);
    };
    expectNear(compare().layout().visibleRect(0).center(), QPointF(300, 600));
    expectNear(compare().layout().visibleRect(1).center(), QPointF(800, 600));
    compareKey(Qt::Key_Z);
    settle();
    EXPECT_FALSE(compare().actualSize());
    QTest::mouseClick(
        form().compareView(), Qt::MiddleButton, {}, compare().layout().photoRect(1).center().toPoint());
    settle();
    expectNear(compare().layout().visibleRect(0).center(), QPointF(300, 600));
    EXPECT_EQ(form().thumbLoader().decodeCount(), before + 2);

    // Dragging pans both, Shift+drag the one under the pointer alone.
    const QPoint middle = compare().layout().pictureRect(0).center();
    const QRectF seen0 = compare().layout().visibleRect(0);
    const QRectF seen1 = compare().layout().visibleRect(1);
    QTest::mousePress(form().compareView(), Qt::LeftButton, {}, middle);
    QTest::mouseMove(form().compareView(), middle + QPoint(0, 50));
    QTest::mouseRelease(form().compareView(), Qt::LeftButton, {}, middle + QPoint(0, 50));
    EXPECT_EQ(compare().layout().visibleRect(0), seen0.translated(0, -50));
    EXPECT_EQ(compare().layout().visibleRect(1), seen1.translated(0, -50));
    QTest::mousePress(form().compareView(), Qt::LeftButton, Qt::ShiftModifier, middle);
    QTest::mouseMove(form().compareView(), middle + QPoint(0, 100));
    QTest::mouseRelease(form().compareView(), Qt::LeftButton, Qt::ShiftModifier, middle + QPoint(0, 100));
    EXPECT_EQ(compare().layout().visibleRect(0), seen0.translated(0, -150));
    EXPECT_EQ(compare().layout().visibleRect(1), seen1.translated(0, -50));

    // A larger window: the panes follow, and pictures to cover them are asked for.
    compareKey(Qt::Key_Z);
    form().resize(1000, 900);
    settle();
    const ThumbEntry* entry = form().thumbLoader().findPreview(photos[1]);
    EXPECT_EQ(entry->stretched.size(), previewFit(entry->photoSize, compare().pictureArea(1)));
    EXPECT_EQ(compare().width(), 1000);
}

} // namespace
} // namespace pelamira::test
