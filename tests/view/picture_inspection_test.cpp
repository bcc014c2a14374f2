#include "view/picture_inspection.h"

#include "support/made_pictures.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <numeric>

namespace pelamira {
namespace {

std::uint8_t markAt(const Inspection& inspection, int x, int y)
{
    return inspection.marks.constScanLine(y)[x];
}

TEST(PictureInspectionTest, TheHistogramCountsEveryLevelOfEachChannel)
{
    // 100 pixels: 30 pure red, 50 of (10, 20, 30), 20 black.
    QImage picture(10, 10, QImage::Format_RGB32);
    for (int i = 0; i < 100; ++i)
        picture.setPixel(i % 10, i / 10, i < 30 ? qRgb(255, 0, 0) : i < 80 ? qRgb(10, 20, 30) : qRgb(0, 0, 0));
    const auto inspection = inspectPicture(picture, inspect::kHistogram);
    ASSERT_TRUE(inspection);
    const auto& counts = inspection->histogram.counts;
    EXPECT_EQ(inspection->histogram.pixels, 100u);
    EXPECT_EQ(counts[Histogram::Red][255], 30u);
    EXPECT_EQ(counts[Histogram::Red][10], 50u);
    EXPECT_EQ(counts[Histogram::Red][0], 20u);
    EXPECT_EQ(counts[Histogram::Green][0], 50u);
    EXPECT_EQ(counts[Histogram::Green][20], 50u);
    EXPECT_EQ(counts[Histogram::Blue][30], 50u);
    EXPECT_EQ(counts[Histogram::Luminance][static_cast<std::size_t>(luminance(255, 0, 0))], 30u);
    EXPECT_EQ(counts[Histogram::Luminance][static_cast<std::size_t>(luminance(10, 20, 30))], 50u);
    EXPECT_EQ(counts[Histogram::Luminance][0], 20u);
    for (const auto& channel : counts)
        EXPECT_EQ(std::accumulate(channel.begin(), channel.end(), 0u), 100u);
    EXPECT_TRUE(inspection->marks.isNull()) << "nothing to mark was asked for";

    // A picture beyond two megapixels is counted on every other row, from the first: here 250 red
    // rows of the 500 above and 251 blue rows of the 501 below.
    QImage large(2000, 1001, QImage::Format_RGB32);
    large.fill(qRgb(0, 0, 255));
    QPainter p(&large);
    p.fillRect(0, 0, 2000, 500, QColor(255, 0, 0));
    p.end();
    const auto sampled = inspectPicture(large, inspect::kHistogram | inspect::kClipping);
    ASSERT_TRUE(sampled);
    EXPECT_EQ(sampled->histogram.pixels, 501u * 2000u);
    EXPECT_EQ(sampled->histogram.counts[Histogram::Red][255], 250u * 2000u);
    EXPECT_EQ(sampled->histogram.counts[Histogram::Blue][255], 251u * 2000u);
    EXPECT_DOUBLE_EQ(sampled->highlightShare, 1.0) << "the clipped share counts every pixel";
}

TEST(PictureInspectionTest, ClippedAreasAreMarkedAndTheirSharesCounted)
{
    // 100 x 50: a white band of 20 columns (20 %), a block with red alone at 255 (2 %), a black
    // block (1 %); beside them near-white and near-black blocks that are not clipped.
    QImage picture(100, 50, QImage::Format_RGB32);
    picture.fill(qRgb(120, 110, 100));
    QPainter p(&picture);
    p.fillRect(0, 0, 20, 50, QColor(255, 255, 255));
    p.fillRect(40, 0, 10, 10, QColor(255, 100, 100));
    p.fillRect(60, 0, 5, 10, QColor(0, 0, 0));
    p.fillRect(40, 20, 10, 10, QColor(254, 254, 254));
    p.fillRect(60, 20, 10, 10, QColor(1, 0, 0));
    p.end();
    const auto inspection = inspectPicture(picture, inspect::kClipping);
    ASSERT_TRUE(inspection);
    EXPECT_DOUBLE_EQ(inspection->highlightShare, 0.22);
    EXPECT_DOUBLE_EQ(inspection->shadowShare, 0.01);
    ASSERT_EQ(inspection->marks.size(), picture.size());
    ASSERT_EQ(inspection->marks.format(), QImage::Format_Indexed8);
    struct Spot {
        int x, y;
        std::uint8_t mark;
    };
    const Spot spots[] = {
        { 5, 40, marks::kHighlight }, { 45, 5, marks::kHighlight }, { 62, 5, marks::kShadow },
        { 45, 25, 0 }, { 65, 25, 0 }, { 90, 40, 0 },
    };
    for (const Spot& spot : spots)
        EXPECT_EQ(markAt(*inspection, spot.x, spot.y), spot.mark) << spot.x << "," << spot.y;
}

// The ratio of lit pixels between a sharp frame and its blurred copies, at a strong and at a weak
// contrast (the threshold follows the picture's own); and where the sharp frame lights: on its
// edges, never inside a flat block.
TEST(PictureInspectionTest, PeakingLightsASharpPicturesEdgesAndLittleOfItsBlurredCopy)
{
    const QSize size(640, 480);
    for (const int contrast : { 160, 30 }) {
        const QImage sharp = test::sharpScene(size, contrast);
        const auto lit = inspectPicture(sharp, inspect::kPeaking);
        ASSERT_TRUE(lit);
        EXPECT_GT(lit->litShare, 0.01) << contrast;
        for (const double sigma : { 2.5, 4.0 }) {
            const auto soft = inspectPicture(test::gaussianBlurred(sharp, sigma), inspect::kPeaking);
            ASSERT_TRUE(soft);
            EXPECT_LT(soft->litShare * 20, lit->litShare) << contrast << " blurred by " << sigma;
        }
        // The dark block spans x 64 to 191, y 60 to 179: its left edge lights, its middle does not.
        const auto litNear = [&](int x, int y) {
            for (int dx = -1; dx <= 1; ++dx)
                if (markAt(*lit, x + dx, y) & marks::kPeak)
                    return true;
            return false;
        };
        EXPECT_TRUE(litNear(64, 120)) << contrast;
        EXPECT_TRUE(litNear(191, 120)) << contrast;
        EXPECT_FALSE(markAt(*lit, 128, 120) & marks::kPeak) << contrast;
        EXPECT_FALSE(markAt(*lit, 10, 300) & marks::kPeak) << contrast << ": the flat ground";
    }
}

TEST(PictureInspectionTest, ACancelledMeasureGivesNothing)
{
    const std::atomic<bool> cancelled { true };
    EXPECT_FALSE(inspectPicture(test::sharpScene(QSize(200, 200)), inspect::kAll, &cancelled));
    const std::atomic<bool> going { false };
    const auto all = inspectPicture(test::sharpScene(QSize(200, 200)), inspect::kAll, &going);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->parts, inspect::kAll);
}

} // namespace
} // namespace pelamira
