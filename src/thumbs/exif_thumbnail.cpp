#include "thumbs/exif_thumbnail.h"

#include <cstdint>
#include <cstring>

namespace pelamira {

namespace {

constexpr unsigned kOffsetTag = 0x0201;
constexpr unsigned kLengthTag = 0x0202;
constexpr unsigned kTypeShort = 3;
constexpr unsigned kTypeLong = 4;
constexpr std::size_t kEntrySize = 12;
// No real directory holds more; a count beyond it is damage, and a loop over it a waste.
constexpr unsigned kMaxEntries = 1000;

// The TIFF structure behind the segment's "Exif\0\0", read in its own byte order; every read is
// checked against the structure's size.
class Tiff {
public:
    Tiff(const unsigned char* data, std::size_t size, bool bigEndian)
        : data_(data)
        , size_(size)
        , bigEndian_(bigEndian)
    {
    }

    bool has(std::uint64_t offset, std::uint64_t length) const
    {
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
    // A single SHORT or LONG held in the entry itself; nothing for another type or count.
    std::optional<std::uint32_t> value(std::size_t entry) const
    {
        const unsigned type = read16(entry + 2);
        if (read32(entry + 4) != 1)
            return std::nullopt;
        if (type == kTypeLong)
            return read32(entry + 8);
        if (type == kTypeShort)
            return read16(entry + 8);
        return std::nullopt;
    }
    const unsigned char* at(std::size_t offset) const { return data_ + offset; }

private:
    const unsigned char* data_;
    std::size_t size_;
    bool bigEndian_;
};

} // namespace

std::optional<ByteRange> exifThumbnail(const unsigned char* data, std::size_t size)
{
    static const unsigned char kExifHeader[6] = { 'E', 'x', 'i', 'f', 0, 0 };
    if (data == nullptr || size < sizeof kExifHeader + 8
        || std::memcmp(data, kExifHeader, sizeof kExifHeader) != 0)
        return std::nullopt;
    const unsigned char* tiffData = data + sizeof kExifHeader;
    const std::size_t tiffSize = size - sizeof kExifHeader;
    bool bigEndian = false;
    if (tiffData[0] == 'M' && tiffData[1] == 'M')
        bigEndian = true;
    else if (!(tiffData[0] == 'I' && tiffData[1] == 'I'))
        return std::nullopt;
    const Tiff tiff(tiffData, tiffSize, bigEndian);
    if (tiff.read16(2) != 42)
        return std::nullopt;

    // IFD0's entries are skipped; the word after them points at IFD1.
    const std::uint64_t first = tiff.read32(4);
    if (!tiff.has(first, 2))
        return std::nullopt;
    const unsigned firstCount = tiff.read16(static_cast<std::size_t>(first));
    if (firstCount > kMaxEntries)
        return std::nullopt;
    const std::uint64_t link = first + 2 + std::uint64_t(firstCount) * kEntrySize;
    if (!tiff.has(link, 4))
        return std::nullopt;
    const std::uint64_t second = tiff.read32(static_cast<std::size_t>(link));
    // Zero: no second directory. Pointing back at the first would be a loop in other readers.
    if (second == 0 || second == first || !tiff.has(second, 2))
        return std::nullopt;
    const unsigned count = tiff.read16(static_cast<std::size_t>(second));
    if (count > kMaxEntries)
        return std::nullopt;

    std::optional<std::uint32_t> offset;
    std::optional<std::uint32_t> length;
    for (unsigned i = 0; i < count; ++i) {
        const std::uint64_t entry = second + 2 + std::uint64_t(i) * kEntrySize;
        if (!tiff.has(entry, kEntrySize))
            return std::nullopt;
        const auto at = static_cast<std::size_t>(entry);
        const unsigned tag = tiff.read16(at);
        if (tag == kOffsetTag)
            offset = tiff.value(at);
        else if (tag == kLengthTag)
            length = tiff.value(at);
    }
    if (!offset || !length || *length < 4 || !tiff.has(*offset, *length))
        return std::nullopt;
    const unsigned char* jpeg = tiff.at(*offset);
    if (jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return std::nullopt;
    return ByteRange { sizeof kExifHeader + *offset, *length };
}

} // namespace pelamira
