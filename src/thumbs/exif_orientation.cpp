/*
 * Walks the first directory of the TIFF data behind the Exif header until it meets the orientation
 * tag. The II or MM mark sets the byte order for a TiffData, whose offsets count from that mark.
 * Its reads check nothing themselves, so a range has to pass has() or the size test first. The
 * first orientation entry settles the result, even when its type or value is unusable.
 */
#include "thumbs/exif_orientation.h"

#include <cstdint>
#include <cstring>

namespace pelamira {

namespace {

constexpr unsigned kOrientationTag = 0x0112;
constexpr unsigned kTypeShort = 3;
constexpr unsigned kTypeLong = 4;
constexpr std::size_t kEntrySize = 12;

// The TIFF structure inside the segment, read in its own byte order.
class TiffData {
public:
    TiffData(const unsigned char* data, std::size_t size, bool bigEndian)
        : data_(data)
        , size_(size)
        , bigEndian_(bigEndian)
    {
    }

    bool has(std::uint64_t offset, std::uint64_t length) const
    {
        // The order matters: once offset is within size_, the subtraction cannot wrap, as offset +
        // length might.
        return offset <= size_ && length <= size_ - offset;
    }
    unsigned read16(std::size_t offset) const
    {
        const unsigned a = data_[offset];
        const unsigned b = data_[offset + 1];
        return bigEndian_ ? (a << 8 | b) : (b << 8 | a);
    }
    std::uint32_t read32(std::size_t offset) const
    {
        const std::uint32_t high = read16(bigEndian_ ? offset : offset + 2);
        const std::uint32_t low = read16(bigEndian_ ? offset + 2 : offset);
        return high << 16 | low;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
    bool bigEndian_;
};

} // namespace

int exifOrientation(const unsigned char* data, std::size_t size)
{
    static const unsigned char kExifHeader[6] = { 'E', 'x', 'i', 'f', 0, 0 };
    if (data == nullptr || size < sizeof kExifHeader
        || std::memcmp(data, kExifHeader, sizeof kExifHeader) != 0)
        return 0;
    const unsigned char* tiff = data + sizeof kExifHeader;
    const std::size_t tiffSize = size - sizeof kExifHeader;
    // These 8 bytes hold the byte order, the 42 and the directory's offset, so the reads at 2 and
    // 4 need no has().
    if (tiffSize < 8)
        return 0;
    bool bigEndian = false;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else if (!(tiff[0] == 'I' && tiff[1] == 'I'))
        return 0;
    const TiffData t(tiff, tiffSize, bigEndian);
    if (t.read16(2) != 42)
        return 0;
    const std::uint64_t directory = t.read32(4);
    if (!t.has(directory, 2))
        return 0;
    const unsigned count = t.read16(static_cast<std::size_t>(directory));
    for (unsigned i = 0; i < count; ++i) {
        // With the directory at 8, entry 1 starts at 8 + 2 + 12 = 22; 64 bits keep a huge offset
        // from wrapping.
        const std::uint64_t entry = directory + 2 + std::uint64_t(i) * kEntrySize;
        if (!t.has(entry, kEntrySize))
            return 0;
        const auto at = static_cast<std::size_t>(entry);
        if (t.read16(at) != kOrientationTag)
            continue;
        const unsigned type = t.read16(at + 2);
        if (t.read32(at + 4) < 1)
            return 0;
        // A single value sits in the entry itself, at the start of its value field.
        unsigned value = 0;
        // A big-endian SHORT 6 is stored as 00 06 00 00, which read32() would take for 393216.
        if (type == kTypeShort)
            value = t.read16(at + 8);
        else if (type == kTypeLong)
            value = t.read32(at + 8) > 8 ? 0 : static_cast<unsigned>(t.read32(at + 8));
        else
            return 0;
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 0;
    }
    return 0;
}

} // namespace pelamira
