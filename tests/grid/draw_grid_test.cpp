/*
 * Drives a DrawGrid widget with simulated mouse and key events and checks its cell geometry,
 * painted pixels, current cell, selection and callbacks. The fixture's draw-cell handler notes the
 * painter's state as the grid hands it over, then runs the drawing that the test has put in, if
 * there is one. A test sizes the widget through show(), which also empties the record, and then
 * acts on it. Painting by grab() or repaint() happens at once, while updates that the grid only
 * schedules need settle() before the record is read. With the border's one pixel on each side, the
 * default 5 x 4 cells of 150 x 120 fill a widget of 752 x 482 exactly.
 */
#include "grid/draw_grid.h"

#include "platform/app_error.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QTest>

#include <functional>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

// Readable failure messages for the Qt values these tests compare.
void PrintTo(const QRect& r, std::ostream* out)
{
    *out << "QRect(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}

// Stands in the global namespace beside QColor, because GoogleTest finds PrintTo by
// argument-dependent lookup and would miss it inside pelamira. The alpha is printed too, so two
// colours that differ only in it do not look alike in a failure message.
void PrintTo(const QColor& c, std::ostream* out)
{
    *out << c.name(QColor::HexArgb).toStdString();
}

namespace pelamira {
namespace {

using Cell = std::pair<int, int>;

// What the grid handed to the draw-cell handler for one cell.
struct DrawCall {
    int col;
    int row;
    // The cell's whole rectangle as the handler got it, also when the cell is cut off; the part
    // that can be painted is in clip.
    QRect rect;
    QRect clip;
    bool clipping;
    QPainter::CompositionMode mode;
    QPen pen;
    QBrush brush;
    QFont font;
    // True when the painter came with any transform, such as a translation left over from the cell
    // before.
    bool transformed;
};

// Each test gets a fresh grid, an empty record and a click count of zero, since GoogleTest builds
// a new fixture object for each one.
class DrawGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The base colour is fixed to white so that the pixel tests do not depend on the desktop's
        // theme. The other palette colours stay the theme's, and tests that need two of them to
        // differ assert it first.
        QPalette colours = grid.palette();
        colours.setColor(QPalette::Base, Qt::white);
        grid.setPalette(colours);
        grid.setOnDrawCell([this](DrawGrid& sender, int col, int row, const QRect& rect, QPainter& canvas) {
            EXPECT_EQ(&sender, &grid);
            // Recorded before the test's own drawing runs, so that a handler which changes the
            // pen, the mode or the clipping, or throws, cannot alter or lose the entry of its own
            // cell.
            calls.push_back({ col, row, rect, canvas.clipBoundingRect().toAlignedRect(), canvas.hasClipping(),
                canvas.compositionMode(), canvas.pen(), canvas.brush(), canvas.font(),
                canvas.transform().isIdentity() == false });
            if (draw)
                draw(col, row, rect, canvas);
        });
        grid.setOnClick([this] { ++clicks; });
    }

    // Shows the grid at the given outer size and waits until its first paints are over, then
    // forgets them, so that a test counts only what it causes itself. Drawing that must appear in
    // those first paints has to be set before this call. The ASSERT needs a void function and,
    // when it fails, returns from this one only.
    void show(int width, int height)
    {
        grid.resize(width, height);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        settle();
        calls.clear();
    }

    // Lets every update that is asked for reach the screen.
    void settle() { QTest::qWait(30); }

    // A set drops the order and any repeated paint of a cell, so a test that cares how often a
    // cell was painted must look at the size of calls as well.
    std::set<Cell> paintedCells() const
    {
        std::set<Cell> cells;
        for (const DrawCall& call : calls)
            cells.insert({ call.col, call.row });
        return cells;
    }

    // In widget coordinates, rounded down by QRect: cell 1,0 spans x 151 to 300 and y 1 to 120, so
    // its centre is 225,60. That is well away from grid lines and frames.
    QPoint centreOf(int col, int row) const { return grid.cellRect(col, row).center(); }

    QColor pixel(const QImage& image, int x, int y) const { return image.pixelColor(x, y); }

    DrawGrid grid;
    std::vector<DrawCall> calls;
    // The test's own drawing, run after the call is recorded. Left empty, a cell shows just what
    // the grid itself paints.
    std::function<void(int, int, const QRect&, QPainter&)> draw;
    int clicks = 0;
};

// The later tests build on these numbers: show(752, 482) makes room for exactly these 20 cells
// only while the defaults hold. The selection is counted in cells, not pixels, so a single current
// cell is a 1 x 1 rectangle.
TEST_F(DrawGridTest, StartsWithTheLayoutDefaults)
{
    EXPECT_EQ(grid.colCount(), 5);
    EXPECT_EQ(grid.rowCount(), 4);
    EXPECT_EQ(grid.defaultColWidth(), 150);
    EXPECT_EQ(grid.defaultRowHeight(), 120);
    EXPECT_EQ(grid.col(), 0);
    EXPECT_EQ(grid.row(), 0);
    EXPECT_EQ(grid.selection(), QRect(0, 0, 1, 1));
    EXPECT_EQ(grid.focusPolicy(), Qt::StrongFocus);
}

TEST_F(DrawGridTest, CellRectangleLiesInsideTheBorder)
{
    struct Case {
        int width, height, col, row;
        QRect expected;
    };
    // The left edge is 1 + col * width and the top 1 + row * height, the 1 being the border. For
    // 160 x 117 and cell 4,3 that gives 1 + 640 = 641 and 1 + 351 = 352. The grid is never shown
    // here, so the rectangles must not depend on a paint or on the widget's size.
    const Case cases[] = {
        { 150, 120, 0, 0, QRect(1, 1, 150, 120) },
        { 150, 120, 4, 3, QRect(601, 361, 150, 120) },
        { 160, 156, 2, 1, QRect(321, 157, 160, 156) },
        { 160, 117, 4, 3, QRect(641, 352, 160, 117) },
        { 266, 235, 2, 1, QRect(533, 236, 266, 235) },
    };
    for (const Case& c : cases) {
        grid.setDefaultColWidth(c.width);
        grid.setDefaultRowHeight(c.height);
        EXPECT_EQ(grid.cellRect(c.col, c.row), c.expected)
            << c.width << "x" << c.height << " cell " << c.col << "," << c.row;
    }
}

// The widget's size is the grid's outer size: the border takes one pixel on each side, and the last
// column, one pixel wider than the client area allows, is cut off at the border.
TEST_F(DrawGridTest, BorderTakesOnePixelAndCutsOffTheLastColumn)
{
    grid.setColCount(5);
    grid.setRowCount(3);
    grid.setDefaultColWidth(160);
    grid.setDefaultRowHeight(156);
    // Fills far beyond the cell on purpose: only the grid's clipping can then keep the red off the
    // border.
    draw = [](int, int, const QRect&, QPainter& canvas) {
        canvas.fillRect(QRect(-5000, -5000, 10000, 10000), Qt::red);
    };
    // The client area is 798 x 468. Three rows of 156 fill its height exactly, while five columns
    // of 160 reach x 800, so the last column's own grid line falls outside and red runs up to x
    // 798.
    show(800, 470);
    const QImage image = grid.grab().toImage();
    ASSERT_EQ(image.size(), QSize(800, 470));

    const QColor red(Qt::red);
    for (int y : { 1, 100, 467 })
        EXPECT_EQ(pixel(image, 798, y), red) << "y " << y;
    for (int x : { 1, 400, 798 })
        EXPECT_EQ(pixel(image, x, 1), red) << "x " << x;
    for (int y : { 0, 100, 469 }) {
        EXPECT_NE(pixel(image, 0, y), red) << "y " << y;
        EXPECT_NE(pixel(image, 799, y), red) << "y " << y;
    }
    for (int x : { 0, 400, 799 }) {
        EXPECT_NE(pixel(image, x, 0), red) << "x " << x;
        EXPECT_NE(pixel(image, x, 469), red) << "x " << x;
    }
    // The last row ends exactly at the client area's bottom, so its grid line shows.
    EXPECT_EQ(pixel(image, 400, 468), QColor(0xc0, 0xc0, 0xc0));
}

TEST_F(DrawGridTest, SpaceBesideAndBelowTheCellsShowsTheWindowColour)
{
    grid.setColCount(3);
    grid.setRowCount(2);
    grid.setDefaultColWidth(200);
    grid.setDefaultRowHeight(150);
    show(800, 470);
    const QImage image = grid.grab().toImage();
    const QColor window = grid.palette().window().color();
    // Without this the test would prove nothing under a theme whose window colour is white as
    // well.
    ASSERT_NE(window, grid.palette().base().color());
    // Three columns of 200 end at x 600 and two rows of 150 at y 300, both being grid lines. So
    // 601 and 301 are the first pixels beyond the cells, and 599,299 is the last one inside them
    // before the lines.
    EXPECT_EQ(pixel(image, 601, 10), window);
    EXPECT_EQ(pixel(image, 798, 468), window);
    EXPECT_EQ(pixel(image, 10, 301), window);
    EXPECT_EQ(pixel(image, 599, 299), grid.palette().base().color());
}

TEST_F(DrawGridTest, FullPaintCallsTheHandlerOnceForEachVisibleCellWithAFreshPainter)
{
    // 400 x 300 shows columns 0 to 2 and rows 0 to 2 of the 150 x 120 cells, the last ones cut off.
    show(400, 300);
    // Leaves each part of the painter's state changed, clipping included. Whatever the grid failed
    // to reset would show up in the record of the next cell.
    draw = [](int, int, const QRect&, QPainter& canvas) {
        canvas.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        canvas.setPen(QPen(Qt::red, 10));
        canvas.setBrush(Qt::green);
        canvas.setFont(QFont("Serif", 40));
        canvas.translate(7, 7);
        canvas.setClipping(false);
    };
    grid.repaintNow();

    // Nine calls together with nine different cells below mean that no cell was painted twice.
    ASSERT_EQ(calls.size(), 9u);
    std::set<Cell> expected;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            expected.insert({ col, row });
    EXPECT_EQ(paintedCells(), expected);

    const QRect client(1, 1, 398, 298);
    for (const DrawCall& call : calls) {
        SCOPED_TRACE(testing::Message() << "cell " << call.col << "," << call.row);
        EXPECT_EQ(call.rect, grid.cellRect(call.col, call.row));
        EXPECT_TRUE(call.clipping);
        // For cell 2,2 the rectangle starts at 301,241 and the client area ends at 398,298, so the
        // clip is 98 x 58 pixels. The clip still includes the cell's grid line pixels, as the
        // lines are painted afterwards.
        EXPECT_EQ(call.clip, call.rect & client);
        EXPECT_EQ(call.mode, QPainter::CompositionMode_SourceOver);
        EXPECT_EQ(call.pen.widthF(), 1.0);
        EXPECT_EQ(call.pen.style(), Qt::SolidLine);
        EXPECT_EQ(call.pen.color(), grid.palette().text().color());
        EXPECT_EQ(call.brush.color(), grid.palette().base().color());
        EXPECT_EQ(call.font, grid.font());
        EXPECT_FALSE(call.transformed);
    }
}

TEST_F(DrawGridTest, DrawingIsClippedToTheCellAndGridLinesComeAfterIt)
{
    grid.setColCount(3);
    grid.setRowCount(2);
    grid.setDefaultColWidth(100);
    grid.setDefaultRowHeight(80);
    // Gives each of the six cells a colour of its own, such as 160,150,200 for cell 2,1, so paint
    // spilling over from a neighbour is told apart from the cell's own.
    auto colourOf = [](int col, int row) { return QColor(40 + 60 * col, 50 + 100 * row, 200); };
    draw = [&](int col, int row, const QRect&, QPainter& canvas) {
        canvas.fillRect(QRect(-5000, -5000, 10000, 10000), colourOf(col, row));
    };
    show(302, 162);
    const QImage image = grid.grab().toImage();
    const QColor line(0xc0, 0xc0, 0xc0);

    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col) {
            SCOPED_TRACE(testing::Message() << "cell " << col << "," << row);
            // The grid line takes the last pixel column and row of the cell's rectangle, so a 100
            // x 80 cell keeps 99 x 79 for its drawing. QRect's right() and bottom() are those last
            // pixels themselves, hence the - 1 for the drawing's far corner.
            const QRect r = grid.cellRect(col, row);
            const QColor own = colourOf(col, row);
            EXPECT_EQ(pixel(image, r.left(), r.top()), own);
            EXPECT_EQ(pixel(image, r.right() - 1, r.top()), own);
            EXPECT_EQ(pixel(image, r.left(), r.bottom() - 1), own);
            EXPECT_EQ(pixel(image, r.right() - 1, r.bottom() - 1), own);
            EXPECT_EQ(pixel(image, r.right(), r.top()), line);
            EXPECT_EQ(pixel(image, r.right(), r.center().y()), line);
            EXPECT_EQ(pixel(image, r.left(), r.bottom()), line);
            EXPECT_EQ(pixel(image, r.center().x(), r.bottom()), line);
            EXPECT_EQ(pixel(image, r.right(), r.bottom()), line);
        }
    }
    EXPECT_NE(pixel(image, 0, 50), colourOf(0, 0));
    EXPECT_NE(pixel(image, 50, 0), colourOf(0, 0));
}

TEST_F(DrawGridTest, OnlyCellsInTheRepaintedRegionAreDrawn)
{
    show(752, 482);
    // repaint() paints before it returns, so no settle() is needed. A single pixel is enough to
    // have the cell around it drawn.
    grid.repaint(QRect(grid.cellRect(2, 1).center(), QSize(1, 1)));
    EXPECT_EQ(paintedCells(), (std::set<Cell> { { 2, 1 } }));

    calls.clear();
    // One pixel on each side of the line between two cells.
    grid.repaint(QRect(grid.cellRect(3, 2).left() - 1, grid.cellRect(3, 2).top() + 5, 2, 1));
    // The strip covers x 450, the line pixel that belongs to column 2, and x 451, the first pixel
    // of column 3. Both cells must be drawn, though neither is touched by more than one pixel.
    EXPECT_EQ(paintedCells(), (std::set<Cell> { { 2, 2 }, { 3, 2 } }));
}

// The frame of the current cell masks with pure red: white stays red, blue (no red in it) goes black,
// and the white brush of the cell keeps the pixels inside the frame.
TEST_F(DrawGridTest, MaskModeWorksInTheHandler)
{
    draw = [](int col, int row, const QRect& rect, QPainter& canvas) {
        if (col != 1 || row != 1)
            return;
        canvas.fillRect(QRect(rect.left(), rect.top(), rect.width() / 2, rect.height()), Qt::blue);
        canvas.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        canvas.setPen(QPen(Qt::red, 10));
        // The ten pixel pen lies across the rectangle's edge, so about half of it falls inside the
        // cell and the clip drops the rest. The samples two or three pixels from an edge therefore
        // hit the frame, and those 20 pixels in are past it.
        canvas.drawRect(rect);
    };
    show(752, 482);
    const QImage image = grid.grab().toImage();
    const QRect r = grid.cellRect(1, 1);
    const int midY = r.center().y();

    EXPECT_EQ(pixel(image, r.left() + 2, midY), QColor(Qt::black));
    EXPECT_EQ(pixel(image, r.left() + 20, r.top() + 2), QColor(Qt::black));
    EXPECT_EQ(pixel(image, r.right() - 3, midY), QColor(Qt::red));
    EXPECT_EQ(pixel(image, r.right() - 20, r.bottom() - 3), QColor(Qt::red));
    EXPECT_EQ(pixel(image, r.left() + 20, midY), QColor(Qt::blue));
    EXPECT_EQ(pixel(image, r.right() - 20, midY), QColor(Qt::white));
    // The next cell got its mode back: its own drawing is a plain copy.
    EXPECT_EQ(pixel(image, grid.cellRect(2, 1).center().x(), midY), QColor(Qt::white));
}

// The handler draws nothing here, so the centres show the background that the grid fills in. The
// widget's click callback must wait for the button's release, however many cells the drag passes.
TEST_F(DrawGridTest, DraggingSweepsARangeShownInTheSelectionColourExceptTheCurrentCell)
{
    show(752, 482);
    const QPalette colours = grid.palette();
    ASSERT_NE(colours.highlight().color(), colours.base().color());

    QTest::mousePress(&grid, Qt::LeftButton, {}, centreOf(1, 0));
    QTest::mouseMove(&grid, centreOf(2, 1));
    QTest::mouseMove(&grid, centreOf(3, 1));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(grid.col(), 3);
    EXPECT_EQ(grid.row(), 1);
    // The two-point form of QRect takes both corners as included: columns 1 to 3 and rows 0 to 1,
    // six cells.
    EXPECT_EQ(grid.selection(), QRect(QPoint(1, 0), QPoint(3, 1)));

    calls.clear();
    const QImage image = grid.grab().toImage();
    auto shade
        = [&](int col, int row) { return pixel(image, centreOf(col, row).x(), centreOf(col, row).y()); };
    EXPECT_EQ(shade(1, 0), colours.highlight().color());
    EXPECT_EQ(shade(3, 0), colours.highlight().color());
    EXPECT_EQ(shade(2, 1), colours.highlight().color());
    EXPECT_EQ(shade(3, 1), colours.base().color());
    EXPECT_EQ(shade(0, 0), colours.base().color());
    EXPECT_EQ(shade(4, 1), colours.base().color());
    EXPECT_EQ(shade(1, 2), colours.base().color());
    for (const DrawCall& call : calls) {
        // The current cell 3,1 belongs to the selection but keeps the plain colours, in the pen
        // and brush handed to the handler as well as on the screen.
        const bool swept = grid.selection().contains(call.col, call.row) && !(call.col == 3 && call.row == 1);
        SCOPED_TRACE(testing::Message() << "cell " << call.col << "," << call.row);
        EXPECT_EQ(call.pen.color(), swept ? colours.highlightedText().color() : colours.text().color());
        EXPECT_EQ(call.brush.color(), swept ? colours.highlight().color() : colours.base().color());
    }

    QTest::mouseRelease(&grid, Qt::LeftButton, {}, centreOf(3, 1));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(grid.selection(), QRect(QPoint(1, 0), QPoint(3, 1)));

    // A key move ends the range.
    QTest::keyClick(&grid, Qt::Key_Left);
    EXPECT_EQ(grid.selection(), QRect(2, 1, 1, 1));
}

TEST_F(DrawGridTest, ASweptRangeShowsOverWhatTheHandlerPaintsAndLetsItThrough)
{
    // A handler that covers each cell whole, as a picture does.
    const QColor picture(20, 160, 40);
    draw = [&](int, int, const QRect& rect, QPainter& canvas) { canvas.fillRect(rect, picture); };
    show(752, 482);
    const QColor highlight = grid.palette().highlight().color();
    ASSERT_NE(highlight, picture);
    QTest::mousePress(&grid, Qt::LeftButton, {}, centreOf(1, 0));
    QTest::mouseMove(&grid, centreOf(3, 1));
    QTest::mouseRelease(&grid, Qt::LeftButton, {}, centreOf(3, 1));

    const QImage image = grid.grab().toImage();
    // True for a real mixture: unlike both colours, yet with each channel between theirs. The ends
    // are ordered by min and max because a highlight channel may be above or below the picture's.
    // No exact blend is demanded, so its strength may change without breaking the test.
    const auto between = [&](QColor mixed) {
        const auto inside
            = [](int value, int a, int b) { return value >= std::min(a, b) && value <= std::max(a, b); };
        return mixed != picture && mixed != highlight && inside(mixed.red(), picture.red(), highlight.red())
            && inside(mixed.green(), picture.green(), highlight.green())
            && inside(mixed.blue(), picture.blue(), highlight.blue());
    };
    for (const Cell& swept : { Cell { 1, 0 }, Cell { 2, 0 }, Cell { 3, 0 }, Cell { 1, 1 }, Cell { 2, 1 } }) {
        SCOPED_TRACE(testing::Message() << "cell " << swept.first << "," << swept.second);
        const QRect cell = grid.cellRect(swept.first, swept.second);
        EXPECT_TRUE(between(pixel(image, cell.center().x(), cell.center().y())));
        // Just inside its edges a swept cell has the pure highlight colour, so the range can be
        // seen over a picture of any colour.
        EXPECT_EQ(pixel(image, cell.left() + 1, cell.center().y()), highlight);
        EXPECT_EQ(pixel(image, cell.center().x(), cell.top() + 1), highlight);
    }
    // The current cell and the cells outside the range show the picture as painted.
    for (const Cell& plain : { Cell { 3, 1 }, Cell { 0, 0 }, Cell { 4, 1 }, Cell { 1, 2 } })
        EXPECT_EQ(
            pixel(image, centreOf(plain.first, plain.second).x(), centreOf(plain.first, plain.second).y()),
            picture)
            << plain.first << "," << plain.second;
}

TEST_F(DrawGridTest, DragKeepsItsAnchorAndStopsAtTheLastCells)
{
    show(752, 482);
    QTest::mousePress(&grid, Qt::LeftButton, {}, centreOf(2, 2));
    QTest::mouseMove(&grid, centreOf(0, 0));
    EXPECT_EQ(grid.selection(), QRect(QPoint(0, 0), QPoint(2, 2)));
    EXPECT_EQ(std::make_pair(grid.col(), grid.row()), std::make_pair(0, 0));

    // Far outside the widget, the position counts as the last cell, 4,3. The range swings round
    // the anchor 2,2 instead of growing from its former extent, so cells 0,0 to 1,1 are dropped.
    QTest::mouseMove(&grid, QPoint(2000, 2000));
    EXPECT_EQ(grid.selection(), QRect(QPoint(2, 2), QPoint(4, 3)));
    EXPECT_EQ(std::make_pair(grid.col(), grid.row()), std::make_pair(4, 3));

    QTest::mouseRelease(&grid, Qt::LeftButton, {}, QPoint(2000, 2000));
    EXPECT_EQ(clicks, 1);
}

TEST_F(DrawGridTest, ClickOnACellMakesItCurrentAndRunsOnClickOnce)
{
    show(752, 482);
    QTest::mouseClick(&grid, Qt::LeftButton, {}, centreOf(3, 2));
    EXPECT_EQ(grid.col(), 3);
    EXPECT_EQ(grid.row(), 2);
    EXPECT_EQ(grid.selection(), QRect(3, 2, 1, 1));
    EXPECT_EQ(clicks, 1);

    // Clicking the cell that is already current still counts as a click, unlike a key that cannot
    // move. The right button below neither counts nor moves.
    QTest::mouseClick(&grid, Qt::LeftButton, {}, centreOf(3, 2));
    EXPECT_EQ(clicks, 2);

    QTest::mouseClick(&grid, Qt::RightButton, {}, centreOf(1, 1));
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(grid.col(), 3);
}

TEST_F(DrawGridTest, ASelectCellHandlerIsAskedAndMayKeepTheCurrentCell)
{
    show(752, 482);
    std::vector<Cell> asked;
    grid.setOnSelectCell([&asked](int col, int row, bool& canSelect) {
        asked.push_back({ col, row });
        // The answer goes back through the reference; column 2 is refused whatever the row.
        canSelect = col != 2;
    });
    QTest::mouseClick(&grid, Qt::LeftButton, {}, centreOf(1, 1));
    EXPECT_EQ(grid.col(), 1);
    QTest::keyClick(&grid, Qt::Key_Right);
    EXPECT_EQ(grid.col(), 1);
    QTest::mouseClick(&grid, Qt::LeftButton, {}, centreOf(2, 0));
    EXPECT_EQ(grid.col(), 1);
    EXPECT_EQ(grid.row(), 1);
    // Only the first click counted: neither the refused key move nor the refused click reached the
    // click callback.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(asked, (std::vector<Cell> { { 1, 1 }, { 2, 1 }, { 2, 0 } }));
}

TEST_F(DrawGridTest, ClickOutsideEveryCellDoesNothing)
{
    grid.setColCount(3);
    grid.setRowCount(2);
    grid.setDefaultColWidth(200);
    grid.setDefaultRowHeight(150);
    grid.setCurrentCell(1, 1);
    show(800, 470);
    // The first four points lie on the border, one on each side. The last two are in the free
    // space, since the cells end at x 600 and y 300.
    const QPoint outside[] = { { 0, 5 }, { 5, 0 }, { 799, 100 }, { 100, 469 }, { 700, 100 }, { 100, 400 } };
    for (const QPoint& pos : outside) {
        QTest::mouseClick(&grid, Qt::LeftButton, {}, pos);
        EXPECT_EQ(clicks, 0) << pos.x() << "," << pos.y();
        EXPECT_EQ(grid.col(), 1);
        EXPECT_EQ(grid.row(), 1);
    }
    // A needless update would arrive later from the event loop, so the empty record means
    // something only after this wait.
    settle();
    EXPECT_TRUE(calls.empty());
}

TEST_F(DrawGridTest, KeysMoveTheCurrentCellAndStopAtTheEdges)
{
    struct Case {
        Cell start;
        Qt::Key key;
        Cell expected;
    };
    // From 2,1 each key has room to move: Home and End stay in the row, PageUp and PageDown stay
    // in the column and go to its first and last row. From the corners the keys must not wrap, so
    // Right from 4,0 does not lead to 0,1.
    const Case cases[] = {
        { { 2, 1 }, Qt::Key_Left, { 1, 1 } },
        { { 2, 1 }, Qt::Key_Right, { 3, 1 } },
        { { 2, 1 }, Qt::Key_Up, { 2, 0 } },
        { { 2, 1 }, Qt::Key_Down, { 2, 2 } },
        { { 2, 1 }, Qt::Key_Home, { 0, 1 } },
        { { 2, 1 }, Qt::Key_End, { 4, 1 } },
        { { 2, 1 }, Qt::Key_PageUp, { 2, 0 } },
        { { 2, 1 }, Qt::Key_PageDown, { 2, 3 } },
        { { 0, 0 }, Qt::Key_Left, { 0, 0 } },
        { { 0, 0 }, Qt::Key_Up, { 0, 0 } },
        { { 0, 0 }, Qt::Key_Home, { 0, 0 } },
        { { 0, 0 }, Qt::Key_PageUp, { 0, 0 } },
        { { 4, 3 }, Qt::Key_Right, { 4, 3 } },
        { { 4, 3 }, Qt::Key_Down, { 4, 3 } },
        { { 4, 3 }, Qt::Key_End, { 4, 3 } },
        { { 4, 3 }, Qt::Key_PageDown, { 4, 3 } },
        { { 4, 0 }, Qt::Key_Right, { 4, 0 } },
        { { 0, 3 }, Qt::Key_Down, { 0, 3 } },
    };
    std::vector<int> edgeKeys;
    grid.setOnEdgeKey([&](int key) { edgeKeys.push_back(key); });
    show(752, 482);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.start.first << "," << c.start.second << " key "
                                        << QKeySequence(c.key).toString().toStdString());
        grid.setCurrentCell(c.start.first, c.start.second);
        // setCurrentCell may schedule repaints of its own; they must be over before the record is
        // cleared, or they would be counted as the key's.
        settle();
        calls.clear();
        clicks = 0;
        edgeKeys.clear();

        QTest::keyClick(&grid, c.key);
        settle();
        EXPECT_EQ(std::make_pair(grid.col(), grid.row()), c.expected);
        EXPECT_EQ(grid.selection(), QRect(c.expected.first, c.expected.second, 1, 1));
        const bool moved = c.expected != c.start;
        // A key that moves the current cell runs the click callback too, just once, and one that
        // cannot move does not run it.
        EXPECT_EQ(clicks, moved ? 1 : 0);
        // Only the cell left and the cell entered may be repainted; a move must not cost a paint
        // of the whole grid.
        const std::set<Cell> repainted = moved ? std::set<Cell> { c.start, c.expected } : std::set<Cell> {};
        EXPECT_EQ(paintedCells(), repainted);
        // A key that could not move is told as an edge key, once.
        EXPECT_EQ(edgeKeys, moved ? std::vector<int> {} : std::vector<int> { c.key });
    }
}

TEST_F(DrawGridTest, AKeyDownHandlerSeesEveryKeyFirstAndMayTakeIt)
{
    std::vector<std::pair<int, Qt::KeyboardModifiers>> seen;
    bool take = false;
    grid.setOnKeyDown([&](QKeyEvent& event) {
        // (the presses of the modifier keys themselves left out)
        if (event.key() != Qt::Key_Control)
            seen.push_back({ event.key(), event.modifiers() });
        // True keeps the key from the grid, so it neither moves the current cell nor counts as a
        // click.
        return take;
    });
    std::vector<int> edgeKeys;
    grid.setOnEdgeKey([&](int key) { edgeKeys.push_back(key); });
    show(752, 482);
    grid.setCurrentCell(1, 1);

    QTest::keyClick(&grid, Qt::Key_Right);
    EXPECT_EQ(grid.col(), 2);
    take = true;
    QTest::keyClick(&grid, Qt::Key_Right);
    QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(&grid, Qt::Key_3, Qt::KeypadModifier);
    EXPECT_EQ(grid.col(), 2);
    // The one click comes from the first Right, which moved from column 1 to 2. The three taken
    // keys added none.
    EXPECT_EQ(clicks, 1);
    take = false;
    // Keys with modifiers stay no movement keys of the grid: no move, no edge.
    QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(grid.col(), 2);
    EXPECT_TRUE(edgeKeys.empty());
    using Seen = std::pair<int, Qt::KeyboardModifiers>;
    EXPECT_EQ(seen,
        (std::vector<Seen> { { Qt::Key_Right, Qt::NoModifier }, { Qt::Key_Right, Qt::NoModifier },
            { Qt::Key_Home, Qt::ControlModifier }, { Qt::Key_3, Qt::KeypadModifier },
            { Qt::Key_Home, Qt::ControlModifier } }));
}

TEST_F(DrawGridTest, TheOverlayPaintsOverCellsAndLinesInsideTheBorder)
{
    grid.setOnDrawOverlay([](DrawGrid& sender, QPainter& canvas) {
        EXPECT_EQ(canvas.compositionMode(), QPainter::CompositionMode_SourceOver);
        // The sender's rectangle is the whole widget, border included, so the untouched corners
        // below show that the overlay's painter is clipped to the client area.
        canvas.fillRect(sender.rect(), QColor(10, 200, 30));
    });
    show(752, 482);
    const QImage image = grid.grab().toImage();
    const QRect first = grid.cellRect(0, 0);
    EXPECT_EQ(pixel(image, first.center().x(), first.center().y()), QColor(10, 200, 30));
    EXPECT_EQ(pixel(image, first.right(), first.center().y()), QColor(10, 200, 30)); // the grid line
    EXPECT_NE(pixel(image, 0, 0), QColor(10, 200, 30)); // the border stays
    EXPECT_NE(pixel(image, grid.width() - 1, grid.height() - 1), QColor(10, 200, 30));
}

TEST_F(DrawGridTest, SettingAPropertyToItsValueRepaintsNothing)
{
    show(752, 482);
    grid.setColCount(5);
    grid.setRowCount(4);
    grid.setDefaultColWidth(150);
    grid.setDefaultRowHeight(120);
    grid.setCurrentCell(0, 0);
    settle();
    EXPECT_TRUE(calls.empty());

    grid.setDefaultColWidth(140);
    settle();
    // The new width concerns all 20 cells, and each is painted once. Columns of 140 end at x 700,
    // so none is cut off, and the painting begins with cell 0,0.
    EXPECT_EQ(calls.size(), 20u);
    EXPECT_EQ(calls.front().rect, QRect(1, 1, 140, 120));
}

TEST_F(DrawGridTest, FewerColumnsOrRowsPullTheCurrentCellAndRangeInside)
{
    show(752, 482);
    QTest::mousePress(&grid, Qt::LeftButton, {}, centreOf(1, 1));
    QTest::mouseMove(&grid, centreOf(4, 3));
    QTest::mouseRelease(&grid, Qt::LeftButton, {}, centreOf(4, 3));

    grid.setColCount(3);
    // Column 4 is gone, so the current cell moves to column 2, the last one left, and keeps its
    // row. The anchor 1,1 is still inside, so the range shrinks instead of collapsing to one cell.
    EXPECT_EQ(std::make_pair(grid.col(), grid.row()), std::make_pair(2, 3));
    EXPECT_EQ(grid.selection(), QRect(QPoint(1, 1), QPoint(2, 3)));
    grid.setRowCount(2);
    EXPECT_EQ(std::make_pair(grid.col(), grid.row()), std::make_pair(2, 1));
    EXPECT_EQ(grid.selection(), QRect(QPoint(1, 1), QPoint(2, 1)));

    // Positions outside the grid are pulled to the nearest cell: 9 becomes column 2 and -3 becomes
    // row 0.
    grid.setCurrentCell(9, -3);
    EXPECT_EQ(std::make_pair(grid.col(), grid.row()), std::make_pair(2, 0));
    // More columns do not bring back the current cell's former column.
    grid.setColCount(5);
    EXPECT_EQ(std::make_pair(grid.col(), grid.row()), std::make_pair(2, 0));
}

// The application's handler must see a failure of the handler, but not from inside Qt's painting:
// the grid finishes the paint and raises the failure from the event loop.
TEST_F(DrawGridTest, HandlerFailureEndsOnlyItsCellAndIsRaisedAfterThePaint)
{
    show(752, 482);
    draw = [](int col, int row, const QRect& rect, QPainter& canvas) {
        canvas.fillRect(rect, Qt::green);
        if (col == 1 && row == 0) {
            // Throws with the mask mode still set, to show that the grid restores the painter
            // after a failure too.
            canvas.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
            throw AppError("Wrong image format");
        }
    };

    const QImage image = grid.grab().toImage();
    // The handler was still called for the 18 cells besides the failing one and the first; no
    // exception left grab().
    EXPECT_EQ(calls.size(), 20u);
    EXPECT_EQ(pixel(image, centreOf(2, 0).x(), centreOf(2, 0).y()), QColor(Qt::green));
    // The failed cell still gets its grid line, and in plain copy mode: masking c0c0c0 with the
    // green 00ff00 already there would have given 00c000.
    EXPECT_EQ(pixel(image, grid.cellRect(1, 0).right(), 50), QColor(0xc0, 0xc0, 0xc0));

    try {
        // Delivers only the calls queued for the grid, which is where the kept failure waits, so
        // the exception comes out here instead of inside the paint.
        QCoreApplication::sendPostedEvents(&grid, QEvent::MetaCall);
        ADD_FAILURE() << "the failure was not raised again";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(), "Wrong image format");
    }
    // Raised once per paint.
    EXPECT_NO_THROW(QCoreApplication::sendPostedEvents(&grid, QEvent::MetaCall));
}

} // namespace
} // namespace pelamira

namespace pelamira {
namespace {

TEST_F(DrawGridTest, ARunWrapsFromRowToRowUntilTheCurrentCellMoves)
{
    show(752, 482);
    const QPalette colours = grid.palette();
    grid.setCurrentCell(0, 1);
    grid.selectRun(3, 6); // (3,0) (4,0) (0,1) (1,1) in a grid of 5 columns
    // The selection gives just the rectangle around the run, here two whole rows of ten cells,
    // though the run holds four. Only isSelected tells which cells are in it.
    EXPECT_EQ(grid.selection(), QRect(QPoint(0, 0), QPoint(4, 1)));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 5; ++col) {
            // Cells are numbered along the rows from zero, so 4,0 is slot 4 and 0,1 is slot 5. The
            // current cell is slot 5, inside the run 3 to 6.
            const int slot = row * 5 + col;
            EXPECT_EQ(grid.isSelected(col, row), slot >= 3 && slot <= 6) << col << "," << row;
        }
    const QImage image = grid.grab().toImage();
    auto shade
        = [&](int col, int row) { return pixel(image, centreOf(col, row).x(), centreOf(col, row).y()); };
    EXPECT_EQ(shade(4, 0), colours.highlight().color());
    EXPECT_EQ(shade(1, 1), colours.highlight().color());
    EXPECT_EQ(shade(2, 0), colours.base().color());
    EXPECT_EQ(shade(2, 1), colours.base().color());

    // A run that leaves out the current cell is refused.
    grid.selectRun(7, 9);
    // Slots 7 to 9 do not hold the current cell's slot 5, so the former run stays in force.
    EXPECT_TRUE(grid.isSelected(4, 0));

    // The move from 0,1 to 1,1 stays within the run and ends it all the same.
    QTest::keyClick(&grid, Qt::Key_Right);
    EXPECT_EQ(grid.selection(), QRect(1, 1, 1, 1));
    EXPECT_FALSE(grid.isSelected(4, 0));
}

} // namespace
} // namespace pelamira
