#include "thumbs/thumb_reader.h"

#include "bursts/sharpness_meter.h"

#include "platform/app_error.h"
#include "support/jpeg_fixtures.h"
#include "support/jpeg_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <random>
#include <thread>
#include <vector>

namespace pelamira {
namespace {

using test::JpegKind;
using test::Rgb;

const char* kindName(JpegKind kind)
{
    switch (kind) {
    case JpegKind::Baseline:
        return "baseline";
    case JpegKind::Progressive:
        return "progressive";
    case JpegKind::Grey:
        return "grey";
    }
    return "?";
}

struct Cmyk {
    std::uint8_t c, m, y, k;
};

enum class CmykStorage {
    Plain, // no Adobe marker: ink values as they are
    AdobeInverted, // Adobe marker, inverted ink values, stored as CMYK
    AdobeYcck, // Adobe marker, inverted ink values, stored as YCCK
};

// libjpeg writes CMYK files only from CMYK input, so these fixtures are made here.
std::string encodeCmykJpeg(
    int width, int height, CmykStorage storage, const std::function<Cmyk(int, int)>& pixel)
{
    test::JpegWriting how;
    how.width = width;
    how.height = height;
    how.components = 4;
    how.quality = 95;
    if (storage == CmykStorage::AdobeYcck)
        how.stored = test::JpegStored::Ycck;
    how.adobeMarker = storage == CmykStorage::Plain ? 0 : 1;
    const bool invert = storage != CmykStorage::Plain;
    return test::writeJpeg(how, [&](int y, unsigned char* row) {
        for (int x = 0; x < width; ++x) {
            const Cmyk p = pixel(x, y);
            const std::uint8_t values[4] = { p.c, p.m, p.y, p.k };
            for (int i = 0; i < 4; ++i)
                row[x * 4 + i] = invert ? 255 - values[i] : values[i];
        }
    });
}

// Four solid quadrants: a decoder that swaps channels, rows or halves gets them wrong.
Rgb quadrant(int x, int y, int width, int height)
{
    static const Rgb colours[4] = { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 }, { 255, 255, 255 } };
    return colours[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
}

// The colour at the centre of each quadrant of the decoded picture.
std::vector<QRgb> quadrantCentres(const QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    return { image.pixel(w / 4, h / 4), image.pixel(3 * w / 4, h / 4), image.pixel(w / 4, 3 * h / 4),
        image.pixel(3 * w / 4, 3 * h / 4) };
}

::testing::AssertionResult near(QRgb actual, Rgb expected, int tolerance)
{
    const int dr = std::abs(qRed(actual) - expected.r);
    const int dg = std::abs(qGreen(actual) - expected.g);
    const int db = std::abs(qBlue(actual) - expected.b);
    if (dr <= tolerance && dg <= tolerance && db <= tolerance && qAlpha(actual) == 255)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
        << "got (" << qRed(actual) << ", " << qGreen(actual) << ", " << qBlue(actual) << ", alpha "
        << qAlpha(actual) << "), expected (" << int(expected.r) << ", " << int(expected.g) << ", "
        << int(expected.b) << ") within " << tolerance;
}

std::string errorText(ThumbReader& reader, const std::string& path, QImage& image)
{
    try {
        reader.read(path, image);
    } catch (const AppError& error) {
        return error.what();
    }
    return "(no error)";
}

class ThumbReaderTest : public ::testing::Test {
protected:
    test::TempDir dir;
    ThumbReader reader;
};

TEST_F(ThumbReaderTest, DecodesAtAQuarterOfTheSizeRoundedUp)
{
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    const Case cases[] = { { 4000, 3000, 1000, 750 }, { 10, 10, 3, 3 }, { 9, 7, 3, 2 }, { 1, 1, 1, 1 },
        { 3000, 4000, 750, 1000 } };
    long decoded = 0;
    for (JpegKind kind : { JpegKind::Baseline, JpegKind::Progressive, JpegKind::Grey }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << kindName(kind) << " " << c.width << "x" << c.height);
            const std::string path = dir.file("photo.jpg");
            test::writeSolidJpeg(path, c.width, c.height, { 90, 140, 200 }, kind);
            // A picture left over from an earlier decode must not lend its size or format.
            QImage image(500, 400, QImage::Format_ARGB32);
            reader.read(path, image);
            EXPECT_EQ(image.width(), c.expectedWidth);
            EXPECT_EQ(image.height(), c.expectedHeight);
            EXPECT_EQ(image.format(), QImage::Format_RGB32);
            EXPECT_EQ(reader.decodeCount(), ++decoded);
        }
    }
}

TEST_F(ThumbReaderTest, KeepsColoursAndTheirPlaces)
{
    const int width = 64;
    const int height = 48;
    for (JpegKind kind : { JpegKind::Baseline, JpegKind::Progressive }) {
        SCOPED_TRACE(kindName(kind));
        const std::string path = dir.file("quadrants.jpg");
        test::writeBytes(path, test::encodeJpeg(width, height, kind, [](int x, int y) {
            return quadrant(x, y, width, height);
        }));
        QImage image;
        reader.read(path, image);
        ASSERT_EQ(image.size(), QSize(16, 12));
        const auto centres = quadrantCentres(image);
        const Rgb expected[4] = { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 }, { 255, 255, 255 } };
        for (int q = 0; q < 4; ++q)
            EXPECT_TRUE(near(centres[static_cast<std::size_t>(q)], expected[q], 24)) << "quadrant " << q;
    }

    for (std::uint8_t level : { std::uint8_t(0), std::uint8_t(128), std::uint8_t(255) }) {
        SCOPED_TRACE(::testing::Message() << "grey level " << int(level));
        const std::string path = dir.file("grey.jpg");
        test::writeSolidJpeg(path, 40, 40, { level, level, level }, JpegKind::Grey);
        QImage image;
        reader.read(path, image);
        ASSERT_EQ(image.size(), QSize(10, 10));
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_TRUE(near(image.pixel(x, y), { level, level, level }, 2)) << "at " << x << "," << y;
    }
}

TEST_F(ThumbReaderTest, TurnsCmykIntoRgb)
{
    // Quadrants: cyan ink, magenta plus yellow ink (red), half black, no ink (paper white).
    const Cmyk inks[4] = { { 255, 0, 0, 0 }, { 0, 255, 255, 0 }, { 0, 0, 0, 128 }, { 0, 0, 0, 0 } };
    const Rgb expected[4] = { { 0, 255, 255 }, { 255, 0, 0 }, { 127, 127, 127 }, { 255, 255, 255 } };
    const int width = 64;
    const int height = 48;
    for (CmykStorage storage : { CmykStorage::Plain, CmykStorage::AdobeInverted, CmykStorage::AdobeYcck }) {
        SCOPED_TRACE(static_cast<int>(storage));
        const std::string path = dir.file("cmyk.jpg");
        test::writeBytes(path, encodeCmykJpeg(width, height, storage, [&](int x, int y) {
            return inks[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
        }));
        QImage image;
        reader.read(path, image);
        ASSERT_EQ(image.size(), QSize(16, 12));
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        const auto centres = quadrantCentres(image);
        for (int q = 0; q < 4; ++q)
            EXPECT_TRUE(near(centres[static_cast<std::size_t>(q)], expected[q], 12)) << "quadrant " << q;
    }
}

TEST_F(ThumbReaderTest, ReportsEachFailureWithItsText)
{
    test::writeSolidJpeg(dir.file("plain.jpg"), 8, 8, { 1, 2, 3 });
    test::makeDir(dir.file("folder.jpg"));
    test::writeBytes(dir.file("empty.jpg"), "");
    test::writeBytes(dir.file("one.jpg"), "\xFF");
    test::writeBytes(dir.file("png.jpg"), std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    test::writeBytes(dir.file("swapped.jpg"), "\xD8\xFF\xE0\x00\x10JFIF");
    test::writeBytes(dir.file("soi-only.jpg"), "\xFF\xD8");
    test::writeBytes(
        dir.file("garbage.jpg"), "\xFF\xD8 this is not JPEG data at all, only text \x01\x02\x03");
    // A frame header that claims a picture of width 0.
    test::writeBytes(dir.file("zero-width.jpg"),
        std::string("\xFF\xD8\xFF\xC0\x00\x0B\x08\x00\x10\x00\x00\x01\x01\x11\x00\xFF\xD9", 17));
    ASSERT_EQ(::mkfifo(dir.file("fifo.jpg").c_str(), 0644), 0);

    struct Case {
        std::string path, message;
    };
    const Case cases[] = {
        { dir.file("missing.jpg"), "File \"" + dir.file("missing.jpg") + "\" does not exist" },
        { dir.file("plain.jpg/below.jpg"),
            "File \"" + dir.file("plain.jpg/below.jpg") + "\" does not exist" },
        { dir.file("folder.jpg"), "Unable to open file \"" + dir.file("folder.jpg") + "\"" },
        // A FIFO would block a reader that waited for a writer.
        { dir.file("fifo.jpg"), "Unable to open file \"" + dir.file("fifo.jpg") + "\"" },
        { dir.file("empty.jpg"), "Wrong image format" },
        { dir.file("one.jpg"), "Wrong image format" },
        { dir.file("png.jpg"), "Wrong image format" },
        { dir.file("swapped.jpg"), "Wrong image format" },
        { dir.file("soi-only.jpg"), "JPEG error" },
        { dir.file("garbage.jpg"), "JPEG error" },
        { dir.file("zero-width.jpg"), "JPEG error" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        QImage image(7, 5, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        EXPECT_EQ(errorText(reader, c.path, image), c.message);
        // A failed decode leaves the caller's picture alone.
        EXPECT_EQ(image.size(), QSize(7, 5));
        EXPECT_EQ(image.pixel(3, 2), QColor(Qt::magenta).rgb());
    }
    EXPECT_EQ(reader.decodeCount(), 0);
}

TEST_F(ThumbReaderTest, DecodesAgainAfterAFatalError)
{
    test::writeBytes(dir.file("garbage.jpg"), "\xFF\xD8\xFF\xC0\x00\x03\x00garbage");
    for (JpegKind kind : { JpegKind::Baseline, JpegKind::Progressive }) {
        SCOPED_TRACE(kindName(kind));
        test::writeSolidJpeg(dir.file("good.jpg"), 40, 24, { 255, 0, 0 }, kind);
        QImage image;
        EXPECT_EQ(errorText(reader, dir.file("garbage.jpg"), image), "JPEG error");
        reader.read(dir.file("good.jpg"), image);
        EXPECT_EQ(image.size(), QSize(10, 6));
        EXPECT_TRUE(near(image.pixel(5, 3), { 255, 0, 0 }, 24));
    }
    EXPECT_EQ(reader.decodeCount(), 2);
}

// The segments before the first scan, as (offset, length with marker) pairs.
std::vector<std::pair<std::size_t, std::size_t>> headerSegments(const std::string& jpeg)
{
    std::vector<std::pair<std::size_t, std::size_t>> segments;
    std::size_t pos = 2;
    while (pos + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[pos]) == 0xFF) {
        const std::size_t length = static_cast<std::size_t>(static_cast<unsigned char>(jpeg[pos + 2])) << 8
            | static_cast<unsigned char>(jpeg[pos + 3]);
        segments.emplace_back(pos, 2 + length);
        if (static_cast<unsigned char>(jpeg[pos + 1]) == 0xDA)
            break;
        pos += 2 + length;
    }
    return segments;
}

unsigned char markerAt(const std::string& jpeg, std::size_t pos)
{
    return static_cast<unsigned char>(jpeg[pos + 1]);
}

// The file with every header segment of this marker cut out.
std::string withoutSegments(const std::string& jpeg, unsigned char marker)
{
    std::string out = jpeg;
    const auto segments = headerSegments(jpeg);
    for (auto it = segments.rbegin(); it != segments.rend(); ++it)
        if (markerAt(jpeg, it->first) == marker)
            out.erase(it->first, it->second);
    return out;
}

// The file with its frame header claiming another picture size; the data stays that of the
// small picture, so the decoder runs out of it early.
std::string claimingSize(std::string jpeg, int width, int height)
{
    for (const auto& [pos, length] : headerSegments(jpeg)) {
        const unsigned char marker = markerAt(jpeg, pos);
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            jpeg[pos + 5] = static_cast<char>(height >> 8);
            jpeg[pos + 6] = static_cast<char>(height & 0xFF);
            jpeg[pos + 7] = static_cast<char>(width >> 8);
            jpeg[pos + 8] = static_cast<char>(width & 0xFF);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// A picture made noisy so that its entropy data is far larger than its headers.
std::string noisyJpeg(int width, int height, JpegKind kind, unsigned seed)
{
    std::mt19937 random(seed);
    return test::encodeJpeg(width, height, kind, [&random](int x, int y) {
        return Rgb { static_cast<std::uint8_t>((x * 3 + random() % 64) & 0xFF),
            static_cast<std::uint8_t>((y * 5 + random() % 64) & 0xFF),
            static_cast<std::uint8_t>(random() % 256) };
    });
}

TEST_F(ThumbReaderTest, NeverLendsOneFilesTablesToTheNext)
{
    // A file without quantization tables cannot be decoded; a decoder that kept the tables of
    // the photo before it decoded it anyway (a CMYK file of 174 bytes came out as a picture of
    // 15498 x 10881 that way).
    const auto inks = [](int x, int y) { return Cmyk { std::uint8_t(x * 9), std::uint8_t(y * 9), 40, 10 }; };
    struct Case {
        const char* name;
        std::string photo;
    };
    const Case cases[] = {
        { "cmyk", encodeCmykJpeg(24, 16, CmykStorage::AdobeInverted, inks) },
        { "baseline", noisyJpeg(48, 32, JpegKind::Baseline, 1) },
        { "progressive", noisyJpeg(48, 32, JpegKind::Progressive, 2) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeBytes(dir.file("photo.jpg"), c.photo);
        test::writeBytes(dir.file("no-tables.jpg"), withoutSegments(c.photo, 0xDB));
        QImage image;
        ThumbReader alone;
        EXPECT_EQ(errorText(alone, dir.file("no-tables.jpg"), image), "JPEG error");
        reader.read(dir.file("photo.jpg"), image);
        EXPECT_EQ(errorText(reader, dir.file("no-tables.jpg"), image), "JPEG error");
    }

    // Without Huffman tables a baseline file is decoded with the standard ones, which is what
    // libjpeg wrote into it; the optimised tables of a progressive file decoded just before must
    // not take their place.
    const std::string baseline = noisyJpeg(64, 48, JpegKind::Baseline, 3);
    test::writeBytes(dir.file("baseline.jpg"), baseline);
    test::writeBytes(dir.file("no-huffman.jpg"), withoutSegments(baseline, 0xC4));
    test::writeBytes(dir.file("progressive.jpg"), noisyJpeg(64, 48, JpegKind::Progressive, 4));
    QImage expected;
    reader.read(dir.file("baseline.jpg"), expected);
    QImage image;
    reader.read(dir.file("progressive.jpg"), image);
    reader.read(dir.file("no-huffman.jpg"), image);
    EXPECT_EQ(image, expected);
}

TEST_F(ThumbReaderTest, KeepsThePictureOfAGiantHeaderWithinBounds)
{
    // Small files whose frame headers claim huge pictures. Up to 16 megapixels of thumbnail
    // (4096 x 4096) the quarter scale holds; above it an eighth is taken when that fits, and
    // beyond that the file is refused. Files of several scans are refused when their
    // coefficients would need more than 384 MiB.
    struct Case {
        JpegKind kind;
        int width, height;
        QSize expected; // empty: refused with "JPEG error"
    };
    const Case cases[] = {
        { JpegKind::Baseline, 65500, 65500, QSize() },
        { JpegKind::Progressive, 65500, 65500, QSize() },
        { JpegKind::Progressive, 30000, 30000, QSize() },
        { JpegKind::Baseline, 16384, 16384, QSize(4096, 4096) },
        { JpegKind::Baseline, 16385, 16384, QSize(2049, 2048) },
        { JpegKind::Grey, 65500, 4100, QSize(8188, 513) },
        // 4:2:0 progressive: 6000 x 4000 needs 69 MiB of coefficients, 12000 x 12000 412 MiB.
        { JpegKind::Progressive, 6000, 4000, QSize(1500, 1000) },
        { JpegKind::Progressive, 12000, 12000, QSize() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << kindName(c.kind) << " " << c.width << "x" << c.height);
        const std::string path = dir.file("giant.jpg");
        test::writeBytes(
            path, claimingSize(test::encodeSolidJpeg(16, 16, { 10, 20, 30 }, c.kind), c.width, c.height));
        int checks = 0;
        reader.setCancelCheckHook([&checks] { ++checks; });
        QImage image(7, 5, QImage::Format_RGB32);
        if (c.expected.isEmpty()) {
            EXPECT_EQ(errorText(reader, path, image), "JPEG error");
            EXPECT_EQ(image.size(), QSize(7, 5));
            // Refused on its header: no row of the picture was taken in or put out.
            EXPECT_EQ(checks, 1);
        } else {
            EXPECT_TRUE(reader.read(path, image));
            EXPECT_EQ(image.size(), c.expected);
        }
        reader.setCancelCheckHook({});
    }
}

TEST_F(ThumbReaderTest, StopsWhenCancelledAndLeavesThePictureAlone)
{
    const QImage untouched = [] {
        QImage image(7, 5, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        return image;
    }();

    // A flag set before the call: nothing is opened, so not even a missing file is reported.
    {
        std::atomic<bool> cancelled { true };
        QImage image = untouched;
        bool decoded = true;
        EXPECT_NO_THROW(decoded = reader.read(dir.file("missing.jpg"), image, &cancelled));
        EXPECT_FALSE(decoded);
        EXPECT_EQ(image, untouched);
    }

    // A flag set at a chosen look of a decode: the first look comes before the file is opened,
    // the others while a progressive file's scans are taken in and between batches of rows.
    long decodes = 0;
    for (JpegKind kind : { JpegKind::Baseline, JpegKind::Progressive }) {
        SCOPED_TRACE(kindName(kind));
        const std::string path = dir.file("photo.jpg");
        test::writeBytes(path, noisyJpeg(512, 384, kind, 5));
        int looks = 0;
        reader.setCancelCheckHook([&looks] { ++looks; });
        std::atomic<bool> cancelled { false };
        QImage expected;
        ASSERT_TRUE(reader.read(path, expected, &cancelled));
        ++decodes;
        const int total = looks;
        ASSERT_GE(total, 8);

        for (int at : { 2, 3, total / 2, total }) {
            SCOPED_TRACE(::testing::Message() << "cancelled at look " << at << " of " << total);
            looks = 0;
            cancelled = false;
            reader.setCancelCheckHook([&] {
                if (++looks == at)
                    cancelled = true;
            });
            QImage image = untouched;
            bool decoded = true;
            EXPECT_NO_THROW(decoded = reader.read(path, image, &cancelled));
            EXPECT_FALSE(decoded);
            EXPECT_EQ(looks, at) << "went on after the flag was seen";
            EXPECT_EQ(image, untouched);
            // Nothing of the stopped decode is left behind for the next one.
            reader.setCancelCheckHook({});
            ASSERT_TRUE(reader.read(path, image));
            ++decodes;
            EXPECT_EQ(image, expected);
        }
        reader.setCancelCheckHook({});
    }
    EXPECT_EQ(reader.decodeCount(), decodes);
}

TEST_F(ThumbReaderTest, SeesACancelFromAnotherThread)
{
    // The loader's thread sets the flag while a worker decodes: the worker waits at its second
    // look (inside the decode) until the flag has been set over there.
    const std::string path = dir.file("photo.jpg");
    test::writeBytes(path, noisyJpeg(256, 192, JpegKind::Progressive, 8));
    std::atomic<bool> cancelled { false };
    std::promise<void> decoding;
    std::promise<void> set;
    std::thread canceller([&] {
        decoding.get_future().wait();
        cancelled = true;
        set.set_value();
    });
    int looks = 0;
    reader.setCancelCheckHook([&] {
        if (++looks == 2) {
            decoding.set_value();
            set.get_future().wait();
        }
    });
    QImage image;
    EXPECT_FALSE(reader.read(path, image, &cancelled));
    canceller.join();
    EXPECT_EQ(looks, 2);
    EXPECT_TRUE(image.isNull());
}

// APP15 segments, which the decoder skips without reading them, of this many bytes in all.
std::string padding(std::size_t bytes)
{
    std::string out;
    while (bytes > 0) {
        std::size_t segment = std::min<std::size_t>(bytes, 2 + 65535);
        if (bytes - segment > 0 && bytes - segment < 4)
            segment -= 4;
        const std::size_t length = segment - 2;
        out += '\xFF';
        out += '\xEF';
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(length & 0xFF);
        out.append(length - 2, 'p');
        bytes -= segment;
    }
    return out;
}

TEST_F(ThumbReaderTest, ReadsAFileLargerThanItsWindowPieceByPiece)
{
    // A file beyond the read window is read in pieces: segments are skipped across a window's
    // end, and entropy data that a window's end cuts goes on in the next piece.
    constexpr std::size_t window = ThumbReader::kMaxReadWindowBytes;
    for (JpegKind kind : { JpegKind::Baseline, JpegKind::Progressive }) {
        SCOPED_TRACE(kindName(kind));
        const std::string photo = noisyJpeg(512, 384, kind, 9);
        test::writeBytes(dir.file("photo.jpg"), photo);
        QImage expected;
        reader.read(dir.file("photo.jpg"), expected);
        for (std::size_t bytes : { window + 100000, window - 2000, 3 * window }) {
            SCOPED_TRACE(::testing::Message() << bytes << " bytes of padding");
            std::string padded = photo;
            padded.insert(2, padding(bytes));
            ASSERT_EQ(padded.size(), photo.size() + bytes);
            test::writeBytes(dir.file("padded.jpg"), padded);
            QImage image;
            ASSERT_TRUE(reader.read(dir.file("padded.jpg"), image));
            EXPECT_EQ(image, expected);
        }
    }
}

TEST_F(ThumbReaderTest, DecodesAFileCutShortAsFarAsItGoes)
{
    // Noise keeps the entropy-coded data far larger than the headers, so half the file is half
    // the picture.
    std::mt19937 random(7);
    const auto noisyRed = [&random](int, int) {
        return Rgb { static_cast<std::uint8_t>(200 + random() % 56), static_cast<std::uint8_t>(random() % 40),
            static_cast<std::uint8_t>(random() % 40) };
    };
    for (JpegKind kind : { JpegKind::Baseline, JpegKind::Progressive }) {
        SCOPED_TRACE(kindName(kind));
        const std::string whole = test::encodeJpeg(512, 384, kind, noisyRed);
        const std::string path = dir.file("cut.jpg");
        test::writeBytes(path, whole.substr(0, whole.size() / 2));
        QImage image;
        ASSERT_NO_THROW(reader.read(path, image));
        ASSERT_EQ(image.size(), QSize(128, 96));
        const QRgb top = image.pixel(64, 2);
        EXPECT_GT(qRed(top), 160);
        EXPECT_LT(qGreen(top), 80);
        if (kind == JpegKind::Baseline) {
            // What the data no longer reaches is filled by the decoder with mid-grey.
            EXPECT_TRUE(near(image.pixel(64, 93), { 128, 128, 128 }, 8));
        }
    }
}

TEST_F(ThumbReaderTest, LeavesThePictureAsStoredAndTellsTheOrientationTag)
{
    // An Exif segment whose orientation says "rotate 90 degrees clockwise to view".
    const std::string exif("\xFF\xE1\x00\x22"
                           "Exif\0\0"
                           "II\x2A\x00\x08\x00\x00\x00"
                           "\x01\x00"
                           "\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00"
                           "\x00\x00\x00\x00",
        36);
    std::string bytes = test::encodeSolidJpeg(40, 20, { 0, 0, 255 });
    bytes.insert(2, exif);
    test::writeBytes(dir.file("rotated.jpg"), bytes);
    QImage image;
    ASSERT_TRUE(reader.read(dir.file("rotated.jpg"), image));
    EXPECT_EQ(image.size(), QSize(10, 5));
    EXPECT_TRUE(near(image.pixel(5, 2), { 0, 0, 255 }, 24));
    EXPECT_EQ(reader.lastHeader().orientation, 6);
    EXPECT_EQ(reader.lastHeader().width, 40);

    // The next file, without a tag, does not inherit it.
    test::writeBytes(dir.file("plain.jpg"), test::encodeSolidJpeg(40, 20, { 0, 0, 255 }));
    ASSERT_TRUE(reader.read(dir.file("plain.jpg"), image));
    EXPECT_EQ(reader.lastHeader().orientation, 1);
}

TEST_F(ThumbReaderTest, ScoresTheSharpnessOnTheWayAsTheMeterDoes)
{
    // Detail of every size, so that every band holds energy; an odd size leaves part tiles and
    // part blocks at the edges.
    std::mt19937 random(3);
    std::vector<std::uint8_t> noise(203 * 151);
    for (auto& v : noise)
        v = static_cast<std::uint8_t>(random() % 64);
    const auto pixel = [&noise](int x, int y) {
        const int g = 96 + ((x / 9 + y / 13) % 2) * 64 + noise[static_cast<std::size_t>(y * 203 + x)] / 2;
        return Rgb { static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(255 - g), 120 };
    };
    SharpnessMeter meter;
    JpegDecoder decoder;
    for (JpegKind kind : { JpegKind::Baseline, JpegKind::Progressive, JpegKind::Grey }) {
        const std::string path = dir.file(std::string(kindName(kind)) + ".jpg");
        test::writeBytes(path, test::encodeJpeg(203, 151, kind, pixel));
        const std::optional<double> measured = meter.measure(path);
        ASSERT_TRUE(measured.has_value());
        EXPECT_GT(*measured, 0);
        QImage image;
        ASSERT_TRUE(reader.read(path, image));
        ASSERT_TRUE(reader.lastSharpness().has_value()) << kindName(kind);
        EXPECT_DOUBLE_EQ(*reader.lastSharpness(), *measured) << kindName(kind);
        // Any scale that keeps the coefficients gives the same score; an eighth keeps too few.
        for (int eighths : { 1, 2, 4, 8 }) {
            JpegDecodeSettings settings;
            settings.eighths = [eighths](const JpegHeader&) { return eighths; };
            settings.maxPixels = 1 << 20;
            settings.measureSharpness = true;
            JpegHeader header;
            ASSERT_TRUE(decoder.read(path, settings, image, header));
            EXPECT_EQ(decoder.lastSharpness().has_value(), eighths > 1) << kindName(kind) << " " << eighths;
            if (eighths > 1)
                EXPECT_DOUBLE_EQ(decoder.lastSharpness().value_or(-1), *measured) << kindName(kind) << eighths;
            // The picture is the one decoded without the score.
            settings.measureSharpness = false;
            QImage plain;
            ASSERT_TRUE(decoder.read(path, settings, plain, header));
            EXPECT_FALSE(decoder.lastSharpness().has_value());
            EXPECT_EQ(plain, image) << kindName(kind) << " " << eighths;
        }
    }
}

// Only a photo that may belong to a burst has its score taken: the question comes with the
// capture time of the header the decode reads anyway, and the picture is the same either way.
TEST_F(ThumbReaderTest, ScoresOnlyWhenToldToAndTellsTheCaptureTime)
{
    const std::string frame = dir.file("frame.jpg");
    const std::string plain = dir.file("plain.jpg");
    test::writeBytes(frame, test::encodeSeriesFrame(160, 120, "2026:05:01 10:00:00", "250", true));
    test::writeBytes(plain, test::encodeSeriesFrame(160, 120, "", "", true));
    std::vector<std::optional<std::int64_t>> asked;
    const auto answer = [&asked](bool yes) {
        return [&asked, yes](std::optional<std::int64_t> time) {
            asked.push_back(time);
            return yes;
        };
    };
    QImage scored;
    ASSERT_TRUE(reader.read(frame, scored, nullptr, answer(true)));
    SharpnessMeter meter;
    EXPECT_DOUBLE_EQ(reader.lastSharpness().value_or(-1), meter.measure(frame).value_or(-2));
    EXPECT_EQ(reader.lastHeader().captureTime, 1777629600250);
    QImage unscored;
    ASSERT_TRUE(reader.read(frame, unscored, nullptr, answer(false)));
    EXPECT_FALSE(reader.lastSharpness().has_value());
    EXPECT_EQ(unscored, scored);
    ASSERT_TRUE(reader.read(plain, unscored, nullptr, answer(false)));
    EXPECT_EQ(reader.lastHeader().captureTime, std::nullopt);
    EXPECT_EQ(asked, (std::vector<std::optional<std::int64_t>> { 1777629600250, 1777629600250, std::nullopt }));
}

} // namespace
} // namespace pelamira
