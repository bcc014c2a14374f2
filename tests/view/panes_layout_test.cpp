#include "view/panes_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelamira::test {
namespace {

// The view of these tests: 1000 x 600, two panes of 492 x 592 whose picture areas are 492 x 542,
// at (4, 28) and (504, 28); four panes of 492 x 292 with picture areas of 492 x 242.
PanesLayout layoutOf(int panes, std::vector<QSize> photos, QSize size = QSize(1000, 600), qreal ratio = 1.0)
{
    PanesLayout layout;
    layout.setRatio(ratio);
    layout.setSize(size);
    layout.setPaneCount(panes);
    for (int pane = 0; pane < static_cast<int>(photos.size()); ++pane)
        layout.setPhotoSize(pane, photos[static_cast<std::size_t>(pane)]);
    return layout;
}

TEST(PanesLayoutTest, TwoPanesSideBySideThreeOrFourInTwoRowsEachPhotoFittedInItsProportions)
{
    const QSize landscape(6000, 4000);
    const QSize portrait(4000, 6000);
    const QSize square(3000, 3000);
    const QSize small(200, 100);
    struct Case {
        int panes;
        std::vector<QSize> photos;
        std::vector<QRect> paneRects;
        std::vector<QRectF> photoRects;
    };
    const Case cases[] = {
        { 2, { landscape, portrait }, { { 4, 4, 492, 592 }, { 504, 4, 492, 592 } },
            { { 4, 135, 492, 328 }, { 570, 28, 361, 542 } } },
        { 3, { portrait, landscape, square },
            { { 4, 4, 492, 292 }, { 504, 4, 492, 292 }, { 4, 304, 492, 292 }, {} },
            { { 170, 28, 161, 242 }, { 569, 28, 363, 242 }, { 129, 328, 242, 242 }, {} } },
        { 4, { landscape, square, portrait, small },
            { { 4, 4, 492, 292 }, { 504, 4, 492, 292 }, { 4, 304, 492, 292 }, { 504, 304, 492, 292 } },
            { { 69, 28, 363, 242 }, { 629, 28, 242, 242 }, { 170, 328, 161, 242 }, { 650, 399, 200, 100 } } },
    };
    for (const Case& c : cases) {
        const PanesLayout layout = layoutOf(c.panes, c.photos);
        for (std::size_t pane = 0; pane < c.paneRects.size(); ++pane) {
            const int p = static_cast<int>(pane);
            EXPECT_EQ(layout.paneRect(p), c.paneRects[pane]) << c.panes << " panes, pane " << pane;
            EXPECT_EQ(layout.photoRect(p), c.photoRects[pane]) << c.panes << " panes, pane " << pane;
            if (!c.paneRects[pane].isEmpty()) {
                // Fitted, the whole photo is seen, inside its picture area.
                EXPECT_EQ(layout.visibleRect(p), QRectF(QPointF(0, 0), QSizeF(c.photos[pane])));
                EXPECT_TRUE(QRectF(layout.pictureRect(p)).contains(layout.photoRect(p)));
                EXPECT_EQ(layout.paneAt(QRectF(c.paneRects[pane]).center()), p);
            }
        }
    }
}

TEST(PanesLayoutTest, ZoomAndPanMoveThePanesTogetherAndShiftDragMovesOne)
{
    // Two photos of different sizes: the same relative point is seen in both.
    PanesLayout layout = layoutOf(2, { QSize(6000, 4000), QSize(3000, 2000) });
    enum class Act { Zoom, PanAll, PanOne, Resize };
    struct Step {
        const char* what;
        Act act;
        int pane;
        QPointF point; // zoom: where; pans: by how much; resize: the new size
        QRectF seen0;
        QRectF seen1;
    };
    const Step steps[] = {
        // A quarter into the fitted photo of pane 0 (4 + 123, 135 + 82): at 100 % that point of
        // each photo stays under the pointer's place in its pane.
        { "zoom", Act::Zoom, 0, { 127, 217 }, { 1377, 811, 492, 542 }, { 627, 311, 492, 542 } },
        { "drag", Act::PanAll, -1, { 100, 50 }, { 1277, 761, 492, 542 }, { 527, 261, 492, 542 } },
        { "shift+drag", Act::PanOne, 1, { -30, 0 }, { 1277, 761, 492, 542 }, { 557, 261, 492, 542 } },
        // Past the top left corner: each photo stops at its own edge.
        { "drag far", Act::PanAll, -1, { 1000, 1000 }, { 277, 0, 492, 542 }, { 0, 0, 492, 542 } },
        // Wider panes: each keeps the point at its centre where it is (as far as the edge lets it).
        { "resize", Act::Resize, -1, { 1200, 600 }, { 227, 0, 592, 542 }, { 0, 0, 592, 542 } },
        { "fit", Act::Zoom, 1, { 800, 300 }, { 0, 0, 6000, 4000 }, { 0, 0, 3000, 2000 } },
        // From the middle of pane 1's fitted photo (604 + 296, 102 + 197) this time.
        { "zoom again", Act::Zoom, 1, { 900, 299 }, { 2704, 1729, 592, 542 }, { 1204, 729, 592, 542 } },
    };
    for (const Step& step : steps) {
        switch (step.act) {
        case Act::Zoom:
            layout.toggleActualSize(step.pane, step.point);
            break;
        case Act::PanAll:
            layout.panAll(step.point);
            break;
        case Act::PanOne:
            layout.panOne(step.pane, step.point);
            break;
        case Act::Resize:
            layout.setSize(QSize(static_cast<int>(step.point.x()), static_cast<int>(step.point.y())));
            break;
        }
        EXPECT_EQ(layout.visibleRect(0), step.seen0) << step.what;
        EXPECT_EQ(layout.visibleRect(1), step.seen1) << step.what;
    }
}

TEST(PanesLayoutTest, APhotoThatComesInAt100PercentShowsTheDetailLookedAt)
{
    // Pane 1's photo is not known yet when pane 0 is zoomed a quarter in: it comes in at that point.
    PanesLayout layout = layoutOf(2, { QSize(6000, 4000) });
    layout.toggleActualSize(0, { 127, 217 });
    EXPECT_TRUE(layout.photoRect(1).isEmpty());
    layout.setPhotoSize(1, QSize(3000, 2000));
    EXPECT_EQ(layout.visibleRect(1), QRectF(627, 311, 492, 542));

    // The next frame in pane 1 (turned upright, so of another shape) shows the point that was at
    // the pane's centre, at its centre: (627 + 246) / 3000 across, (311 + 271) / 2000 down, 0.291 both.
    layout.setPhotoSize(1, QSize(2000, 3000));
    EXPECT_EQ(layout.visibleRect(1), QRectF(582 - 246, 873 - 271, 492, 542));
    // A photo that failed has no size; the pane is empty until another comes.
    layout.setPhotoSize(1, QSize());
    EXPECT_TRUE(layout.photoRect(1).isEmpty());
    EXPECT_EQ(layout.visibleRect(0), QRectF(1377, 811, 492, 542));
}

TEST(PanesLayoutTest, OneHundredPercentIsOnePhotoPixelToOneDevicePixel)
{
    // At a device pixel ratio of 2 the 492 x 542 area holds 984 x 1084 photo pixels.
    PanesLayout layout = layoutOf(2, { QSize(6000, 4000), QSize(6000, 4000) }, QSize(1000, 600), 2.0);
    EXPECT_EQ(layout.pictureArea(0), QSize(984, 1084));
    layout.toggleActualSize(1, QRectF(layout.photoRect(1)).center());
    EXPECT_EQ(layout.visibleRect(0), QRectF(2508, 1458, 984, 1084));
    EXPECT_EQ(layout.photoRect(1).size(), QSizeF(3000, 2000));
}

TEST(PanesLayoutTest, NothingZoomsWithoutAPhotoSizeAndPansDoNothingFitted)
{
    PanesLayout layout = layoutOf(3, {});
    layout.toggleActualSize(0, { 100, 100 });
    EXPECT_FALSE(layout.actualSize());
    layout.setPhotoSize(2, QSize(6000, 4000));
    layout.panAll({ 50, 50 });
    layout.panOne(2, { 50, 50 });
    EXPECT_EQ(layout.visibleRect(2), QRectF(0, 0, 6000, 4000));
    // A zoom asked in a pane without a photo puts the photos' centres where it was asked (96, 72
    // into the picture area).
    layout.toggleActualSize(0, { 100, 100 });
    EXPECT_TRUE(layout.actualSize());
    EXPECT_EQ(layout.visibleRect(2), QRectF(2904, 1928, 492, 242));
}

} // namespace
} // namespace pelamira::test
