/*
 * Generates photo-like JPEG files and fills folders with them. Pixels come from fixed formulas and
 * a generator started from a seed, so a run can be repeated. makeFolder24 goes through makePhotos
 * to writePhotoJpeg for a few originals, then multiplies them with linkCopies; makeLinkedFolder
 * does much the same with tiny originals. withCaptureTimes takes another path: it reads finished
 * photos back and writes copies with a cameraExif segment in front. Hard links need originals and
 * links on one file system, and names that are not taken yet. JPEGs reach the disk through
 * writeWhole, which ends the process on failure.
 */
#include "photo_maker.h"

#include "photos/select_list.h"
#include "platform/files.h"
#include "support/jpeg_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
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

    // Each wave swings between -40 and 40, so base reaches 80 either way and red can run from -20
    // to about 259. Callers therefore clamp the results to 0 ... 255 before storing them as bytes.
    void colour(int x, int y, int& r, int& g, int& b) const
    {
        const int base = static_cast<int>(40 * std::sin((x + 31 * phase) * 0.0021))
            + static_cast<int>(40 * std::cos((y + 17 * phase) * 0.0033));
        r = 60 + 120 * x / width + base;
        g = 50 + 110 * y / height + base / 2;
        b = 180 - 100 * (x + y) / (width + height) - base;
    }
};

// Low byte first, to match the 'II' byte order that the Exif header declares.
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
    // The full width is tried first: 6000 x 4000 becomes 160 x 106, with 7 black rows above and
    // below. A 4000 x 6000 photo would need 240 rows, so it is fitted by height instead: 80 x 120,
    // with 40 black columns on each side.
    int fittedHeight = kWidth * photo.height / photo.width;
    if (fittedHeight > kHeight) {
        fittedHeight = kHeight;
        fittedWidth = kHeight * photo.width / photo.height;
    }
    const int left = (kWidth - fittedWidth) / 2;
    const int top = (kHeight - fittedHeight) / 2;
    test::JpegWriting how;
    how.width = kWidth;
    how.height = kHeight;
    how.quality = 75;
    const std::string jpeg = test::writeJpeg(how, [&](int y, unsigned char* row) {
        for (int x = 0; x < kWidth; ++x) {
            int r = 0, g = 0, b = 0;
            // Outside the fitted area r, g and b stay 0, which makes the bands. Inside,
            // multiplying before dividing keeps the position within the photo: column 159 of 160
            // maps to 5962 of 6000.
            if (x >= left && x < left + fittedWidth && y >= top && y < top + fittedHeight)
                photo.colour(
                    (x - left) * photo.width / fittedWidth, (y - top) * photo.height / fittedHeight, r, g, b);
            row[x * 3] = static_cast<unsigned char>(std::clamp(r, 0, 255));
            row[x * 3 + 1] = static_cast<unsigned char>(std::clamp(g, 0, 255));
            row[x * 3 + 2] = static_cast<unsigned char>(std::clamp(b, 0, 255));
        }
    });
    return std::vector<JOCTET>(jpeg.begin(), jpeg.end());
}

// An Exif segment's content (after the marker's length): the TIFF header, little-endian, one image
// directory holding the orientation tag and, with a thumbnail, a second directory pointing at it.
std::vector<JOCTET> exifSegment(int orientation, const std::vector<JOCTET>& thumbnail)
{
    std::vector<JOCTET> data = { 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0 };
    // Offsets inside the segment count from the TIFF header, which starts after the six
    // identifying bytes.
    const std::size_t tiff = 6;
    put16(data, 1);
    put16(data, 0x0112);
    put16(data, 3);
    put32(data, 1);
    // A SHORT takes only the first two of the entry's four value bytes; the zero after it fills
    // the rest.
    put16(data, static_cast<unsigned>(orientation));
    put16(data, 0);
    if (thumbnail.empty()) {
        // A next-directory offset of 0 ends the chain.
        put32(data, 0);
        return data;
    }
    // The second directory starts right behind the four-byte link about to be written: 28 bytes so
    // far, minus 6, plus 4, gives 26.
    const auto second = static_cast<std::uint32_t>(data.size() - tiff + 4);
    put32(data, second);
    put16(data, 2);
    put16(data, 0x0201);
    put16(data, 4);
    put32(data, 1);
    // The thumbnail follows the second directory: 26, plus 2 for the count, 24 for two entries and
    // 4 for the closing link, gives 56. Another entry in that directory would change this sum.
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
        // Values start behind the count, the entries and the link. For the six entries at 8 that
        // is 8 + 2 + 72 + 4 = 86, so the make stands at 86 and the model, after the make's 22
        // bytes, at 108.
        const std::uint32_t dataAt = at + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
        put16(out, static_cast<unsigned>(entries.size()));
        for (const Entry& e : entries) {
            put16(out, e.tag);
            put16(out, e.type);
            if (e.type == 2) {
                // The terminator counts towards the length: three-digit sub-seconds fill the
                // entry's four bytes exactly, while the four-character model needs five and moves
                // to the data.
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
                // The fixed denominator turns the values into hundredths: 7200 means 72 and 280
                // means 2.8.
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
    // TIFF wants the entries in ascending tag order. The Exif directory's pointer must also stay
    // last, because its value is filled in through back().
    const std::vector<Entry> first = { { 0x010F, 2, make, 0 }, { 0x0110, 2, model, 0 },
        { 0x0112, 3, {}, static_cast<std::uint32_t>(orientation) }, { 0x011A, 5, {}, 7200 },
        { 0x011B, 5, {}, 7200 }, { 0x8769, 4, {}, 0 } };
    std::vector<Entry> firstWithPlace = first;
    // The Exif directory's place depends on the first directory's size. Building that one with 0
    // as the pointer already gives the right size, since a LONG takes four bytes whatever its
    // value.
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
    // Putting the identifier in front moves every byte by six but leaves the offsets valid, as
    // they count from the TIFF header.
    tiff.insert(tiff.begin(), std::begin(kMagic), std::end(kMagic));
    return tiff;
}

void writePhotoJpeg(const std::string& path, int width, int height, bool progressive, std::uint32_t seed,
    int orientation, bool withThumbnail)
{
    test::JpegWriting how;
    how.width = width;
    how.height = height;
    how.quality = 90;
    how.progressive = progressive;
    const int phase = static_cast<int>(seed % 97);
    if (orientation != 1 || withThumbnail) {
        const std::vector<JOCTET> exif = exifSegment(
            orientation, withThumbnail ? cameraThumbnail({ width, height, phase }) : std::vector<JOCTET> {});
        how.segments.emplace_back(JPEG_APP0 + 1, std::string(exif.begin(), exif.end()));
    }

    // Adding 1 keeps seed 0 from starting the xorshift generator at 0, a state it could never
    // leave.
    std::uint32_t state = seed * 2654435761u + 1;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    // The sine depends on the column alone, so it is computed once per column instead of once per
    // pixel. This and the cosine below must stay equal to those in PhotoPattern::colour, or the
    // thumbnail would show another picture than the photo.
    std::vector<int> waveX(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        waveX[static_cast<std::size_t>(x)] = static_cast<int>(40 * std::sin((x + 31 * phase) * 0.0021));
    const std::string jpeg = test::writeJpeg(how, [&](int y, unsigned char* row) {
        const int waveY = static_cast<int>(40 * std::cos((y + 17 * phase) * 0.0033));
        for (int x = 0; x < width; ++x) {
            const int base = waveX[static_cast<std::size_t>(x)] + waveY;
            // One draw serves all three channels: five separate bits each, shifted to -16 ... 15.
            // The state runs on from row to row, so the noise depends on the order in which rows
            // are asked for.
            const std::uint32_t noise = next();
            const int n0 = static_cast<int>(noise & 31) - 16;
            const int n1 = static_cast<int>((noise >> 8) & 31) - 16;
            const int n2 = static_cast<int>((noise >> 16) & 31) - 16;
            const int r = 60 + 120 * x / width + base + n0;
            const int g = 50 + 110 * y / height + base / 2 + n1;
            const int b = 180 - 100 * (x + y) / (width + height) - base + n2;
            row[x * 3] = static_cast<unsigned char>(std::clamp(r, 0, 255));
            row[x * 3 + 1] = static_cast<unsigned char>(std::clamp(g, 0, 255));
            row[x * 3 + 2] = static_cast<unsigned char>(std::clamp(b, 0, 255));
        }
    });
    writeWhole(path, jpeg);
}

std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A failed open sets the fail bit without the end-of-file bit; an empty file passes and gives
    // an empty string.
    if (!in && !in.eof()) {
        std::perror(path.c_str());
        std::exit(2);
    }
    return bytes;
}

void writeWhole(const std::string& path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // Closing belongs to the check because buffered bytes may only be written then, and a full
    // disk can show up that late.
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::exit(2);
    }
}

std::string withCameraExif(
    const std::string& jpeg, const std::string& dateTime, const std::string& subSeconds, std::size_t padding)
{
    const std::vector<unsigned char> exif = cameraExif(dateTime, subSeconds, 1, padding);
    // The segment's length counts its own two bytes and, unlike the Exif data, is stored high byte
    // first. Two bytes hold at most 65,535, so the Exif content may take up to 65,533, padding
    // included.
    const std::size_t length = exif.size() + 2;
    std::string bytes = "\xFF\xD8\xFF\xE1";
    bytes += static_cast<char>(length >> 8);
    bytes += static_cast<char>(length & 0xFF);
    bytes.append(exif.begin(), exif.end());
    bytes.append(jpeg, 2, std::string::npos); // past the picture's own start-of-image marker
    return bytes;
}

std::vector<std::string> withCaptureTimes(
    const std::vector<std::string>& photos, const std::string& folder, int stepMs)
{
    makePath(folder);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        // Milliseconds since midnight, starting at ten o'clock. With stepMs 250, photo 5 is 1250
        // ms later: 10:00:01 with sub-seconds "250".
        const long long ms = 10LL * 3600 * 1000 + static_cast<long long>(i) * stepMs;
        char date[32], sub[8];
        std::snprintf(date, sizeof date, "2026:05:01 %02lld:%02lld:%02lld", ms / 3600000 % 24, ms / 60000 % 60,
            ms / 1000 % 60);
        std::snprintf(sub, sizeof sub, "%03lld", ms % 1000);
        // The part from the last slash on is kept, slash included, so each photo's path must
        // contain one. Photos with equal file names would overwrite each other's copies.
        paths.push_back(folder + photos[i].substr(photos[i].rfind('/')));
        writeWhole(paths.back(), withCameraExif(readWhole(photos[i]), date, sub));
    }
    return paths;
}

std::vector<std::string> makePhotos(int count, const std::string& folder, const std::string& name, int width,
    int height, bool progressive, int orientation, bool withThumbnail)
{
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        char file[64];
        std::snprintf(file, sizeof file, "/%s-%02d.jpg", name.c_str(), i);
        paths.push_back(folder + file);
        // Seeds depend only on the index, so two series of the same size hold the same pictures.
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
            // Zero padding makes the order by name match the order of creation, up to 100 copies
            // of 1000 photos.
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

bool makeLinkedFolder(
    const std::string& scratch, const std::string& folder, int photos, std::optional<unsigned> selectionSeed)
{
    makePath(folder);
    const int originals = 4;
    for (int k = 0; k < originals; ++k)
        writePhotoJpeg(scratch + "/original-" + std::to_string(k) + ".jpg", 64, 48, false,
            static_cast<std::uint32_t>(k + 1));
    for (int i = 0; i < photos; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/IMG_%06d.JPG", i);
        const std::string original = scratch + "/original-" + std::to_string(i % originals) + ".jpg";
        // The originals take turns. Each one's own name counts as a link too, so ext4's limit
        // allows 4 * 64,999 = 259,996 photos.
        if (::link(original.c_str(), (folder + name).c_str()) != 0) {
            std::perror("link");
            return false;
        }
    }
    if (!selectionSeed)
        return true;
    // The standard fixes this engine's output, so a seed gives the same selection everywhere. Each
    // photo uses six draws, so its flags do not depend on how many photos follow.
    std::mt19937 random(*selectionSeed);
    std::ofstream file(folder + "/SELECT.TXT", std::ios::binary);
    for (int n = 1; n <= 6; ++n)
        file << categoryNameKey(n) << "=分類名稱可修改_0" << n << "\r\n";
    for (int i = 0; i < photos; ++i) {
        // Ten flags are written, but only the first six are drawn; the last four stay '0'.
        std::string flags(10, '0');
        for (int n = 0; n < 6; ++n)
            flags[static_cast<std::size_t>(n)] = random() % 4 == 0 ? '1' : '0';
        file << photoKey(i) << "=" << flags << "\r\n";
    }
    return true;
}

std::string makeFolder24(const std::string& scratch, const std::string& name, int copies)
{
    // The originals get a folder of their own, so that the other one lists nothing but the links,
    // ten per copy.
    const std::string source = scratch + "/" + name + "-source";
    const std::string folder = scratch + "/" + name;
    makePath(source);
    makePath(folder);
    std::vector<std::string> photos = makePhotos(5, source, "base", 6000, 4000, false);
    // Both series use seeds 1 ... 5, so base-00 and prog-00 show the same picture and differ only
    // in their coding.
    for (const auto& path : makePhotos(5, source, "prog", 6000, 4000, true))
        photos.push_back(path);
    linkCopies(photos, folder, copies);
    return folder;
}

} // namespace pelamira::bench
