/*
 * Builds small JPEGs in memory and passes them to cameraStandIn with the photo's stored size, then
 * judges the image that comes back. One test runs a table of picture shapes and checks size, pixel
 * format and brightness near the edges; the other expects a null image for bytes that can't serve.
 */
#include "thumbs/stand_in_picture.h"

#include "support/jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace pelamira {
namespace {

// A camera's thumbnail: a bright picture filling `content`, black elsewhere.
std::string thumbnailJpeg(int width, int height, const QRect& content)
{
    // Red is 230 inside the picture and 0 in the bands, so the test's threshold of 150 tells them
    // apart despite JPEG loss.
    return test::encodeJpeg(width, height, test::JpegKind::Baseline, [&](int x, int y) {
        return content.contains(x, y) ? test::Rgb { 230, 180, 60 } : test::Rgb { 0, 0, 0 };
    });
}

TEST(StandInPictureTest, BandsAddedToFitTheCamerasFormatAreCutAway)
{
    struct Case {
        const char* what;
        QSize thumbnail;
        QRect picture; // where the photo lies in the camera's thumbnail
        QSize photo; // stored size
        QSize expected;
    };
    // A 6000 x 4000 photo at width 160 is 106.67 rows high: 106 rows are kept, with 7 black ones
    // above and below. The last row has the same proportions but no black, so proportions alone
    // must not cause a cut.
    const Case cases[] = {
        { "3:2 in 4:3, bands above and below", { 160, 120 }, { 0, 7, 160, 106 }, { 6000, 4000 },
            { 160, 106 } },
        { "16:9 in 4:3", { 160, 120 }, { 0, 15, 160, 90 }, { 1920, 1080 }, { 160, 90 } },
        { "2:3 stored upright in 4:3, bands at the sides", { 160, 120 }, { 40, 0, 80, 120 }, { 4000, 6000 },
            { 80, 120 } },
        { "4:3 in 4:3: nothing to cut", { 160, 120 }, { 0, 0, 160, 120 }, { 4000, 3000 }, { 160, 120 } },
        { "3:2 filling 4:3 (cropped by the camera, no bands)", { 160, 120 }, { 0, 0, 160, 120 },
            { 6000, 4000 }, { 160, 120 } },
    };
    for (const Case& c : cases) {
        const QImage picture
            = cameraStandIn(thumbnailJpeg(c.thumbnail.width(), c.thumbnail.height(), c.picture), c.photo);
        // Fatal, because the pixel reads below need a real image.
        ASSERT_FALSE(picture.isNull()) << c.what;
        EXPECT_EQ(picture.size(), c.expected) << c.what;
        EXPECT_EQ(picture.format(), QImage::Format_RGB32) << c.what;
        // What is left is the picture: bright at its edges' middles.
        for (const QPoint& p :
            { QPoint(picture.width() / 2, 1), QPoint(picture.width() / 2, picture.height() - 2),
                QPoint(1, picture.height() / 2), QPoint(picture.width() - 2, picture.height() / 2) })
            EXPECT_GT(qRed(picture.pixel(p)), 150) << c.what << " at " << p.x() << "," << p.y();
    }
}

TEST(StandInPictureTest, ABrokenThumbnailIsIgnored)
{
    const std::string good = test::encodeSolidJpeg(160, 120, { 90, 90, 90 });
    // The undamaged bytes must give a picture, or the null results below would prove nothing about
    // the damage.
    ASSERT_FALSE(cameraStandIn(good, { 4000, 3000 }).isNull());
    std::string garbled = good;
    // The length and the last two bytes, where a JPEG has its end marker, stay as they were, so
    // only the content between is wrong.
    for (std::size_t i = good.size() / 2; i < good.size() - 2; ++i)
        garbled[i] = static_cast<char>(i * 7);
    const std::string cases[] = {
        "", "\xFF\xD8", "just some bytes", good.substr(0, good.size() / 2), // cut short
        garbled, // damaged entropy data
        test::encodeSolidJpeg(1100, 10, { 1, 1, 1 }), // larger than a stand-in may be
    };
    for (const std::string& bytes : cases)
        EXPECT_TRUE(cameraStandIn(bytes, { 4000, 3000 }).isNull()) << bytes.size();
}

} // namespace
} // namespace pelamira
