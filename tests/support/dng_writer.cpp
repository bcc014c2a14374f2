/*
 * Builds a small little-endian DNG in memory. encodeDng turns the picture levels into a raw mosaic
 * and collects tag entries; TiffBuilder gathers directories and data parts, then works out where
 * each one lies before it writes the bytes in the same order. Entries refer to directories and
 * parts by the numbers returned when these were added, so a target has to be added before a
 * pointer to it can be made. setFirst has to come before build, or the header points at no
 * directory.
 */
#include "support/dng_writer.h"

#include <algorithm>
#include <vector>

namespace pelamira::test {

namespace {

constexpr unsigned kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kSRational = 10;

unsigned typeSize(unsigned type)
{
    return type == kShort ? 2 : type == kLong ? 4 : type == kSRational ? 8 : 1;
}

// When pointsAt is not negative, build writes the target's offset instead of values; the four
// placeholder bytes still tell the layout that the value fits the entry.
struct Entry {
    unsigned tag;
    unsigned type;
    std::uint32_t count;
    std::string values; // little-endian bytes, count * size of the type
    // Patched once the layout is known: the value is the offset of a part of the file.
    int pointsAt = -1;
};

std::string le16(unsigned v)
{
    return { static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF) };
}

std::string le32(std::uint32_t v)
{
    return le16(v & 0xFFFF) + le16(v >> 16);
}

// count is the number of values, not bytes: { 8, 8, 8 } gives count 3 and six bytes, too long to
// stand in the entry itself.
Entry shorts(unsigned tag, std::vector<unsigned> values)
{
    std::string bytes;
    for (unsigned v : values)
        bytes += le16(v);
    return { tag, kShort, static_cast<std::uint32_t>(values.size()), bytes };
}

Entry longValue(unsigned tag, std::uint32_t value)
{
    return { tag, kLong, 1, le32(value) };
}

Entry ascii(unsigned tag, const std::string& text)
{
    return { tag, kAscii, static_cast<std::uint32_t>(text.size() + 1), text + std::string(1, '\0') };
}

Entry pointer(unsigned tag, int part)
{
    Entry e { tag, kLong, 1, le32(0) };
    e.pointsAt = part;
    return e;
}

// A TIFF file laid out as: header, then each directory followed by its out-of-line values, then
// the data parts (preview, raw strip) that entries point at.
class TiffBuilder {
public:
    // Entries may come in any order: TIFF wants them ascending by tag, and sorting here breaks no
    // pointer because pointers hold numbers, not positions.
    int addDirectory(std::vector<Entry> entries)
    {
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        directories_.push_back(std::move(entries));
        return static_cast<int>(directories_.size() - 1) | kDirectoryBit;
    }
    // The directory that the header points at.
    void setFirst(int directory) { first_ = directory; }
    int addPart(std::string bytes)
    {
        parts_.push_back(std::move(bytes));
        return static_cast<int>(parts_.size() - 1);
    }
    std::string build() const
    {
        // Offsets: directories first (each with its values), then parts.
        std::vector<std::uint32_t> directoryAt(directories_.size());
        std::uint32_t at = 8;
        for (std::size_t d = 0; d < directories_.size(); ++d) {
            directoryAt[d] = at;
            // Two bytes of entry count, 12 an entry and a 4-byte link: 20 entries take 246.
            at += 2 + 12 * static_cast<std::uint32_t>(directories_[d].size()) + 4;
            for (const Entry& e : directories_[d])
                if (e.values.size() > 4)
                    at += static_cast<std::uint32_t>((e.values.size() + 1) & ~std::size_t(1));
        }
        std::vector<std::uint32_t> partAt(parts_.size());
        for (std::size_t p = 0; p < parts_.size(); ++p) {
            partAt[p] = at;
            // Matches the padding of the last loop, where the file's size is even before each
            // part.
            at += static_cast<std::uint32_t>((parts_[p].size() + 1) & ~std::size_t(1));
        }
        const auto offsetOf = [&](int ref) {
            return (ref & kDirectoryBit) ? directoryAt[static_cast<std::size_t>(ref & ~kDirectoryBit)]
                                         : partAt[static_cast<std::size_t>(ref)];
        };
        std::string out = "II" + le16(42) + le32(first_ >= 0 ? offsetOf(first_) : 0);
        for (std::size_t d = 0; d < directories_.size(); ++d) {
            const auto& entries = directories_[d];
            std::uint32_t valuesAt = directoryAt[d] + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
            std::string values;
            out += le16(static_cast<unsigned>(entries.size()));
            for (const Entry& e : entries) {
                std::string v = e.pointsAt >= 0 ? le32(offsetOf(e.pointsAt)) : e.values;
                out += le16(e.tag) + le16(e.type) + le32(e.count);
                if (v.size() <= 4) {
                    v.resize(4, '\0');
                    out += v;
                } else {
                    out += le32(valuesAt + static_cast<std::uint32_t>(values.size()));
                    values += v;
                    if (values.size() % 2)
                        values += '\0';
                }
            }
            // Link 0 ends the chain after each directory: the others are reached through pointer
            // entries.
            out += le32(0) + values;
        }
        for (const std::string& part : parts_) {
            out += part;
            if (out.size() % 2)
                out += '\0';
        }
        return out;
    }

private:
    // Tells directory numbers from part numbers, which both start at 0: directory 1 is 16777217,
    // part 1 is 1. References are not negative, so -1 can mean none.
    static constexpr int kDirectoryBit = 1 << 24;
    int first_ = -1;
    std::vector<std::vector<Entry>> directories_;
    std::vector<std::string> parts_;
};

} // namespace

std::string encodeDng(const DngContent& c)
{
    // Parts first, so that their references are plain indexes; directories reference each other
    // through the builder's directory numbers.
    std::string mosaic;
    mosaic.reserve(static_cast<std::size_t>(c.rawWidth) * c.rawHeight * 2);
    for (int y = 0; y < c.rawHeight; ++y) {
        // A shift by 2 quarters the level, 3000 to 750; with 48 rows it starts at row 24.
        const unsigned shift = c.darkLowerHalf && y >= c.rawHeight / 2 ? 2 : 0;
        for (int x = 0; x < c.rawWidth; ++x)
            mosaic += le16((y % 2 == 0) ? (x % 2 == 0 ? c.red : c.green) >> shift
                                        : (x % 2 == 0 ? c.green : c.blue) >> shift);
    }

    TiffBuilder tiff;
    const int rawPart = tiff.addPart(mosaic);
    const int previewPart = c.preview.empty() ? -1 : tiff.addPart(c.preview);

    // The whole mosaic is one strip: 278 holds the full height and 279 the byte count, 6144 for 64
    // by 48 samples.
    std::vector<Entry> raw = { longValue(254, 0), longValue(256, static_cast<std::uint32_t>(c.rawWidth)),
        longValue(257, static_cast<std::uint32_t>(c.rawHeight)), shorts(258, { 16 }), shorts(259, { 1 }),
        shorts(262, { 32803 }), pointer(273, rawPart), shorts(277, { 1 }),
        longValue(278, static_cast<std::uint32_t>(c.rawHeight)),
        longValue(279, static_cast<std::uint32_t>(mosaic.size())), shorts(33421, { 2, 2 }),
        { 33422, kByte, 4, std::string("\0\1\1\2", 4) }, shorts(50717, { 4095 }) };

    // Numerator and denominator pairs of a 3 by 3 matrix: i = 0, 4 and 8 are the diagonal and get
    // 1/1, the rest 0/1.
    std::string identity;
    for (int i = 0; i < 9; ++i)
        identity += le32(i % 4 == 0 ? 1 : 0) + le32(1);
    std::vector<Entry> camera = { ascii(271, "Pelamira"), ascii(272, "Test Camera"),
        shorts(274, { static_cast<unsigned>(c.orientation) }), { 50706, kByte, 4, std::string("\1\4\0\0", 4) },
        ascii(50708, "Pelamira Test Camera"), { 50721, kSRational, 9, identity }, shorts(50778, { 21 }) };

    // The Exif directory: the capture time and how the photo was taken.
    std::vector<Entry> exifEntries;
    if (!c.dateTimeOriginal.empty())
        exifEntries.push_back(ascii(36867, c.dateTimeOriginal));
    // false asks for little-endian, as the "II" header promises.
    for (const ExifField& field : c.exif)
        exifEntries.push_back({ field.tag, field.type, field.count, field.valueBytes(false) });
    const int exif = exifEntries.empty() ? -1 : tiff.addDirectory(exifEntries);

    std::vector<Entry> first = camera;
    if (exif >= 0)
        first.push_back(pointer(34665, exif));
    // With a preview the raw entries move to a directory of their own that tag 330 points at.
    // Width and height are written as the content states them, 279 holds the preview's real size.
    if (previewPart >= 0) {
        const int sub = tiff.addDirectory(raw);
        first.insert(first.end(), { longValue(254, 1), longValue(256, static_cast<std::uint32_t>(c.previewWidth)),
            longValue(257, static_cast<std::uint32_t>(c.previewHeight)), shorts(258, { 8, 8, 8 }), shorts(259, { 7 }),
            shorts(262, { 6 }), pointer(273, previewPart), shorts(277, { 3 }),
            longValue(278, static_cast<std::uint32_t>(c.previewHeight)),
            longValue(279, static_cast<std::uint32_t>(c.preview.size())), pointer(330, sub) });
    } else {
        first.insert(first.end(), raw.begin(), raw.end());
    }
    // Added last because it points at the other directories; its place in the file does not
    // matter, as the header holds its offset.
    tiff.setFirst(tiff.addDirectory(first));
    return tiff.build();
}

} // namespace pelamira::test
