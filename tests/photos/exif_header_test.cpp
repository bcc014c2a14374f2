#include "photos/exif_header.h"

#include "support/jpeg_fixtures.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace pelamira
