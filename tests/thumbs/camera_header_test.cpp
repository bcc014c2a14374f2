/*
 * Checks what readCameraHeader() finds in JPEG files put together in memory: a solid picture is
 * encoded, extra segments are inserted, and the bytes go through a temporary file to the reader.
 * Good files must give the frame's size, the orientation and the embedded thumbnail byte for byte;
 * broken, missing or unreadable ones must give false.
 */
#include "thumbs/camera_header.h"

#include "support/jpeg_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace pelamira {
namespace {

// The length field is big-endian and counts its own two bytes but not the marker: 65000 bytes of
// content give 65002, stored as FD EA. Content above 65533 bytes would not fit the field.
std::string segment(unsigned marker, std::size_t contentSize, char fill)
{
    const std::size_t length = contentSize + 2;
    return std::string { '\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
        static_cast<char>(length & 0xFF) }
    + std::string(contentSize, fill);
}

class CameraHeaderTest : public ::testing::Test {
protected:
    // The file name is the same for every call, so a path returned earlier leads to the latest
    // bytes.
    std::string write(const std::string& bytes)
    {
        const std::string path = temp.file("photo.jpg");
        test::writeBytes(path, bytes);
        return path;
    }
    test::TempDir temp;
    const std::string thumbnail = test::encodeSolidJpeg(16, 12, { 10, 200, 10 });
};

TEST_F(CameraHeaderTest, TellsSizeOrientationAndTheCamerasThumbnail)
{
    const std::string photo = test::encodeSolidJpeg(96, 64, { 50, 60, 70 });
    for (bool bigEndian : { false, true }) {
        CameraHeader header;
        ASSERT_TRUE(readCameraHeader(
            write(test::withSegment(photo, test::exifSegmentWithThumbnail(6, thumbnail, bigEndian))),
            header));
        // Orientation 6 means a quarter turn, yet the size expected is the one stored in the
        // frame, not swapped to 64 by 96.
        EXPECT_EQ(header.width, 96);
        EXPECT_EQ(header.height, 64);
        EXPECT_EQ(header.orientation, 6);
        EXPECT_EQ(header.thumbnail, thumbnail);
    }
    CameraHeader plain;
    ASSERT_TRUE(readCameraHeader(write(photo), plain));
    EXPECT_EQ(plain.orientation, 1);
    EXPECT_TRUE(plain.thumbnail.empty());
}

TEST_F(CameraHeaderTest, SegmentsBeyondTheFirstReadAreFollowed)
{
    // Three colour profiles of almost 64 KiB each before the Exif segment and the frame.
    std::string photo = test::encodeSolidJpeg(40, 30, { 1, 2, 3 });
    photo = test::withSegment(photo, test::exifSegmentWithThumbnail(3, thumbnail));
    // Each new segment lands ahead of those already there, so the Exif segment ends up behind 3 *
    // 65004 = 195012 bytes of profiles.
    for (int i = 0; i < 3; ++i)
        photo = test::withSegment(photo, segment(0xE2, 65000, 'x'));
    CameraHeader header;
    ASSERT_TRUE(readCameraHeader(write(photo), header));
    EXPECT_EQ(header.width, 40);
    EXPECT_EQ(header.orientation, 3);
    EXPECT_EQ(header.thumbnail, thumbnail);
}

TEST_F(CameraHeaderTest, NoJpegOrNoFrameGivesNothing)
{
    const std::string photo = test::encodeSolidJpeg(40, 30, { 1, 2, 3 });
    const std::string withExif = test::withSegment(photo, test::exifSegmentWithThumbnail(1, thumbnail));
    const std::string cases[] = {
        "", "not a jpeg at all", withExif.substr(0, 200), // cut inside the Exif segment
        std::string("\xFF\xD8\xFF\xDA\x00\x04\x00\x00", 8), // a scan before any frame
        std::string("\xFF\xD8\xFF\xE1\x00\x01", 6), // a length shorter than itself
    };
    // The sizes all differ, so the one printed on failure tells which case it was.
    for (const std::string& bytes : cases) {
        CameraHeader header;
        EXPECT_FALSE(readCameraHeader(write(bytes), header)) << bytes.size();
    }
    CameraHeader header;
    EXPECT_FALSE(readCameraHeader(temp.file("missing.jpg"), header));
    // On Linux a folder can be opened for reading although reading it fails, so this takes another
    // path than the missing file.
    EXPECT_FALSE(readCameraHeader(temp.path(), header));
}

} // namespace
} // namespace pelamira
