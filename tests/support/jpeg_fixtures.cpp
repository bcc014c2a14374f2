/*
 * Builds JPEG files and Exif segments as byte strings in memory. Pixels come from a function of x
 * and y, go row by row into writeJpeg(), and return as a finished file. The Exif builders lay out
 * a TIFF block by hand, so each offset written has to match the bytes appended after it.
 * withSegment() splices such a segment into a finished JPEG, and encodeSeriesFrame() combines both
 * halves. No state is kept between calls.
 */
#include "support/jpeg_fixtures.h"

#include "support/jpeg_writer.h"
#include "support/temp_dir.h"

#include <algorithm>

namespace pelamira::test {

std::string encodeJpeg(
    int width, int height, JpegKind kind, const std::function<Rgb(int, int)>& pixel, int quality)
{
    JpegWriting how;
    how.width = width;
    how.height = height;
    // Grey takes one sample a pixel, the red one, so green and blue of the pixel function have no
    // effect there. Baseline is what remains when neither grey nor progressive is set.
    const bool grey = kind == JpegKind::Grey;
    how.components = grey ? 1 : 3;
    how.quality = quality;
    how.progressive = kind == JpegKind::Progressive;
    return writeJpeg(how, [&](int y, unsigned char* row) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = pixel(x, y);
            if (grey) {
                row[x] = c.r;
            } else {
                row[x * 3] = c.r;
                row[x * 3 + 1] = c.g;
                row[x * 3 + 2] = c.b;
            }
        }
    });
}

std::string encodeSolidJpeg(int width, int height, Rgb colour, JpegKind kind)
{
    return encodeJpeg(width, height, kind, [colour](int, int) { return colour; });
}

std::string exifSegment(int orientation, bool bigEndian)
{
    return exifSegmentWithThumbnail(orientation, {}, bigEndian);
}

std::string exifSegmentWithThumbnail(int orientation, const std::string& thumbnail, bool bigEndian)
{
    // Offsets inside a TIFF block count from its byte order mark, so this string starts there and
    // its size is the offset of the next byte. The "Exif" prefix is joined on only at the end.
    std::string tiff;
    const auto put16 = [&](unsigned v) {
        const char a = static_cast<char>(v >> 8), b = static_cast<char>(v & 0xFF);
        tiff += bigEndian ? std::string { a, b } : std::string { b, a };
    };
    // The halves swap as well as the bytes in them: 0x12345678 becomes 12 34 56 78 in big-endian
    // order and 78 56 34 12 in little-endian.
    const auto put32 = [&](std::uint32_t v) {
        put16(bigEndian ? v >> 16 : v & 0xFFFF);
        put16(bigEndian ? v & 0xFFFF : v >> 16);
    };
    tiff += bigEndian ? "MM" : "II";
    put16(42);
    put32(8);
    put16(2); // entries
    put16(0x0100); // image width, LONG
    put16(4);
    put32(1);
    put32(640);
    put16(0x0112); // orientation, SHORT
    put16(3);
    put32(1);
    // A SHORT fills the first two bytes of the four-byte value field in either byte order, so the
    // padding follows it. Writing it with put32 would misplace it in big-endian files.
    put16(static_cast<unsigned>(orientation));
    put16(0);
    if (thumbnail.empty()) {
        put32(0); // no next directory
    } else {
        // The size is 34 here (8 header, 2 count, two entries of 12), and the link about to be
        // written takes 4 more, so the second directory starts at 38.
        const std::uint32_t second = static_cast<std::uint32_t>(tiff.size()) + 4;
        put32(second);
        put16(3); // entries
        put16(0x0103); // compression: JPEG
        put16(3);
        put32(1);
        put16(6);
        put16(0);
        put16(0x0201); // where the JPEG starts
        put16(4);
        put32(1);
        // Skips this directory's count, three entries and closing link: 38 + 2 + 36 + 4 = 80,
        // where the thumbnail is appended. Another entry here needs the count and this sum changed
        // too.
        put32(second + 2 + 3 * 12 + 4);
        put16(0x0202); // its length
        put16(4);
        put32(1);
        put32(static_cast<std::uint32_t>(thumbnail.size()));
        put32(0);
        tiff += thumbnail;
    }
    // The length is given because building from the bare literal would stop at the first NUL and
    // lose both of them.
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    // The length field counts its own two bytes but not the marker. Without a thumbnail the body
    // is 6 + 38 = 44 bytes and the field holds 46. Having 16 bits, it allows a body of at most
    // 65533 bytes.
    const std::size_t length = body.size() + 2;
    return std::string { '\xFF', '\xE1', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF) }
    + body;
}

std::string exifCaptureSegment(
    const std::string& dateTime, const std::string& subSeconds, bool bigEndian, int orientation)
{
    std::string tiff;
    const auto put16 = [&](unsigned v) {
        const char a = static_cast<char>(v >> 8), b = static_cast<char>(v & 0xFF);
        tiff += bigEndian ? std::string { a, b } : std::string { b, a };
    };
    const auto put32 = [&](std::uint32_t v) {
        put16(bigEndian ? v >> 16 : v & 0xFFFF);
        put16(bigEndian ? v & 0xFFFF : v >> 16);
    };
    // An ASCII entry: its text in the entry when it fits in four bytes, else at `dataOffset`.
    const auto putAscii = [&](unsigned tag, const std::string& text, std::uint32_t dataOffset) {
        // The NUL counts towards the size, so "123" still fits in the entry while "1234" needs
        // five bytes and goes outside.
        const std::string value = text + '\0';
        put16(tag);
        put16(2);
        put32(static_cast<std::uint32_t>(value.size()));
        if (value.size() <= 4)
            tiff += value + std::string(4 - value.size(), '\0');
        else
            put32(dataOffset);
    };
    const unsigned exifEntries = subSeconds.empty() ? 1 : 2;
    // Header, count, two entries and link put the Exif directory at 38. Its own texts then start
    // at 56 with one entry, or at 68 with two.
    const std::uint32_t exifDirectory = 8 + 2 + 2 * 12 + 4;
    const std::uint32_t data = exifDirectory + 2 + exifEntries * 12 + 4;
    tiff += bigEndian ? "MM" : "II";
    put16(42);
    put32(8);
    put16(2);
    put16(0x0112); // orientation, SHORT
    put16(3);
    put32(1);
    put16(static_cast<unsigned>(orientation));
    put16(0);
    put16(0x8769); // the Exif directory, LONG
    put16(4);
    put32(1);
    put32(exifDirectory);
    put32(0);
    put16(exifEntries);
    // Zero when the text sits inside its entry, so that the sub-seconds move up to the start of
    // the data. A 19-character date takes 20 bytes, which puts longer sub-seconds at 68 + 20 = 88.
    const std::size_t dateTimeOutside = dateTime.size() + 1 > 4 ? dateTime.size() + 1 : 0;
    const std::uint32_t subSecondsData = data + static_cast<std::uint32_t>(dateTimeOutside);
    putAscii(0x9003, dateTime, data);
    if (!subSeconds.empty())
        putAscii(0x9291, subSeconds, subSecondsData);
    put32(0);
    // The texts follow in the order the offsets assumed, date first, and under the same four-byte
    // test as putAscii.
    if (dateTimeOutside > 0)
        tiff += dateTime + '\0';
    if (subSeconds.size() + 1 > 4)
        tiff += subSeconds + '\0';
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    const std::size_t length = body.size() + 2;
    return std::string { '\xFF', '\xE1', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF) }
    + body;
}

std::string withSegment(const std::string& jpeg, const std::string& segment)
{
    std::string bytes = jpeg;
    // The start-of-image marker is two bytes long, so the segment lands ahead of those libjpeg
    // wrote. Input shorter than that makes insert() throw.
    bytes.insert(2, segment);
    return bytes;
}

void writeSolidJpeg(const std::string& path, int width, int height, Rgb colour, JpegKind kind)
{
    writeBytes(path, encodeSolidJpeg(width, height, colour, kind));
}

std::string encodeSeriesFrame(
    int width, int height, const std::string& dateTime, const std::string& subSeconds, bool sharp)
{
    // One scene either way (a ramp, so that the frames' picture hashes agree); the sharp frame
    // adds fine squares that average out over any larger area.
    const auto pixel = [sharp, width](int x, int y) -> Rgb {
        // Runs from 50 at the left edge to 200 at the right; the divisor is held at 1 so that a
        // one-pixel-wide frame does not divide by zero. With 35 added or taken away, values stay
        // within 15 to 235 and the clamp cuts nothing off, which keeps the average on the ramp.
        const int ramp = 50 + 150 * x / std::max(1, width - 1);
        const int fine = sharp ? (((x / 3 + y / 3) % 2) ? 35 : -35) : 0;
        const auto v = static_cast<std::uint8_t>(std::clamp(ramp + fine, 0, 255));
        return { v, v, v };
    };
    const std::string jpeg = encodeJpeg(width, height, JpegKind::Baseline, pixel);
    return dateTime.empty() ? jpeg : withSegment(jpeg, exifCaptureSegment(dateTime, subSeconds));
}

} // namespace pelamira::test
