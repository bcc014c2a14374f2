#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pelamira {

// TIFF's field types that the program reads.
namespace tiff {
constexpr unsigned kByte = 1;
constexpr unsigned kAscii = 2;
constexpr unsigned kShort = 3;
constexpr unsigned kLong = 4;
constexpr unsigned kRational = 5;
constexpr unsigned kUndefined = 7;
constexpr unsigned kSignedShort = 8;
constexpr unsigned kSignedLong = 9;
constexpr unsigned kSignedRational = 10;
constexpr unsigned kIfd = 13;
constexpr unsigned kUtf8 = 129; // Exif 3.0's text in UTF-8
} // namespace tiff

// One entry of an image directory: its tag, type and count, and where the entry itself lies.
struct TiffEntry {
    unsigned tag = 0;
    unsigned type = 0;
    std::uint32_t count = 0;
    std::size_t at = 0; // offset of the entry's 12 bytes in the structure
};

struct TiffRational {
    std::int64_t numerator = 0;
    std::int64_t denominator = 0;
    bool operator==(const TiffRational&) const = default;
};

// A TIFF structure held in memory: the content of an Exif segment after "Exif\0\0", or the start
// of a TIFF-based raw file (its first image directory, the SubIFDs and the Exif directory it
// points to). It is read in its own byte order, and every offset and count is checked against the
// structure's size: damaged data gives nothing, never a read outside it.
class TiffReader {
public:
    // The structure at `data` when it starts with a TIFF header ("II" or "MM", then 42).
    static std::optional<TiffReader> open(const unsigned char* data, std::size_t size);

    bool bigEndian() const { return bigEndian_; }
    std::size_t size() const { return size_; }
    // Where the first image directory lies (not checked: directories check their own place).
    std::uint32_t firstDirectory() const { return read32(4); }

    bool has(std::uint64_t offset, std::uint64_t length) const
    {
        return offset <= size_ && length <= size_ - offset;
    }
    // Reads within what has() allowed.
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
    const unsigned char* bytes(std::size_t offset) const { return data_ + offset; }

    // The number of entries of the directory at `directory`; nullopt when its count lies outside.
    std::optional<unsigned> entryCount(std::uint64_t directory) const;
    // Whether every entry of the directory and the link after them lie inside.
    bool wholeDirectory(std::uint64_t directory) const;
    // The link after the directory's entries: where the next directory lies (0: none); nullopt
    // when the link lies outside.
    std::optional<std::uint32_t> nextDirectory(std::uint64_t directory) const;
    // The entry `index` of the directory, when it lies inside.
    std::optional<TiffEntry> entry(std::uint64_t directory, unsigned index) const;

    // Calls visit(entry) for each entry of the directory in order; stops at the first entry that
    // is cut off, or when visit returns false.
    template <typename Visit> void forEachEntry(std::uint64_t directory, Visit visit) const
    {
        const std::optional<unsigned> count = entryCount(directory);
        for (unsigned i = 0; count && i < *count; ++i) {
            const std::optional<TiffEntry> e = entry(directory, i);
            if (!e || !visit(*e))
                return;
        }
    }

    // Where the entry's values lie (in the entry itself when they take four bytes or fewer);
    // nullopt for a type of unknown size or values that lie outside.
    std::optional<std::size_t> valuesAt(const TiffEntry& entry) const;
    // Value `index` of a BYTE, SHORT, LONG or IFD entry.
    std::optional<std::uint32_t> unsignedValue(const TiffEntry& entry, std::uint32_t index = 0) const;
    // Value `index` of a RATIONAL or SRATIONAL entry, as it is stored (the denominator may be 0).
    std::optional<TiffRational> rational(const TiffEntry& entry, std::uint32_t index = 0) const;
    // Value `index` of a SHORT, LONG, SSHORT or SLONG entry, signed as its type says.
    std::optional<std::int64_t> integerValue(const TiffEntry& entry, std::uint32_t index = 0) const;
    // The text of an ASCII (or UTF-8) entry, up to its first NUL.
    std::optional<std::string_view> ascii(const TiffEntry& entry) const;

private:
    // Where value `index` of the entry lies.
    std::optional<std::size_t> valueAt(const TiffEntry& entry, std::uint32_t index) const;

    TiffReader(const unsigned char* data, std::size_t size, bool bigEndian)
        : data_(data)
        , size_(size)
        , bigEndian_(bigEndian)
    {
    }

    const unsigned char* data_;
    std::size_t size_;
    bool bigEndian_;
};

} // namespace pelamira
