/*
 * Decodes image directories and their values from a block of memory that the reader does not own.
 * After open has settled the byte order, a caller fetches entries from a directory and hands each
 * to a getter for its type. The getters reject other types, then locate the value through
 * valuesAt, which checks the bounds, and only then read. Positions are summed in 64 bits, so
 * 32-bit numbers from the file cannot wrap. The block must outlive the reader and the views ascii
 * returns.
 */
#include "formats/tiff_reader.h"

namespace pelamira {

namespace {

// Two bytes of tag, two of type, four of count, and four that hold the values or their offset.
constexpr std::size_t kEntrySize = 12;

// Bytes of one value of the type; 0 for a type the program does not know.
unsigned typeSize(unsigned type)
{
    switch (type) {
    case tiff::kByte:
    case tiff::kAscii:
    case 6: // SBYTE
    case tiff::kUndefined:
    case tiff::kUtf8:
        return 1;
    case tiff::kShort:
    case tiff::kSignedShort:
        return 2;
    case tiff::kLong:
    case tiff::kSignedLong:
    case 11: // FLOAT
    case tiff::kIfd:
        return 4;
    case tiff::kRational:
    case tiff::kSignedRational:
    case 12: // DOUBLE
        return 8;
    default:
        return 0;
    }
}

} // namespace

std::optional<TiffReader> TiffReader::open(const unsigned char* data, std::size_t size)
{
    // Eight bytes cover the byte order mark, the 42 and the first directory's offset, so
    // firstDirectory can read without a check.
    if (data == nullptr || size < 8)
        return std::nullopt;
    bool bigEndian = false;
    if (data[0] == 'M' && data[1] == 'M')
        bigEndian = true;
    else if (!(data[0] == 'I' && data[1] == 'I'))
        return std::nullopt;
    // The reader is built before the 42 is checked because read16 needs the byte order to read it.
    const TiffReader reader(data, size, bigEndian);
    if (reader.read16(2) != 42)
        return std::nullopt;
    return reader;
}

std::optional<unsigned> TiffReader::entryCount(std::uint64_t directory) const
{
    if (!has(directory, 2))
        return std::nullopt;
    return read16(static_cast<std::size_t>(directory));
}

bool TiffReader::wholeDirectory(std::uint64_t directory) const
{
    const std::optional<unsigned> count = entryCount(directory);
    // Three entries need 3 * 12 + 4 = 40 bytes after the two-byte count.
    return count && has(directory + 2, std::uint64_t(*count) * kEntrySize + 4);
}

std::optional<std::uint32_t> TiffReader::nextDirectory(std::uint64_t directory) const
{
    const std::optional<unsigned> count = entryCount(directory);
    if (!count)
        return std::nullopt;
    const std::uint64_t link = directory + 2 + std::uint64_t(*count) * kEntrySize;
    if (!has(link, 4))
        return std::nullopt;
    return read32(static_cast<std::size_t>(link));
}

std::optional<TiffEntry> TiffReader::entry(std::uint64_t directory, unsigned index) const
{
    // The index is not compared with the directory's count; the caller keeps to it, as
    // forEachEntry does. In a directory at 8, entry 2 lies at 8 + 2 + 24 = 34.
    const std::uint64_t at = directory + 2 + std::uint64_t(index) * kEntrySize;
    if (!has(at, kEntrySize))
        return std::nullopt;
    const auto offset = static_cast<std::size_t>(at);
    return TiffEntry { read16(offset), read16(offset + 2), read32(offset + 4), offset };
}

std::optional<std::size_t> TiffReader::valuesAt(const TiffEntry& entry) const
{
    const unsigned size = typeSize(entry.type);
    if (size == 0)
        return std::nullopt;
    // Widened first, since a 32-bit count times 8 can exceed 32 bits.
    const std::uint64_t length = std::uint64_t(entry.count) * size;
    // Two SHORTs fill the four-byte field itself; one RATIONAL needs eight bytes, so the field
    // holds an offset. This read is unchecked and relies on an entry obtained from entry(), whose
    // 12 bytes are known to lie inside.
    const std::uint64_t offset = length <= 4 ? entry.at + 8 : read32(entry.at + 8);
    if (!has(offset, length))
        return std::nullopt;
    return static_cast<std::size_t>(offset);
}

std::optional<std::size_t> TiffReader::valueAt(const TiffEntry& entry, std::uint32_t index) const
{
    if (index >= entry.count)
        return std::nullopt;
    const std::optional<std::size_t> at = valuesAt(entry);
    if (!at)
        return std::nullopt;
    // valuesAt has checked the room for all values, so an index below the count stays inside.
    return *at + std::size_t(index) * typeSize(entry.type);
}

std::optional<std::uint32_t> TiffReader::unsignedValue(const TiffEntry& entry, std::uint32_t index) const
{
    // Signed types are refused, not reinterpreted as large positive numbers.
    if (entry.type != tiff::kByte && entry.type != tiff::kShort && entry.type != tiff::kLong
        && entry.type != tiff::kIfd)
        return std::nullopt;
    const std::optional<std::size_t> at = valueAt(entry, index);
    if (!at)
        return std::nullopt;
    const unsigned size = typeSize(entry.type);
    return size == 1 ? data_[*at] : size == 2 ? read16(*at) : read32(*at);
}

std::optional<std::int64_t> TiffReader::integerValue(const TiffEntry& entry, std::uint32_t index) const
{
    if (entry.type == tiff::kShort || entry.type == tiff::kLong) {
        if (const auto value = unsignedValue(entry, index))
            return *value;
        return std::nullopt;
    }
    if (entry.type != tiff::kSignedShort && entry.type != tiff::kSignedLong)
        return std::nullopt;
    const std::optional<std::size_t> at = valueAt(entry, index);
    if (!at)
        return std::nullopt;
    // The narrow cast restores the sign before widening: 0xFFFF becomes -1 here, but 65535 as a
    // SHORT above.
    if (entry.type == tiff::kSignedShort)
        return static_cast<std::int16_t>(read16(*at));
    return static_cast<std::int32_t>(read32(*at));
}

std::optional<TiffRational> TiffReader::rational(const TiffEntry& entry, std::uint32_t index) const
{
    if (entry.type != tiff::kRational && entry.type != tiff::kSignedRational)
        return std::nullopt;
    const std::optional<std::size_t> at = valueAt(entry, index);
    if (!at)
        return std::nullopt;
    const std::uint32_t numerator = read32(*at);
    const std::uint32_t denominator = read32(*at + 4);
    // The signed case goes through 32 bits first, so 0xFFFFFFFF becomes -1; unsigned it stays
    // 4294967295.
    if (entry.type == tiff::kSignedRational)
        return TiffRational { static_cast<std::int32_t>(numerator), static_cast<std::int32_t>(denominator) };
    return TiffRational { numerator, denominator };
}

std::optional<std::string_view> TiffReader::ascii(const TiffEntry& entry) const
{
    if (entry.type != tiff::kAscii && entry.type != tiff::kUtf8)
        return std::nullopt;
    const std::optional<std::size_t> at = valuesAt(entry);
    if (!at)
        return std::nullopt;
    // The count serves as the length because both accepted types take one byte per value. Text
    // without a NUL is returned whole.
    std::string_view text(reinterpret_cast<const char*>(data_) + *at, entry.count);
    return text.substr(0, text.find('\0'));
}

} // namespace pelamira
