#include "formats/exif_thumbnail.h"

#include "formats/tiff_reader.h"

#include <cstdint>
#include <cstring>

namespace pelamira {

namespace {

constexpr unsigned kOffsetTag = 0x0201;
constexpr unsigned kLengthTag = 0x0202;
// No real directory holds more; a count beyond it is damage, and a loop over it a waste.
constexpr unsigned kMaxEntries = 1000;

// A single SHORT or LONG; nothing for another type or count.
std::optional<std::uint32_t> singleValue(const TiffReader& tiff, const TiffEntry& entry)
{
    if (entry.count != 1 || (entry.type != tiff::kShort && entry.type != tiff::kLong))
        return std::nullopt;
    return tiff.unsignedValue(entry);
}

} // namespace

std::optional<ByteRange> exifThumbnail(const unsigned char* data, std::size_t size)
{
    static const unsigned char kExifHeader[6] = { 'E', 'x', 'i', 'f', 0, 0 };
    if (data == nullptr || size < sizeof kExifHeader || std::memcmp(data, kExifHeader, sizeof kExifHeader) != 0)
        return std::nullopt;
    const std::optional<TiffReader> opened = TiffReader::open(data + sizeof kExifHeader, size - sizeof kExifHeader);
    if (!opened)
        return std::nullopt;
    const TiffReader& tiff = *opened;

    // IFD0's entries are skipped; the word after them points at IFD1.
    const std::uint32_t first = tiff.firstDirectory();
    const std::optional<unsigned> firstCount = tiff.entryCount(first);
    if (!firstCount || *firstCount > kMaxEntries)
        return std::nullopt;
    const std::optional<std::uint32_t> second = tiff.nextDirectory(first);
    // Zero: no second directory. Pointing back at the first would be a loop in other readers.
    if (!second || *second == 0 || *second == first)
        return std::nullopt;
    const std::optional<unsigned> count = tiff.entryCount(*second);
    if (!count || *count > kMaxEntries)
        return std::nullopt;
    // Every entry must be whole, not only those before the two wanted.
    if (*count > 0 && !tiff.entry(*second, *count - 1))
        return std::nullopt;

    std::optional<std::uint32_t> offset;
    std::optional<std::uint32_t> length;
    tiff.forEachEntry(*second, [&](const TiffEntry& entry) {
        if (entry.tag == kOffsetTag)
            offset = singleValue(tiff, entry);
        else if (entry.tag == kLengthTag)
            length = singleValue(tiff, entry);
        return true;
    });
    if (!offset || !length || *length < 4 || !tiff.has(*offset, *length))
        return std::nullopt;
    const unsigned char* jpeg = tiff.bytes(*offset);
    if (jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return std::nullopt;
    return ByteRange { sizeof kExifHeader + *offset, *length };
}

} // namespace pelamira
