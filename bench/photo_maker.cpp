#include "photo_maker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <iterator>
#include <string>
#include <jpeglib.h>
#include <vector>

namespace pelamira::bench {

// Smooth gradients and a slow wave, plus sensor-like noise: the noise keeps the coded size
// near that of a real photo at quality 90, the gradients keep it from being pure noise.
namespace {

// The photo's colour at (x, y) before the noise: gradients and a slow wave.
struct PhotoPattern {
    int width;
    int height;
    int phase;

    void colour(int x, int y, int& r, int& g, int& b) const
    {
        const int base = static_cast<int>(40 * std::sin((x + 31 * phase) * 0.0021))
            + static_cast<int>(40 * std::cos((y + 17 * phase) * 0.0033));
        r = 60 + 120 * x / width + base;
        g = 50 + 110 * y / height + base / 2;
        b = 180 - 100 * (x + y) / (width + height) - base;
    }
};

void put16(std::vector<JOCTET>& data, unsigned value)
{
    data.push_back(static_cast<JOCTET>(value & 0xFF));
    data.push_back(static_cast<JOCTET>(value >> 8));
}

void put32(std::vector<JOCTET>& data, std::uint32_t value)
{
    put16(data, value & 0xFFFF);
    put16(data, value >> 16);
}

// A camera's thumbnail of the photo: 160 x 120 at quality 75, the photo fitted in with black bands
// where its proportions leave room, as cameras make them.
std::vector<JOCTET> cameraThumbnail(const PhotoPattern& photo)
{
    constexpr int kWidth = 160;
    constexpr int kHeight = 120;
    int fittedWidth = kWidth;
    int fittedHeight = kWidth * photo.height / photo.width;
    if (fittedHeight > kHeight) {
        fittedHeight = kHeight;
        fittedWidth = kHeight * photo.width / photo.height;
    }
    const int left = (kWidth - fittedWidth) / 2;
    const int top = (kHeight - fittedHeight) / 2;
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr jerr {};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 75, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(kWidth * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            int r = 0, g = 0, b = 0;
            if (x >= left && x < left + fittedWidth && y >= top && y < top + fittedHeight)
                photo.colour(
                    (x - left) * photo.width / fittedWidth, (y - top) * photo.height / fittedHeight, r, g, b);
            row[static_cast<std::size_t>(x) * 3] = static_cast<JSAMPLE>(std::clamp(r, 0, 255));
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<JSAMPLE>(std::clamp(g, 0, 255));
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<JSAMPLE>(std::clamp(b, 0, 255));
        }
        JSAMPROW rows[1] = { row.data() };
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<JOCTET> jpeg(buffer, buffer + size);
    std::free(buffer);
    return jpeg;
}

// An Exif segment's content (after the marker's length): the TIFF header, little-endian, one image
// directory holding the orientation tag and, with a thumbnail, a second directory pointing at it.
std::vector<JOCTET> exifSegment(int orientation, const std::vector<JOCTET>& thumbnail)
{
    std::vector<JOCTET> data = { 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0 };
    const std::size_t tiff = 6;
    put16(data, 1);
    put16(data, 0x0112);
    put16(data, 3);
    put32(data, 1);
    put16(data, static_cast<unsigned>(orientation));
    put16(data, 0);
    if (thumbnail.empty()) {
        put32(data, 0);
        return data;
    }
    const auto second = static_cast<std::uint32_t>(data.size() - tiff + 4);
    put32(data, second);
    put16(data, 2);
    put16(data, 0x0201);
    put16(data, 4);
    put32(data, 1);
    put32(data, second + 2 + 2 * 12 + 4);
    put16(data, 0x0202);
    put16(data, 4);
    put32(data, 1);
    put32(data, static_cast<std::uint32_t>(thumbnail.size()));
    put32(data, 0);
    data.insert(data.end(), thumbnail.begin(), thumbnail.end());
    return data;
}

} // namespace

std::vector<unsigned char> cameraExif(
    const std::string& dateTime, const std::string& subSeconds, int orientation, std::size_t padding)
{
    std::vector<unsigned char> tiff = { 'I', 'I', 42, 0, 8, 0, 0, 0 };
    const auto put16 = [](std::vector<unsigned char>& to, unsigned v) {
        to.push_back(static_cast<unsigned char>(v & 0xFF));
        to.push_back(static_cast<unsigned char>(v >> 8));
    };
    const auto put32 = [&put16](std::vector<unsigned char>& to, std::uint32_t v) {
        put16(to, v & 0xFFFF);
        put16(to, v >> 16);
    };
    struct Entry {
        unsigned tag, type;
        std::string text; // ASCII
        std::uint32_t value; // SHORT, LONG or RATIONAL numerator
    };
    // Directories are laid out one after the other, each followed by the values that do not fit
    // in its entries.
    const auto directory = [&](std::uint32_t at, const std::vector<Entry>& entries, std::uint32_t next) {
        std::vector<unsigned char> out, data;
        const std::uint32_t dataAt = at + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
        put16(out, static_cast<unsigned>(entries.size()));
        for (const Entry& e : entries) {
            put16(out, e.tag);
            put16(out, e.type);
            if (e.type == 2) {
                const std::string text = e.text + '\0';
                put32(out, static_cast<std::uint32_t>(text.size()));
                if (text.size() <= 4) {
                    out.insert(out.end(), text.begin(), text.end());
                    out.insert(out.end(), 4 - text.size(), 0);
                } else {
                    put32(out, dataAt + static_cast<std::uint32_t>(data.size()));
                    data.insert(data.end(), text.begin(), text.end());
                }
            } else if (e.type == 5) {
                put32(out, 1);
                put32(out, dataAt + static_cast<std::uint32_t>(data.size()));
                put32(data, e.value);
                put32(data, 100);
            } else {
                put32(out, 1);
                put32(out, e.value);
            }
        }
        put32(out, next);
        out.insert(out.end(), data.begin(), data.end());
        return out;
    };
    // The first directory's size is known before its values: 6 entries, two of them text.
    const std::string make = "Pelamira Camera Works";
    const std::string model = "PX-1";
    const std::vector<Entry> first = { { 0x010F, 2, make, 0 }, { 0x0110, 2, model, 0 },
        { 0x0112, 3, {}, static_cast<std::uint32_t>(orientation) }, { 0x011A, 5, {}, 7200 },
        { 0x011B, 5, {}, 7200 }, { 0x8769, 4, {}, 0 } };
    std::vector<Entry> firstWithPlace = first;
    const std::uint32_t exifAt = static_cast<std::uint32_t>(8 + directory(8, first, 0).size());
    firstWithPlace.back().value = exifAt;
    const std::vector<unsigned char> ifd0 = directory(8, firstWithPlace, 0);
    tiff.insert(tiff.end(), ifd0.begin(), ifd0.end());
    const std::vector<unsigned char> exif = directory(exifAt,
        { { 0x829A, 5, {}, 1 }, { 0x829D, 5, {}, 280 }, { 0x8827, 3, {}, 400 }, { 0x9003, 2, dateTime, 0 },
            { 0x9004, 2, dateTime, 0 }, { 0x9291, 2, subSeconds, 0 }, { 0x9292, 2, subSeconds, 0 } },
        0);
    tiff.insert(tiff.end(), exif.begin(), exif.end());
    tiff.insert(tiff.end(), padding, 0x55);
    static const unsigned char kMagic[6] = { 'E', 'x', 'i', 'f', 0, 0 };
    tiff.insert(tiff.begin(), std::begin(kMagic), std::end(kMagic));
    return tiff;
}

void writePhotoJpeg(const std::string& path, int width, int height, bool progressive, std::uint32_t seed,
    int orientation, bool withThumbnail)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        std::exit(2);
    }
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr jerr {};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    const int phase = static_cast<int>(seed % 97);
    if (orientation != 1 || withThumbnail) {
        const std::vector<JOCTET> exif = exifSegment(
            orientation, withThumbnail ? cameraThumbnail({ width, height, phase }) : std::vector<JOCTET> {});
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
    }

    std::uint32_t state = seed * 2654435761u + 1;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    std::vector<int> waveX(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        waveX[static_cast<std::size_t>(x)] = static_cast<int>(40 * std::sin((x + 31 * phase) * 0.0021));
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        const int waveY = static_cast<int>(40 * std::cos((y + 17 * phase) * 0.0033));
        for (int x = 0; x < width; ++x) {
            const int base = waveX[static_cast<std::size_t>(x)] + waveY;
            const std::uint32_t noise = next();
            const int n0 = static_cast<int>(noise & 31) - 16;
            const int n1 = static_cast<int>((noise >> 8) & 31) - 16;
            const int n2 = static_cast<int>((noise >> 16) & 31) - 16;
            const int r = 60 + 120 * x / width + base + n0;
            const int g = 50 + 110 * y / height + base / 2 + n1;
            const int b = 180 - 100 * (x + y) / (width + height) - base + n2;
            row[static_cast<std::size_t>(x) * 3] = static_cast<JSAMPLE>(std::clamp(r, 0, 255));
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<JSAMPLE>(std::clamp(g, 0, 255));
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<JSAMPLE>(std::clamp(b, 0, 255));
        }
        JSAMPROW rows[1] = { row.data() };
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

std::vector<std::string> makePhotos(int count, const std::string& folder, const std::string& name, int width,
    int height, bool progressive, int orientation, bool withThumbnail)
{
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        char file[64];
        std::snprintf(file, sizeof file, "/%s-%02d.jpg", name.c_str(), i);
        paths.push_back(folder + file);
        writePhotoJpeg(paths.back(), width, height, progressive, static_cast<std::uint32_t>(i + 1),
            orientation, withThumbnail);
    }
    return paths;
}

std::vector<std::string> linkCopies(
    const std::vector<std::string>& photos, const std::string& folder, int copies)
{
    std::vector<std::string> paths;
    for (int copy = 0; copy < copies; ++copy) {
        for (std::size_t i = 0; i < photos.size(); ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "/c%02d-%03zu.jpg", copy, i);
            const std::string path = folder + name;
            if (::link(photos[i].c_str(), path.c_str()) != 0) {
                std::perror(path.c_str());
                std::exit(2);
            }
            paths.push_back(path);
        }
    }
    return paths;
}

} // namespace pelamira::bench
