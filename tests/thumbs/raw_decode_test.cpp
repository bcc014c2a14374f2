/*
 * Builds small DNG files and checks the pictures, header values and texts that come out of them.
 * Two tests call ThumbReader and PreviewReader directly; the other two go through runDecodeJob,
 * where a failure arrives as fields of the outcome and not as an exception. A raw file with an
 * embedded preview and one without reach their picture by different ways, so both kinds are built.
 */
#include "thumbs/decode_job.h"
#include "thumbs/preview_reader.h"
#include "thumbs/thumb_reader.h"

#include "platform/app_error.h"
#include "support/dng_writer.h"
#include "support/exif_writer.h"
#include "support/jpeg_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pelamira {
namespace {

using test::DngContent;
using test::Rgb;

const Rgb kRed { 255, 0, 0 };
const Rgb kBlue { 0, 0, 255 };

// The tolerance holds per channel and leaves room for JPEG loss, yet it cannot confuse the two
// colours used here: red and blue lie 255 apart in two channels.
bool near(QRgb actual, Rgb expected, int tolerance = 40)
{
    return std::abs(qRed(actual) - expected.r) <= tolerance && std::abs(qGreen(actual) - expected.g) <= tolerance
        && std::abs(qBlue(actual) - expected.b) <= tolerance;
}

// A DNG whose preview is red in its stored top half and blue below, as the sensor lay.
std::string rawFile(const test::TempDir& dir, const std::string& name, int orientation, bool preview = true)
{
    DngContent c;
    // Without a preview the picture is developed from the sensor data, and this darker half is
    // then what tells its top from its bottom.
    c.darkLowerHalf = true;
    if (preview) {
        c.preview = test::encodeJpeg(
            320, 240, test::JpegKind::Baseline, [](int, int y) { return y < 120 ? kRed : kBlue; });
        c.previewWidth = 320;
        c.previewHeight = 240;
    }
    c.orientation = orientation;
    c.dateTimeOriginal = "2026:05:01 10:00:07";
    const std::string path = dir.file(name);
    test::writeBytes(path, test::encodeDng(c));
    return path;
}

TEST(RawDecodeTest, ThumbnailsAndViewPicturesOfARawFileComeFromItsPreviewTurnedByTheRawFile)
{
    test::TempDir dir;
    const std::string path = rawFile(dir, "IMG_1.dng", 6);

    ThumbReader thumbs;
    QImage thumb;
    ASSERT_TRUE(thumbs.read(path, thumb));
    // A quarter of the preview, as stored; the raw file's orientation and capture time told.
    EXPECT_EQ(thumb.size(), QSize(80, 60));
    // Orientation 6 is only reported here: the thumbnail's pixels stay as stored, with red still
    // on top.
    EXPECT_EQ(thumbs.lastHeader().orientation, 6);
    // Milliseconds since 1970: 20574 days lead to 1 May 2026, and 10:00:07 adds 36007 seconds. The
    // time counts as written, with no time zone applied.
    EXPECT_EQ(thumbs.lastHeader().captureTime, (20574LL * 86400 + 10 * 3600 + 7) * 1000);
    EXPECT_TRUE(near(thumb.pixel(40, 10), kRed));
    EXPECT_TRUE(near(thumb.pixel(40, 50), kBlue));

    // The view: upright (a quarter turn clockwise puts the stored top on the right).
    PreviewReader previews;
    PreviewPicture preview;
    // The view is larger than the preview, so nothing is reduced and only the turn changes 320 x
    // 240 into 240 x 320.
    ASSERT_TRUE(previews.read(path, { QSize(2000, 2000), false }, preview));
    EXPECT_EQ(preview.photoSize, QSize(240, 320));
    ASSERT_EQ(preview.picture.size(), QSize(240, 320));
    EXPECT_TRUE(near(preview.picture.pixel(220, 160), kRed));
    EXPECT_TRUE(near(preview.picture.pixel(20, 160), kBlue));
}

TEST(RawDecodeTest, ARawFileWithoutPreviewIsShownFromItsHalfSizeDecode)
{
    test::TempDir dir;
    const std::string path = rawFile(dir, "IMG_2.DNG", 1, false);
    ThumbReader thumbs;
    QImage thumb;
    ASSERT_TRUE(thumbs.read(path, thumb));
    EXPECT_EQ(thumbs.lastHeader().width, 32);
    EXPECT_EQ(thumbs.lastHeader().height, 24);
    EXPECT_EQ(thumb.size(), QSize(8, 6));
    EXPECT_EQ(thumb.format(), QImage::Format_RGB32);

    PreviewReader previews;
    PreviewPicture preview;
    ASSERT_TRUE(previews.read(path, { QSize(1000, 1000), true }, preview));
    EXPECT_EQ(preview.picture.size(), QSize(32, 24));
    // The sensor's picture as it lay, its darker lower half darker in both (developing stretches
    // a flat raw picture into one flat colour).
    EXPECT_GT(qGray(preview.picture.pixel(16, 4)), qGray(preview.picture.pixel(16, 20)) + 60);
    // Row 1 of the thumbnail's 6 lies in the bright half and row 5 in the dark one, as rows 4 and
    // 20 do among the 24 of the larger picture.
    EXPECT_GT(qGray(thumb.pixel(4, 1)), qGray(thumb.pixel(4, 5)) + 60);
}

TEST(RawDecodeTest, ARawFileThatCannotBeReadIsABrokenPhoto)
{
    test::TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        bool broken;
    };
    // The first 30 bytes of this file hold the 8-byte TIFF header and little more, so the cut case
    // starts out plausibly and then ends early.
    const std::string whole = test::encodeDng(DngContent {});
    const std::vector<Case> cases = {
        { "garbage.NEF", "no raw file at all", true },
        { "empty.CR2", "", true },
        { "cut.DNG", whole.substr(0, 30), true },
    };
    // The same readers serve all the jobs of this test, so each read after the first also shows
    // that a failed one before it does no harm.
    JobReaders readers;
    for (const Case& c : cases) {
        test::writeBytes(dir.file(c.name), c.bytes);
        DecodeJob job;
        job.path = dir.file(c.name);
        job.cell = QSize(100, 80);
        const DecodeOutcome outcome = runDecodeJob(job, readers);
        EXPECT_FALSE(outcome.error.empty()) << c.name;
        EXPECT_EQ(outcome.broken, c.broken) << c.name << ": " << outcome.error;
        EXPECT_TRUE(outcome.picture.isNull()) << c.name;
    }
    // An absent file is an error too, but it does not count as a broken photo: the text is set
    // while the flag stays false.
    DecodeJob missing;
    missing.path = dir.file("gone.ARW");
    const DecodeOutcome outcome = runDecodeJob(missing, readers);
    EXPECT_FALSE(outcome.broken);
    EXPECT_NE(outcome.error.find("does not exist"), std::string::npos) << outcome.error;
}

// A raw-only shot is described by the raw file's own metadata, as LibRaw reads it, with or
// without a preview (which may carry an Exif segment of its own, left aside).
TEST(RawDecodeTest, TheShootingDataOfARawFileIsItsOwn)
{
    using test::ExifField;
    test::TempDir dir;
    for (const bool preview : { true, false }) {
        DngContent c;
        if (preview) {
            // The 100 here contradicts the 800 given to the raw file, so taking the preview's
            // segment by mistake would change the ISO value in the expected text.
            c.preview = test::withSegment(test::encodeSolidJpeg(160, 120, kRed),
                test::exifFieldsSegment({}, { ExifField::shorts(0x8827, { 100 }) }));
            c.previewWidth = 160;
            c.previewHeight = 120;
        }
        c.dateTimeOriginal = "2026:05:01 10:00:07";
        // Fractions are given as numerator and denominator: 56 / 10 becomes f/5.6, and -1 / 3 is
        // shown as -0.3 EV.
        c.exif = { ExifField::rational(0x829A, 1, 125), ExifField::rational(0x829D, 56, 10),
            ExifField::shorts(0x8827, { 800 }), ExifField::signedRational(0x9204, -1, 3),
            ExifField::shorts(0x9209, { 1 }), ExifField::rational(0x920A, 35, 1), ExifField::shorts(0xA405, { 52 }),
            ExifField::text(0xA434, "XF35mmF1.4 R") };
        const std::string path = dir.file(preview ? "with.dng" : "without.dng");
        test::writeBytes(path, test::encodeDng(c));

        JobReaders readers;
        DecodeJob job;
        job.path = path;
        job.kind = PictureKind::Preview;
        job.target = { QSize(400, 400), false };
        const DecodeOutcome outcome = runDecodeJob(job, readers);
        ASSERT_TRUE(outcome.error.empty()) << outcome.error;
        EXPECT_EQ(shootingLine(outcome.shooting),
            "2026-05-01 10:00:07 · Pelamira Test Camera · XF35mmF1.4 R · 35 mm (等效 52 mm) · f/5.6 · 1/125 s · "
            "ISO 800 · -0.3 EV · 閃光燈閃光")
            << (preview ? "with a preview" : "developed");
    }
}

} // namespace
} // namespace pelamira
