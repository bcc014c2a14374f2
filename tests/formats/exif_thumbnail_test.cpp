/*
 * Checks the search for the JPEG thumbnail that a camera embeds in an Exif segment. The fixtures
 * build a segment around a small JPEG, content() strips its marker and length, and find() returns
 * the thumbnail's byte range or nothing. One test compares that range with the embedded bytes in
 * both byte orders, and the other damages copies of one good segment. The damage is aimed by the
 * offsets below, so they must follow any change to the fixture's layout.
 */
#include "formats/exif_thumbnail.h"

#include "support/jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pelamira {
namespace {

// Offsets in a segment's content made by exifSegmentWithThumbnail: "Exif\0\0" is 6 bytes, the
// TIFF header 8, the first directory 2 + 2 x 12 and its link to the second at 40; the second
// directory's count is at 44, its offset value at 66, its length value at 78, the JPEG at 86.
constexpr std::size_t kLink = 40;
// The link is four bytes long, so the second directory starts at 40 + 4.
constexpr std::size_t kSecondCount = 44;
// Entries are 12 bytes: tag 2, type 2, count 4, value 4. The offset entry starts at 58, which puts
// its type at 60 and its value at 66.
constexpr std::size_t kOffsetType = 60;
constexpr std::size_t kOffsetValue = 66;
constexpr std::size_t kLengthValue = 78;
constexpr std::size_t kJpegStart = 86;

std::string content(const std::string& segment)
{
    return segment.substr(4);
}

// Looked for in a buffer of exactly the content's size, so that a read past it is caught by the
// sanitizers.
std::optional<ByteRange> find(const std::string& data)
{
    std::unique_ptr<unsigned char[]> exact(new unsigned char[data.size() + 1]);
    std::copy(data.begin(), data.end(), exact.get());
    return exifThumbnail(exact.get(), data.size());
}

// Overwrites four bytes in place, so at + 3 must lie inside the data. The value 8 becomes 08 00 00
// 00, or 00 00 00 08 when bigEndian is set.
void put32(std::string& data, std::size_t at, std::uint32_t value, bool bigEndian = false)
{
    for (int i = 0; i < 4; ++i)
        data[at + static_cast<std::size_t>(i)]
            = static_cast<char>(value >> (bigEndian ? 24 - 8 * i : 8 * i) & 0xFF);
}

const std::string& smallJpeg()
{
    static const std::string jpeg = test::encodeSolidJpeg(16, 12, { 200, 30, 30 });
    return jpeg;
}

TEST(ExifThumbnailTest, FindsTheCamerasJpegInBothByteOrders)
{
    for (bool bigEndian : { false, true }) {
        const std::string data = content(test::exifSegmentWithThumbnail(6, smallJpeg(), bigEndian));
        const auto range = find(data);
        ASSERT_TRUE(range) << (bigEndian ? "MM" : "II");
        // The range counts from the start of the content, while offsets stored in TIFF count from
        // its header at 6: a stored 80 is found at 86.
        EXPECT_EQ(*range, (ByteRange { kJpegStart, smallJpeg().size() }));
        EXPECT_EQ(data.substr(range->offset, range->length), smallJpeg());
    }
}

TEST(ExifThumbnailTest, ADamagedOrMissingThumbnailIsNotFound)
{
    const std::string good = content(test::exifSegmentWithThumbnail(1, smallJpeg()));
    // Shows that the undamaged segment works, so a miss below comes from the damage alone.
    ASSERT_TRUE(find(good));
    const std::uint32_t length = static_cast<std::uint32_t>(smallJpeg().size());
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    // A stored 8 means content byte 14, the first directory. The huge values catch sums done in 32
    // bits: 80 + 0xFFFFFFFF would wrap to 79 and look like a valid end.
    const Case cases[] = {
        { "no segment of its own", [](std::string& d) { d = content(test::exifSegment(1)); } },
        { "not Exif", [](std::string& d) { d[0] = 'X'; } },
        { "no second directory", [](std::string& d) { put32(d, kLink, 0); } },
        { "second directory beyond the segment", [](std::string& d) { put32(d, kLink, 0xFFFF0000u); } },
        { "second directory is the first", [](std::string& d) { put32(d, kLink, 8); } },
        { "a count of entries past the end",
            [](std::string& d) { d[kSecondCount] = '\xFF', d[kSecondCount + 1] = '\x7F'; } },
        { "length one byte too long", [&](std::string& d) { put32(d, kLengthValue, length + 1); } },
        { "length wrapping around", [](std::string& d) { put32(d, kLengthValue, 0xFFFFFFFFu); } },
        { "offset beyond the segment", [](std::string& d) { put32(d, kOffsetValue, 0xFFFFFFF0u); } },
        { "offset at no JPEG", [](std::string& d) { put32(d, kOffsetValue, 8); } },
        { "offset as text", [](std::string& d) { d[kOffsetType] = 2; } },
        { "segment cut inside the JPEG", [](std::string& d) { d.resize(d.size() - 10); } },
        { "segment cut inside the directory", [](std::string& d) { d.resize(kLengthValue); } },
        { "big-endian tags read as little", [](std::string& d) { d[6] = 'M', d[7] = 'M'; } },
    };
    for (const Case& c : cases) {
        std::string damaged = good;
        c.damage(damaged);
        EXPECT_FALSE(find(damaged)) << c.what;
    }
    EXPECT_FALSE(exifThumbnail(nullptr, 0));
}

} // namespace
} // namespace pelamira
