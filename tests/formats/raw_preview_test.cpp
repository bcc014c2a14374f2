/*
 * Feeds RawReader with DNG files built by the test writer and checks what comes back. withPreview
 * describes a file, encodeDng turns the description into bytes, and readBytes folds the reader's
 * result or its AppError into one value to compare. The cases go from an untouched preview through
 * developed raw data to damaged input, then to reading by path. The last test needs no file and
 * checks a mapping table.
 */
#include "formats/raw_preview.h"

#include "platform/app_error.h"
#include "support/dng_writer.h"
#include "support/jpeg_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace pelamira {
namespace {

using test::DngContent;
using test::encodeDng;

DngContent withPreview(int width, int height, int orientation = 1)
{
    DngContent c;
    c.preview = test::encodeSolidJpeg(width, height, { 200, 60, 30 });
    c.previewWidth = width;
    c.previewHeight = height;
    c.orientation = orientation;
    return c;
}

// The outcome of reading the bytes: the picture, or the failure's text.
struct Read {
    std::optional<RawPicture> picture;
    std::string error;
};

// A new reader for each call keeps one case from affecting the next. A read that returns false
// without throwing leaves both fields empty.
Read readBytes(const std::string& bytes)
{
    RawReader reader;
    Read result;
    RawPicture picture;
    try {
        if (reader.readBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), picture))
            result.picture = std::move(picture);
    } catch (const AppError& error) {
        result.error = error.what();
    }
    return result;
}

TEST(RawReaderTest, TheEmbeddedPreviewComesOutAsItsJpegBytesWithTheRawFilesOrientationAndTime)
{
    for (const int orientation : { 1, 3, 6, 8 }) {
        DngContent c = withPreview(160, 120, orientation);
        c.dateTimeOriginal = "2026:05:01 10:00:07";
        const Read read = readBytes(encodeDng(c));
        ASSERT_TRUE(read.picture) << orientation << ": " << read.error;
        EXPECT_EQ(read.picture->kind, RawPicture::Kind::Jpeg);
        EXPECT_EQ(std::string(read.picture->bytes.begin(), read.picture->bytes.end()), c.preview);
        EXPECT_EQ(read.picture->orientation, orientation);
        EXPECT_FALSE(read.picture->developed);
        // 2026-05-01 is day 20574 since 1970-01-01.
        EXPECT_EQ(read.picture->captureTime, (20574LL * 86400 + 10 * 3600 + 7) * 1000);
    }
}

TEST(RawReaderTest, WithoutAPreviewTheRawDataIsDevelopedAtHalfSize)
{
    DngContent c;
    c.rawWidth = 64;
    c.rawHeight = 48;
    const Read read = readBytes(encodeDng(c));
    ASSERT_TRUE(read.picture) << read.error;
    EXPECT_EQ(read.picture->kind, RawPicture::Kind::Rgb);
    EXPECT_TRUE(read.picture->developed);
    EXPECT_EQ(read.picture->width, 32);
    EXPECT_EQ(read.picture->height, 24);
    // Halving 64 x 48 gives 32 x 24 pixels, and three bytes for each make 2304.
    ASSERT_EQ(read.picture->bytes.size(), 32u * 24 * 3);
    EXPECT_FALSE(read.picture->captureTime);
    // Not black: the mosaic's levels came through.
    const auto middle = static_cast<std::size_t>((12 * 32 + 16) * 3);
    // Byte 1200 starts the pixel in row 12, column 16. The three values are promoted to int, so
    // their sum can pass 255.
    EXPECT_GT(read.picture->bytes[middle] + read.picture->bytes[middle + 1] + read.picture->bytes[middle + 2], 60);
}

TEST(RawReaderTest, DamagedFilesFailWithAReasonAndNeverReadOutside)
{
    const std::string whole = encodeDng(withPreview(160, 120));
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string lyingCount = whole;
    // The preview's StripByteCounts (tag 279 in the first directory) claims far more than the file holds.
    {
        // The explicit length keeps the zero bytes; without it the string would end after three
        // bytes.
        const std::string entry = std::string("\x17\x01\x04\x00\x01\x00\x00\x00", 8);
        const std::size_t at = lyingCount.rfind(entry);
        // Without a match, npos + 8 would wrap to 7 and the replacement would silently overwrite
        // bytes 7 to 10.
        ASSERT_NE(at, std::string::npos);
        // The value follows the entry's eight bytes of tag, type and count. In little-endian order
        // it becomes 0x0FFFFFF0, or 268435440 bytes.
        lyingCount.replace(at + 8, 4, std::string("\xF0\xFF\xFF\x0F", 4));
    }
    const std::vector<Case> cases = {
        { "empty", "" },
        { "no raw file at all", "just some text that is no camera's raw file" },
        { "cut inside the header", whole.substr(0, 40) },
        { "cut inside the preview", whole.substr(0, whole.size() - 200) },
        { "a preview size beyond the file", lyingCount },
        { "a TIFF header only", std::string("II*\0\x08\0\0\0", 8) },
    };
    for (const Case& c : cases) {
        const Read read = readBytes(c.bytes);
        if (read.picture) {
            // Whatever is given is within the file.
            EXPECT_LE(read.picture->bytes.size(), std::max<std::size_t>(c.bytes.size(), 64 * 48 * 3)) << c.what;
        } else {
            EXPECT_TRUE(read.error == "Wrong image format" || read.error == "JPEG error") << c.what << ": " << read.error;
        }
    }
    // The loop accepts either error text; these two inputs must give exactly this one.
    EXPECT_EQ(readBytes("").error, "Wrong image format");
    EXPECT_EQ(readBytes("just some text that is no camera's raw file").error, "Wrong image format");
}

TEST(RawReaderTest, FilesByPathMissingUnreadableOrCancelled)
{
    test::TempDir dir;
    const std::string path = dir.file("IMG_1.DNG");
    test::writeBytes(path, encodeDng(withPreview(64, 48, 6)));
    RawReader reader;
    RawPicture picture;
    ASSERT_TRUE(reader.read(path, picture));
    EXPECT_EQ(picture.orientation, 6);
    const auto facts = reader.facts(path);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->orientation, 6);
    EXPECT_FALSE(reader.facts(dir.file("gone.DNG")));

    try {
        reader.read(dir.file("gone.DNG"), picture);
        FAIL() << "a missing file was read";
    } catch (const AppError& error) {
        EXPECT_EQ(std::string(error.what()), "File \"" + dir.file("gone.DNG") + "\" does not exist");
    }
    test::makeDir(dir.file("folder.NEF"));
    EXPECT_THROW(reader.read(dir.file("folder.NEF"), picture), AppError);

    std::atomic<bool> cancelled { true };
    // The same path was read above, so the cancel alone explains the false. A new picture is
    // needed because the earlier one already holds bytes.
    RawPicture untouched;
    EXPECT_FALSE(reader.read(path, untouched, &cancelled));
    EXPECT_TRUE(untouched.bytes.empty());
}

TEST(RawReaderTest, LibRawFlipsAreExifOrientations)
{
    // Indexed by LibRaw's flip, whose bits mirror left to right (1), mirror top to bottom (2) and
    // swap rows with columns (4). Flip 3 is both mirrors, which is half a turn, hence 3; flip 6 is
    // a quarter turn clockwise, hence 6.
    const int expected[8] = { 1, 2, 4, 3, 5, 8, 6, 7 };
    for (int flip = 0; flip < 8; ++flip)
        EXPECT_EQ(exifOrientationOfFlip(flip), expected[flip]) << flip;
}

} // namespace
} // namespace pelamira
