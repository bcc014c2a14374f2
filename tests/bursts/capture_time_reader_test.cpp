/*
 * Checks how the capture time is dug out of a photo's bytes, for JPEG files and for raw ones. The
 * JPEG cases are put together from small segments placed behind the start-of-image marker, so that
 * the Exif data lies at chosen offsets, is cut short or is missing. A result is a time in
 * milliseconds, or no value when there is none to be had; an unreadable file is no error here.
 */
#include "bursts/capture_time_reader.h"

#include "support/dng_writer.h"
#include "support/jpeg_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace pelamira {
namespace {

// An application segment of the marker with `size` bytes of content.
std::string appSegment(unsigned marker, std::size_t size, char fill = 'x')
{
    // A segment's length counts its own two bytes but not the marker, and is stored high byte
    // first: 14 bytes of content give 16, written 00 10. It has to fit in 16 bits, so `size` may
    // be at most 65533.
    const std::size_t length = size + 2;
    return std::string { '\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
        static_cast<char>(length & 0xFF) }
    + std::string(size, fill);
}

// Segments in the order given, right after the start-of-image marker.
std::string withSegments(const std::string& jpeg, const std::vector<std::string>& segments)
{
    std::string bytes = jpeg;
    std::string all;
    for (const auto& s : segments)
        all += s;
    // Offset 2 is just past FF D8. Inserting the joined segments at once keeps their order; one by
    // one at the same offset would reverse it.
    bytes.insert(2, all);
    return bytes;
}

TEST(CaptureTimeReaderTest, FindsTheExifSegmentAmongOthersWhereverItLies)
{
    const std::string photo = test::encodeSolidJpeg(16, 16, { 1, 2, 3 });
    const std::string exif = test::exifCaptureSegment("2026:12:15 13:10:28", "250", true);
    const std::string noDate = test::exifCaptureSegment("0000:00:00 00:00:00", "");
    // XMP shares the marker E1 with Exif, so the reader has to tell them apart by the identifier.
    // The length 0x20 covers itself, the 28 characters and the two NULs. The explicit count of 2
    // keeps the leading NUL in the string.
    const std::string xmp
        = "\xFF\xE1" + std::string("\x00\x20", 2) + "http://ns.adobe.com/xap/1.0/" + std::string(2, '\0');
    const std::int64_t expected = 1797340228250; // 2026-12-15 13:10:28.250
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::int64_t> time;
    };
    // The thumbnail case rewrites the length to 0x7FF0 and pads with T until the segment really is
    // that long; exif.size() - 2 is what the length counted before. With kHeadBytes - 60 bytes of
    // content, the segment in front takes 4 more and the start marker 2, so Exif begins 54 bytes
    // before offset kHeadBytes. In the case claiming too much, the appended Exif lies inside the
    // 300 bytes claimed by the cut segment, so it must not be taken for one of its own.
    const Case cases[] = {
        { "right after the start", withSegments(photo, { exif }), expected },
        { "after JFIF and XMP", withSegments(photo, { appSegment(0xE0, 14), xmp, exif }), expected },
        { "with a long thumbnail reaching past the head",
            withSegments(photo,
                { exif.substr(0, 2) + "\x7F\xF0" + exif.substr(4)
                    + std::string(0x7FF0 - (exif.size() - 2), 'T') }),
            expected },
        { "after a tiny APP1 and a long one of XMP",
            withSegments(photo, { appSegment(0xE1, 2), appSegment(0xE1, 20000, 'h'), exif }), expected },
        { "across the end of the head",
            withSegments(photo, { appSegment(0xE2, CaptureTimeReader::kHeadBytes - 60), exif }), expected },
        { "behind 100 KiB of other segments",
            withSegments(photo, { appSegment(0xE2, 50000), appSegment(0xE2, 50000), exif }), expected },
        { "after fill bytes", withSegments(photo, { std::string(3, '\xFF') + exif.substr(1) }), expected },
        { "the first Exif segment decides", withSegments(photo, { noDate, exif }), std::nullopt },
        { "no Exif segment", withSegments(photo, { appSegment(0xE0, 14) }), std::nullopt },
        { "after the first scan", photo.substr(0, photo.size() - 2) + exif + "\xFF\xD9", std::nullopt },
        { "cut inside the segment", withSegments(photo, { exif }).substr(0, 60), std::nullopt },
        { "a segment claiming more than the file holds",
            withSegments(photo, { appSegment(0xE2, 300) }).substr(0, 100) + exif, std::nullopt },
        { "no JPEG", "GIF89a" + exif, std::nullopt },
        { "empty", "", std::nullopt },
    };
    test::TempDir dir;
    // One reader serves all cases, so a time or bytes left over from one file would show as a
    // wrong answer for the next.
    CaptureTimeReader reader;
    for (const Case& c : cases) {
        test::writeBytes(dir.file("photo.jpg"), c.bytes);
        EXPECT_EQ(reader.read(dir.file("photo.jpg")), c.time) << c.what;
    }
}

TEST(CaptureTimeReaderTest, WhatIsNoRegularFileGivesNothingWithoutWaiting)
{
    test::TempDir dir;
    CaptureTimeReader reader;
    EXPECT_EQ(reader.read(dir.file("missing.jpg")), std::nullopt);
    test::makeDir(dir.file("folder.jpg"));
    EXPECT_EQ(reader.read(dir.file("folder.jpg")), std::nullopt);
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // plain open would hang the test.
    ASSERT_EQ(::mkfifo(dir.file("fifo.jpg").c_str(), 0600), 0);
    EXPECT_EQ(reader.read(dir.file("fifo.jpg")), std::nullopt);
}

TEST(CaptureTimeReaderTest, ARawFileGivesItsOwnCaptureTime)
{
    test::TempDir dir;
    test::DngContent dated;
    dated.dateTimeOriginal = "2026:05:01 10:00:07";
    test::writeBytes(dir.file("IMG_1.NEF"), test::encodeDng(dated));
    test::writeBytes(dir.file("IMG_2.dng"), test::encodeDng(test::DngContent {}));
    test::writeBytes(dir.file("IMG_3.CR2"), "no raw file");
    CaptureTimeReader reader;
    // 2026-05-01 is day 20574 after 1970-01-01; with 10 hours and 7 seconds that makes
    // 1777629607000 ms.
    EXPECT_EQ(reader.read(dir.file("IMG_1.NEF")), (20574LL * 86400 + 10 * 3600 + 7) * 1000);
    EXPECT_EQ(reader.read(dir.file("IMG_2.dng")), std::nullopt);
    EXPECT_EQ(reader.read(dir.file("IMG_3.CR2")), std::nullopt);
}

} // namespace
} // namespace pelamira
