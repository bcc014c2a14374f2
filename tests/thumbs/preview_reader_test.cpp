#include "thumbs/preview_reader.h"

#include "platform/app_error.h"
#include "support/exif_writer.h"
#include "support/jpeg_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace pelamira {
namespace {

using test::JpegKind;
using test::Rgb;

const Rgb kRed { 255, 0, 0 };
const Rgb kGreen { 0, 255, 0 };
const Rgb kBlue { 0, 0, 255 };
const Rgb kWhite { 255, 255, 255 };

// Stored with red top left, green top right, blue bottom left, white bottom right.
Rgb storedQuadrant(int x, int y, int width, int height)
{
    if (y < height / 2)
        return x < width / 2 ? kRed : kGreen;
    return x < width / 2 ? kBlue : kWhite;
}

::testing::AssertionResult near(QRgb actual, Rgb expected)
{
    constexpr int kTolerance = 40;
    if (std::abs(qRed(actual) - expected.r) <= kTolerance
        && std::abs(qGreen(actual) - expected.g) <= kTolerance
        && std::abs(qBlue(actual) - expected.b) <= kTolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
        << "got (" << qRed(actual) << ", " << qGreen(actual) << ", " << qBlue(actual) << "), expected ("
        << int(expected.r) << ", " << int(expected.g) << ", " << int(expected.b) << ")";
}

class PreviewReaderTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir.file(name);
        test::writeBytes(path, bytes);
        return path;
    }
    std::string errorText(const std::string& path)
    {
        PreviewPicture preview;
        try {
            reader.read(path, { QSize(100, 100) }, preview);
        } catch (const AppError& error) {
            return error.what();
        }
        return "(no error)";
    }

    test::TempDir dir;
    PreviewReader reader;
};

TEST_F(PreviewReaderTest, TurnsEveryOrientationUpright)
{
    // The corners as seen (top left, top right, bottom left, bottom right) for each tag value,
    // worked out from the Exif definitions: where the stored first row and column belong.
    struct Case {
        int orientation;
        Rgb topLeft, topRight, bottomLeft, bottomRight;
    };
    const Case cases[] = {
        { 1, kRed, kGreen, kBlue, kWhite }, // as stored
        { 2, kGreen, kRed, kWhite, kBlue }, // mirrored left to right
        { 3, kWhite, kBlue, kGreen, kRed }, // half a turn
        { 4, kBlue, kWhite, kRed, kGreen }, // mirrored top to bottom
        { 5, kRed, kBlue, kGreen, kWhite }, // mirrored along the diagonal
        { 6, kBlue, kRed, kWhite, kGreen }, // a quarter turn clockwise
        { 7, kWhite, kGreen, kBlue, kRed }, // mirrored along the other diagonal
        { 8, kGreen, kWhite, kRed, kBlue }, // a quarter turn anticlockwise
    };
    const std::string stored = test::encodeJpeg(
        64, 32, JpegKind::Baseline, [](int x, int y) { return storedQuadrant(x, y, 64, 32); }, 95);
    for (const Case& c : cases) {
        const bool bigEndian = c.orientation % 2 == 0;
        char name[16];
        std::snprintf(name, sizeof name, "o%d.jpg", c.orientation);
        const std::string path
            = write(name, test::withSegment(stored, test::exifSegment(c.orientation, bigEndian)));
        PreviewPicture preview;
        ASSERT_TRUE(reader.read(path, { QSize(1000, 1000) }, preview));
        const bool sideways = c.orientation >= 5;
        const QSize upright = sideways ? QSize(32, 64) : QSize(64, 32);
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        EXPECT_EQ(preview.photoSize, upright);
        EXPECT_EQ(preview.picture.size(), upright);
        EXPECT_EQ(preview.eighths, 8);
        const QImage& p = preview.picture;
        const int right = p.width() - 4;
        const int bottom = p.height() - 4;
        EXPECT_TRUE(near(p.pixel(3, 3), c.topLeft));
        EXPECT_TRUE(near(p.pixel(right, 3), c.topRight));
        EXPECT_TRUE(near(p.pixel(3, bottom), c.bottomLeft));
        EXPECT_TRUE(near(p.pixel(right, bottom), c.bottomRight));
    }
}

TEST_F(PreviewReaderTest, WritesEachOrientationAsTheStoredPictureTurnedAfterwards)
{
    // Rows put straight into their turned places must give what turning the stored picture gives,
    // pixel for pixel: for every tag, for every kind of file, at a scale where libjpeg hands rows
    // in batches of its own, and across several batches of rows (odd sizes, so that no mirrored
    // row or column lands on itself).
    struct Case {
        JpegKind kind;
        int eighths;
    };
    const Case cases[] = { { JpegKind::Baseline, 8 }, { JpegKind::Baseline, 3 }, { JpegKind::Progressive, 5 },
        { JpegKind::Grey, 8 } };
    for (const Case& c : cases) {
        const std::string stored = test::encodeJpeg(151, 77, c.kind, [](int x, int y) {
            return Rgb { static_cast<std::uint8_t>(x * 7 + y * 3), static_cast<std::uint8_t>((x ^ y) * 5),
                static_cast<std::uint8_t>(y * 11 - x) };
        });
        JpegDecoder decoder;
        JpegDecodeSettings settings;
        settings.eighths = [&c](const JpegHeader&) { return c.eighths; };
        settings.readExif = true;
        settings.maxPixels = 1 << 20;
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE("kind " + std::to_string(static_cast<int>(c.kind)) + ", " + std::to_string(c.eighths)
                + "/8, orientation " + std::to_string(orientation));
            const std::string path
                = write("turned.jpg", test::withSegment(stored, test::exifSegment(orientation)));
            QImage asStored;
            QImage turned;
            JpegHeader header;
            settings.upright = false;
            ASSERT_TRUE(decoder.read(path, settings, asStored, header));
            EXPECT_EQ(header.orientation, orientation);
            settings.upright = true;
            ASSERT_TRUE(decoder.read(path, settings, turned, header));
            const QImage expected = upright(asStored, orientation);
            ASSERT_EQ(turned.size(), expected.size());
            ASSERT_EQ(turned.format(), QImage::Format_RGB32);
            int differing = 0;
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x)
                    differing += turned.pixel(x, y) != expected.pixel(x, y);
            EXPECT_EQ(differing, 0);
        }
    }
}

TEST(PreviewScaleTest, TheSmallestEighthsThatCoverTheFittedPhoto)
{
    struct Case {
        QSize photo;
        QSize view;
        bool full;
        int eighths;
    };
    const Case cases[] = {
        { { 6000, 4000 }, { 1920, 1080 }, false, 3 }, // fitted 1620 x 1080; 2/8 gives 1500 x 1000
        { { 4000, 6000 }, { 1920, 1080 }, false, 2 }, // fitted 720 x 1080
        { { 6000, 4000 }, { 3840, 2160 }, false, 5 }, // fitted 3240 x 2160
        { { 6000, 4000 }, { 800, 470 }, false, 1 }, // fitted 705 x 470; 1/8 gives 750 x 500
        { { 1600, 1200 }, { 800, 600 }, false, 4 }, // exactly half
        { { 1601, 1201 }, { 800, 600 }, false, 4 }, // 3/8 gives 601 x 451, short of 799 x 600
        { { 640, 480 }, { 1920, 1080 }, false, 8 }, // smaller than the view: its own size
        { { 8, 8 }, { 0, 0 }, false, 1 }, // no view yet
        { { 6000, 4000 }, { 1920, 1080 }, true, 8 }, // 100 %
        { { 10000, 10000 }, { 1920, 1080 }, false, 1 }, // fitted 1080 x 1080; 1/8 gives 1250
        { { 10000, 10000 }, { 1920, 1080 }, true, 5 }, // 6/8 would be 56 Mpx, beyond the bound
        { { 100000, 100000 }, { 1920, 1080 }, false, 0 }, // even 1/8 is beyond it
        { { 0, 0 }, { 1920, 1080 }, false, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(previewEighths(c.photo, { c.view, c.full }), c.eighths)
            << c.photo.width() << "x" << c.photo.height() << " in " << c.view.width() << "x"
            << c.view.height() << (c.full ? " at 100 %" : "");
    }
}

TEST_F(PreviewReaderTest, DecodesAtTheChosenScaleAndTurnsAfterwards)
{
    const std::string plain = test::encodeSolidJpeg(200, 100, { 90, 90, 90 });
    struct Case {
        int orientation;
        QSize view;
        bool full;
        int eighths;
        QSize picture;
    };
    const Case cases[] = {
        { 1, { 60, 60 }, false, 3, { 75, 38 } }, // fitted 60 x 30
        { 6, { 60, 60 }, false, 3, { 38, 75 } }, // upright 100 x 200, fitted 30 x 60
        { 6, { 20, 60 }, false, 2, { 25, 50 } }, // fitted 20 x 40
        { 8, { 60, 60 }, true, 8, { 100, 200 } },
    };
    for (const Case& c : cases) {
        const std::string path
            = write("scaled.jpg", test::withSegment(plain, test::exifSegment(c.orientation)));
        PreviewPicture preview;
        ASSERT_TRUE(reader.read(path, { c.view, c.full }, preview));
        EXPECT_EQ(preview.eighths, c.eighths) << c.orientation;
        EXPECT_EQ(preview.picture.size(), c.picture) << c.orientation;
        EXPECT_EQ(preview.photoSize, c.orientation >= 5 ? QSize(100, 200) : QSize(200, 100));
    }
}

TEST_F(PreviewReaderTest, FailsWithTheThumbnailsTextsAndLeavesThePreviewAlone)
{
    EXPECT_EQ(errorText(write("text.jpg", "not a photo")), "Wrong image format");
    EXPECT_EQ(errorText(write("empty.jpg", "")), "Wrong image format");
    EXPECT_EQ(errorText(write("broken.jpg", "\xFF\xD8\xFF\xC0 broken")), "JPEG error");
    EXPECT_EQ(errorText(dir.file("gone.jpg")), "File \"" + dir.file("gone.jpg") + "\" does not exist");

    const std::string good = write("good.jpg", test::encodeSolidJpeg(40, 20, kBlue, JpegKind::Progressive));
    PreviewPicture preview;
    preview.eighths = 99;
    std::atomic<bool> cancelled { false };
    int looks = 0;
    reader.setCancelCheckHook([&] {
        if (++looks == 3)
            cancelled = true;
    });
    EXPECT_FALSE(reader.read(good, { QSize(100, 100) }, preview, &cancelled));
    EXPECT_EQ(preview.eighths, 99);
    EXPECT_TRUE(preview.picture.isNull());
    reader.setCancelCheckHook({});
    cancelled = false;
    ASSERT_TRUE(reader.read(good, { QSize(100, 100) }, preview, &cancelled));
    EXPECT_EQ(preview.picture.size(), QSize(40, 20));
}

// The view's picture carries the photo's shooting data, from the first Exif segment as the capture
// time comes.
TEST_F(PreviewReaderTest, ThePictureCarriesTheShootingDataOfItsFirstExifSegment)
{
    using test::ExifField;
    const std::string photo = test::encodeSolidJpeg(64, 48, kBlue);
    const std::string first = test::exifFieldsSegment({ ExifField::text(0x0110, "X-T5") },
        { ExifField::rational(0x829D, 56, 10), ExifField::shorts(0x8827, { 3200 }) }, true);
    const std::string second = test::exifFieldsSegment({}, { ExifField::shorts(0x8827, { 100 }) });
    PreviewPicture preview;
    ASSERT_TRUE(reader.read(write("shot.jpg", test::withSegment(test::withSegment(photo, second), first)),
        { QSize(100, 100) }, preview));
    EXPECT_EQ(shootingLine(preview.shooting), "X-T5 · f/5.6 · ISO 3200");

    ASSERT_TRUE(reader.read(write("plain.jpg", photo), { QSize(100, 100) }, preview));
    EXPECT_TRUE(preview.shooting.empty()) << "nothing of the photo before";
}

} // namespace
} // namespace pelamira
