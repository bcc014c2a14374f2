#include "formats/exif_header.h"

#include "support/jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace pelamira {
namespace {

// The segment's content as libjpeg hands it over: after the marker and the length.
std::string content(const std::string& segment)
{
    return segment.substr(4);
}

int orientationOf(const std::string& data)
{
    return exifOrientation(reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

void setByte(std::string& data, std::size_t at, unsigned value)
{
    data[at] = static_cast<char>(value);
}

TEST(ExifOrientationTest, ReadsTheTagInBothByteOrders)
{
    for (bool bigEndian : { false, true })
        for (int value = 1; value <= 8; ++value)
            EXPECT_EQ(orientationOf(content(test::exifSegment(value, bigEndian))), value)
                << value << (bigEndian ? " MM" : " II");
}

TEST(ExifOrientationTest, AnythingElseReadsAsNoOrientation)
{
    // Offsets in the content: "Exif\0\0" is 6 bytes, the TIFF header 8, the entry count 2, the
    // first entry 12; the orientation entry starts at 28 and its value at 36.
    const std::string good = content(test::exifSegment(6));
    struct Case {
        const char* what;
        std::string data;
    };
    std::vector<Case> cases;
    cases.push_back({ "empty", "" });
    cases.push_back({ "an XMP segment", "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>" });
    cases.push_back({ "the Exif header alone", std::string("Exif\0\0", 6) });
    std::string order = good;
    setByte(order, 6, 'X');
    cases.push_back({ "an unknown byte order", order });
    std::string magic = good;
    setByte(magic, 8, 43);
    cases.push_back({ "not 42 after the byte order", magic });
    std::string far = good;
    setByte(far, 10, 0xF0);
    setByte(far, 13, 0x7F);
    cases.push_back({ "a directory beyond the end", far });
    std::string wrapping = good;
    for (std::size_t i = 10; i < 14; ++i)
        setByte(wrapping, i, 0xFF);
    cases.push_back({ "a directory offset that wraps", wrapping });
    std::string many = good;
    setByte(many, 14, 0x40);
    setByte(many, 15, 0x00);
    many.resize(28); // the orientation entry is cut off
    cases.push_back({ "more entries than bytes", many });
    for (unsigned value : { 0u, 9u, 0xFFFFu }) {
        std::string bad = good;
        setByte(bad, 36, value & 0xFF);
        setByte(bad, 37, value >> 8);
        cases.push_back({ "a value outside 1 to 8", bad });
    }
    std::string type = good;
    setByte(type, 30, 2); // ASCII
    cases.push_back({ "a tag of text", type });
    std::string other = good;
    setByte(other, 28, 0x13); // 0x0113: another tag
    cases.push_back({ "no orientation tag", other });
    for (const auto& c : cases)
        EXPECT_EQ(orientationOf(c.data), 0) << c.what;
}

TEST(ExifOrientationTest, EveryCutOfASegmentStaysInsideIt)
{
    // Read from a buffer of exactly the cut length: a read past it is what a checker would catch.
    const std::string whole = content(test::exifSegment(8, true));
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const std::string cut = whole.substr(0, length);
        const int orientation = orientationOf(cut);
        EXPECT_TRUE(orientation == 0 || orientation == 8) << length;
        // The orientation entry ends at byte 40: a cut before that has no whole entry to read.
        if (length < 40) {
            EXPECT_EQ(orientation, 0) << length;
        }
    }
}

std::optional<std::int64_t> captureTimeOf(const std::string& data)
{
    return ExifHeader::parse(reinterpret_cast<const unsigned char*>(data.data()), data.size()).captureTime();
}

// Milliseconds since 1970 of a wall-clock time, worked out by the standard library.
std::int64_t wallMs(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms = 0)
{
    using namespace std::chrono;
    const auto date = sys_days(year(y) / month(mo) / day(d));
    return duration_cast<milliseconds>(date.time_since_epoch() + hours(h) + minutes(mi) + seconds(s)).count()
        + ms;
}

TEST(ExifCaptureTimeTest, ReadsTheDateWithItsSubSecondsInBothByteOrders)
{
    struct Case {
        const char* date;
        const char* subSeconds;
        std::int64_t expected;
    };
    const Case cases[] = {
        { "2026:12:15 13:10:28", "", wallMs(2026, 12, 15, 13, 10, 28) },
        { "2026:12:15 13:10:28", "5", wallMs(2026, 12, 15, 13, 10, 28, 500) }, // in the entry
        { "2026:12:15 13:10:28", "05", wallMs(2026, 12, 15, 13, 10, 28, 50) },
        { "2026:12:15 13:10:28", "123", wallMs(2026, 12, 15, 13, 10, 28, 123) },
        { "2026:12:15 13:10:28", "123456", wallMs(2026, 12, 15, 13, 10, 28, 123) }, // beyond the entry
        { "2026:12:15 13:10:28", "47  ", wallMs(2026, 12, 15, 13, 10, 28, 470) }, // padded
        { "2026:12:15 13:10:28", "  ", wallMs(2026, 12, 15, 13, 10, 28) }, // blank
        { "2026:12:15 13:10:28", "x9", wallMs(2026, 12, 15, 13, 10, 28) },
        { "2024:02:29 23:59:59", "999", wallMs(2024, 2, 29, 23, 59, 59, 999) },
        { "1969:12:31 23:59:59", "", wallMs(1969, 12, 31, 23, 59, 59) },
        { "2000:01:01 00:00:00 trailing", "", wallMs(2000, 1, 1, 0, 0, 0) },
    };
    for (const Case& c : cases)
        for (bool bigEndian : { false, true }) {
            SCOPED_TRACE(
                ::testing::Message() << c.date << " / " << c.subSeconds << (bigEndian ? " MM" : " II"));
            const std::string data = content(test::exifCaptureSegment(c.date, c.subSeconds, bigEndian, 6));
            EXPECT_EQ(captureTimeOf(data), c.expected);
            // The one reading finds the orientation too.
            EXPECT_EQ(orientationOf(data), 6);
        }
}

TEST(ExifCaptureTimeTest, AMissingOrMalformedDateIsNoCaptureTime)
{
    for (const char* date : { "", "0000:00:00 00:00:00", "    :  :     :  :  ", "2026-12-15 13:10:28",
             "2026:12:15 13:10", "2026:13:01 00:00:00", "2025:02:29 12:00:00", "2026:12:32 00:00:00",
             "2026:12:15 24:00:00", "2026:12:15 13:60:00", "2026:12:15T13:10:28" })
        EXPECT_EQ(captureTimeOf(content(test::exifCaptureSegment(date, "12"))), std::nullopt) << date;

    // Offsets in the content of a segment with sub-seconds: the TIFF header starts at 6, the
    // first directory's second entry (the Exif pointer) at 28, its value at 36; the Exif
    // directory at 44, its date entry at 46 (type at 48, count at 50, offset at 54) and the
    // sub-second entry at 58 (count at 62, its text in the entry at 66); the date's text at 74.
    const std::string good = content(test::exifCaptureSegment("2026:12:15 13:10:28", "250"));
    ASSERT_EQ(captureTimeOf(good), wallMs(2026, 12, 15, 13, 10, 28, 250));
    ASSERT_EQ(good.substr(74, 19), "2026:12:15 13:10:28");
    struct Case {
        const char* what;
        std::size_t at;
        unsigned value;
    };
    const Case cases[] = {
        { "no Exif pointer", 28, 0x13 },
        { "an Exif pointer of text", 30, 2 },
        { "an Exif directory beyond the end", 39, 0x7F },
        { "no date tag", 46, 0x04 },
        { "a date that is no text", 48, 3 },
        { "a date beyond the end", 57, 0x7F },
        { "a date whose length reaches past the end", 53, 0x7F },
        { "a date cut to 18 characters", 50, 18 },
    };
    for (const Case& c : cases) {
        std::string bad = good;
        setByte(bad, c.at, c.value);
        EXPECT_EQ(captureTimeOf(bad), std::nullopt) << c.what;
    }
    // Without its sub-seconds (tag changed, or their text out of place) the date still counts.
    std::string noSubSeconds = good;
    setByte(noSubSeconds, 58, 0x92);
    EXPECT_EQ(captureTimeOf(noSubSeconds), wallMs(2026, 12, 15, 13, 10, 28));
    std::string farSubSeconds = good;
    setByte(farSubSeconds, 65, 0x7F);
    EXPECT_EQ(captureTimeOf(farSubSeconds), wallMs(2026, 12, 15, 13, 10, 28));
}

TEST(ExifCaptureTimeTest, EveryCutOfASegmentStaysInsideIt)
{
    const std::string whole = content(test::exifCaptureSegment("2026:12:15 13:10:28", "250", true));
    ASSERT_EQ(whole.size(), 94u);
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        const auto time = captureTimeOf(whole.substr(0, length));
        // The date's text with its NUL ends the segment: any cut leaves no date.
        if (length < whole.size()) {
            EXPECT_EQ(time, std::nullopt) << length;
        } else {
            EXPECT_TRUE(time.has_value()) << length;
        }
    }
}

} // namespace
} // namespace pelamira
