/*
 * Writes image directory entries as the bytes of a JPEG's Exif segment in either byte order. The
 * factory functions fill an ExifField with numbers or with finished bytes, valueBytes turns it
 * into file order, and directory places the results inside or after the entries. exifFieldsSegment
 * joins one or two directories behind a TIFF header and wraps them in the segment; encodeDng takes
 * only valueBytes and does its own layout.
 */
#include "support/exif_writer.h"

namespace pelamira::test {

namespace {

constexpr unsigned kShort = 3, kLong = 4, kRational = 5, kSignedShort = 8, kSignedLong = 9,
                   kSignedRational = 10;
constexpr unsigned kExifDirectoryTag = 0x8769;

class Bytes {
public:
    explicit Bytes(bool bigEndian)
        : bigEndian_(bigEndian)
    {
    }
    void put16(std::uint32_t v)
    {
        const char high = static_cast<char>((v >> 8) & 0xFF), low = static_cast<char>(v & 0xFF);
        text += bigEndian_ ? std::string { high, low } : std::string { low, high };
    }
    void put32(std::uint32_t v)
    {
        // Big-endian puts the high half first: 8 becomes 00 00 00 08, otherwise 08 00 00 00.
        put16(bigEndian_ ? v >> 16 : v & 0xFFFF);
        put16(bigEndian_ ? v & 0xFFFF : v >> 16);
    }
    std::string text;

private:
    bool bigEndian_;
};

// A directory at `at` with its entries, the link 0 and then the values that do not fit an entry.
std::string directory(const std::vector<ExifField>& fields, std::uint32_t at, bool bigEndian)
{
    Bytes entries(bigEndian);
    std::string outside;
    // Where the outside values begin: one entry in a directory at 8 gives 8 + 2 + 12 + 4 = 26.
    const auto valuesAt = at + 2 + 12 * static_cast<std::uint32_t>(fields.size()) + 4;
    entries.put16(static_cast<std::uint32_t>(fields.size()));
    for (const ExifField& field : fields) {
        std::string values = field.valueBytes(bigEndian);
        entries.put16(field.tag);
        entries.put16(field.type);
        entries.put32(field.count);
        if (values.size() <= 4) {
            // Short values stand at the start of the field in both byte orders: a big-endian SHORT
            // 1 becomes 00 01 00 00.
            values.resize(4, '\0');
            entries.text += values;
        } else {
            entries.put32(valuesAt + static_cast<std::uint32_t>(outside.size()));
            outside += values;
            if (outside.size() % 2)
                outside += '\0';
        }
    }
    entries.put32(0);
    return entries.text + outside;
}

} // namespace

// numbers stays empty, which makes valueBytes return bytes as they are; the count includes the
// NUL.
ExifField ExifField::text(unsigned tag, const std::string& value, unsigned type)
{
    ExifField field { tag, type, static_cast<std::uint32_t>(value.size() + 1), {}, value };
    field.bytes += '\0';
    return field;
}

ExifField ExifField::shorts(unsigned tag, std::vector<std::uint32_t> values)
{
    const auto count = static_cast<std::uint32_t>(values.size());
    return { tag, kShort, count, std::move(values), {} };
}

ExifField ExifField::longs(unsigned tag, std::vector<std::uint32_t> values)
{
    const auto count = static_cast<std::uint32_t>(values.size());
    return { tag, kLong, count, std::move(values), {} };
}

ExifField ExifField::rational(unsigned tag, std::uint32_t numerator, std::uint32_t denominator)
{
    return { tag, kRational, 1, { numerator, denominator }, {} };
}

// The casts keep the two's complement bits: -1 becomes 0xFFFFFFFF.
ExifField ExifField::signedRational(unsigned tag, std::int32_t numerator, std::int32_t denominator)
{
    return { tag, kSignedRational, 1,
        { static_cast<std::uint32_t>(numerator), static_cast<std::uint32_t>(denominator) }, {} };
}

std::string ExifField::valueBytes(bool bigEndian) const
{
    if (numbers.empty())
        return bytes;
    Bytes out(bigEndian);
    for (const std::uint32_t number : numbers) {
        // The type sets the width: shorts keep the low 16 bits, types not named here the low 8.
        if (type == kShort || type == kSignedShort)
            out.put16(number & 0xFFFF);
        else if (type == kLong || type == kSignedLong || type == kRational || type == kSignedRational)
            out.put32(number);
        else
            out.text += static_cast<char>(number & 0xFF);
    }
    return out.text;
}

std::string exifFieldsSegment(
    const std::vector<ExifField>& first, const std::vector<ExifField>& exif, bool bigEndian)
{
    std::vector<ExifField> firstFields = first;
    if (!exif.empty())
        firstFields.push_back(ExifField::longs(kExifDirectoryTag, { 0 }));
    // The first directory's size does not depend on where the Exif directory lies.
    const std::uint32_t exifAt
        = 8 + static_cast<std::uint32_t>(directory(firstFields, 8, bigEndian).size());
    // The pointer was added last, so back() is it. With no other entry the first directory takes
    // 18 bytes and exifAt is 26.
    if (!exif.empty())
        firstFields.back().numbers = { exifAt };
    Bytes tiff(bigEndian);
    tiff.text += bigEndian ? "MM" : "II";
    tiff.put16(42);
    // Offsets count from the byte order mark, so the Exif prefix is put in front only afterwards.
    tiff.put32(8);
    tiff.text += directory(firstFields, 8, bigEndian);
    if (!exif.empty())
        tiff.text += directory(exif, exifAt, bigEndian);
    const std::string body = std::string("Exif\0\0", 6) + tiff.text;
    // The length counts its own two bytes but not the marker, and is big-endian whatever the
    // TIFF's order; the body must not exceed 65533 bytes to fit.
    const std::size_t length = body.size() + 2;
    return std::string { '\xFF', '\xE1', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF) }
    + body;
}

} // namespace pelamira::test
