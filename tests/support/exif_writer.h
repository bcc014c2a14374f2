#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelamira::test {

// One entry of an image directory as a test, a seed or a benchmark writes it: its values are
// laid out in the byte order of the structure they are written into.
struct ExifField {
    unsigned tag = 0;
    unsigned type = 0;
    std::uint32_t count = 0;
    // SHORT, LONG, SSHORT, SLONG: one number a value; RATIONAL, SRATIONAL: numerator and denominator
    // a value, one after the other (signed types as their two's complement).
    std::vector<std::uint32_t> numbers;
    std::string bytes; // ASCII, UTF-8, BYTE, UNDEFINED: the values themselves

    // A text of type 2 (ASCII) or 129 (UTF-8), its NUL added.
    static ExifField text(unsigned tag, const std::string& value, unsigned type = 2);
    static ExifField shorts(unsigned tag, std::vector<std::uint32_t> values);
    static ExifField longs(unsigned tag, std::vector<std::uint32_t> values);
    static ExifField rational(unsigned tag, std::uint32_t numerator, std::uint32_t denominator);
    static ExifField signedRational(unsigned tag, std::int32_t numerator, std::int32_t denominator);

    // The values' bytes in the byte order.
    std::string valueBytes(bool bigEndian) const;
};

// An Exif APP1 segment (marker and length included) in the byte order asked for: a first image
// directory with `first` and, when `exif` is not empty, the pointer to an Exif directory holding
// `exif`; values of more than four bytes follow their directory. Entries are written in the order
// given (a test of the order a reader takes them in writes them unsorted).
std::string exifFieldsSegment(
    const std::vector<ExifField>& first, const std::vector<ExifField>& exif, bool bigEndian = false);

} // namespace pelamira::test
