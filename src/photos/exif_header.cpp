/*
 * Reads the orientation and the original capture time out of an Exif segment held in memory. After
 * checking the magic and the TIFF header, parse walks the first directory for the orientation and
 * the pointer to the Exif directory, then walks that one for the date and its sub-seconds. Offsets
 * in the data count from the TIFF header, just after the six magic bytes. Bad or absent data
 * raises no error: the field concerned simply keeps its default.
 */
#include "photos/exif_header.h"

#include <cstring>
#include <string_view>

namespace pelamira {

namespace {

constexpr unsigned kOrientationTag = 0x0112;
constexpr unsigned kExifDirectoryTag = 0x8769;
constexpr unsigned kDateTimeOriginalTag = 0x9003;
constexpr unsigned kSubSecTimeOriginalTag = 0x9291;
constexpr unsigned kTypeAscii = 2;
constexpr unsigned kTypeShort = 3;
constexpr unsigned kTypeLong = 4;
constexpr unsigned kTypeIfd = 13;
constexpr std::size_t kEntrySize = 12;
constexpr unsigned char kExifMagic[6] = { 'E', 'x', 'i', 'f', 0, 0 };

// The TIFF structure inside the segment, read in its own byte order.
class TiffData {
public:
    // Keeps only the pointer, so the bytes must outlive this object and any text view that ascii
    // returns.
    TiffData(const unsigned char* data, std::size_t size, bool bigEndian)
        : data_(data)
        , size_(size)
        , bigEndian_(bigEndian)
    {
    }

    bool has(std::uint64_t offset, std::uint64_t length) const
    {
        // Comparing with what is left after the offset avoids a sum that could wrap. With 100
        // bytes, offset 96 and length 8 fail because only 4 remain.
        return offset <= size_ && length <= size_ - offset;
    }
    // Neither this nor read32 checks bounds; callers must have covered the bytes with has or a
    // size test first.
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

    // Calls visit(tag, entry offset) for each whole entry of the directory at `offset`; stops at
    // the first entry that is cut off, or when visit returns false.
    template <typename Visit> void forEachEntry(std::uint64_t offset, Visit visit) const
    {
        if (!has(offset, 2))
            return;
        const unsigned count = read16(static_cast<std::size_t>(offset));
        for (unsigned i = 0; i < count; ++i) {
            // Computed in 64 bits so that a directory offset near the 32-bit limit cannot wrap
            // back into the data. For a directory at 8, entry 2 starts at 8 + 2 + 24 = 34.
            const std::uint64_t entry = offset + 2 + std::uint64_t(i) * kEntrySize;
            if (!has(entry, kEntrySize))
                return;
            const auto at = static_cast<std::size_t>(entry);
            if (!visit(read16(at), at))
                return;
        }
    }

    // The text of an ASCII entry (up to its first NUL); nullopt when it is of another type or its
    // value lies outside the data. Four bytes or fewer sit in the entry itself.
    std::optional<std::string_view> ascii(std::size_t entry) const
    {
        if (read16(entry + 2) != kTypeAscii)
            return std::nullopt;
        const std::uint64_t count = read32(entry + 4);
        // The count includes any terminating NUL, so "05" with its NUL has count 3 and is read in
        // place, while a 20-byte date is reached through the offset.
        const std::uint64_t offset = count <= 4 ? entry + 8 : read32(entry + 8);
        if (!has(offset, count))
            return std::nullopt;
        std::string_view text(reinterpret_cast<const char*>(data_) + offset, static_cast<std::size_t>(count));
        return text.substr(0, text.find('\0'));
    }

private:
    const unsigned char* data_;
    std::size_t size_;
    bool bigEndian_;
};

int orientationValue(const TiffData& t, std::size_t at)
{
    const unsigned type = t.read16(at + 2);
    if (t.read32(at + 4) < 1)
        return 0;
    // A single value sits in the entry itself, at the start of its value field.
    unsigned value = 0;
    // A short fills the first two bytes of the four-byte field in either byte order. Reading all
    // four in big-endian data would turn 6 into 6 << 16.
    if (type == kTypeShort)
        value = t.read16(at + 8);
    else if (type == kTypeLong)
        value = t.read32(at + 8) > 8 ? 0 : static_cast<unsigned>(t.read32(at + 8));
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 0;
}

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(int year, unsigned month, unsigned day)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end. For 1970-01-01 this gives year 1969, era 4, year of era 369, day
    // of year 306 and day of era 135080; 4 * 146097 + 135080 - 719468 is 0.
    year -= month <= 2;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return std::int64_t(era) * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// The month must already be known to lie in 1 to 12, as it indexes the table.
unsigned daysInMonth(int year, unsigned month)
{
    static const unsigned kDays[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// "YYYY:MM:DD HH:MM:SS" as milliseconds; nullopt for anything else.
std::optional<std::int64_t> dateTimeMs(std::string_view text)
{
    static constexpr std::string_view kPattern = "dddd:dd:dd dd:dd:dd";
    if (text.size() < kPattern.size())
        return std::nullopt;
    for (std::size_t i = 0; i < kPattern.size(); ++i) {
        const char c = text[i];
        // A 'd' in the pattern stands for any digit, and other characters must match exactly. This
        // check is what lets number() below subtract '0' without testing. Text after the
        // nineteenth character is not looked at.
        if (kPattern[i] == 'd' ? !(c >= '0' && c <= '9') : c != kPattern[i])
            return std::nullopt;
    }
    const auto number = [&text](std::size_t at, std::size_t digits) {
        unsigned value = 0;
        for (std::size_t i = 0; i < digits; ++i)
            value = value * 10 + static_cast<unsigned>(text[at + i] - '0');
        return value;
    };
    const int year = static_cast<int>(number(0, 4));
    const unsigned month = number(5, 2), day = number(8, 2);
    const unsigned hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    // The month tests must stay ahead of daysInMonth, which relies on them. An all-zero date fits
    // the pattern but is turned away here by its year. Second 60 is let through for leap seconds.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23
        || minute > 59 || second > 60)
        return std::nullopt;
    // No time zone is applied: the written clock time is counted as it stands. 23:59:60 adds 86400
    // seconds and so equals midnight of the next day.
    const std::int64_t seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return seconds * 1000;
}

// The leading digits of a sub-second text as milliseconds ("5" is 500, "05" is 50, "123456" is
// 123); 0 when it starts with no digit.
int subSecondMs(std::string_view text)
{
    int ms = 0;
    int scale = 100;
    for (const char c : text) {
        // The scale reaches 0 after three digits, so further ones are cut off, not rounded: "9999"
        // gives 999 and can never carry into the next second.
        if (c < '0' || c > '9' || scale == 0)
            break;
        ms += (c - '0') * scale;
        scale /= 10;
    }
    return ms;
}

} // namespace

bool ExifHeader::isExif(const unsigned char* data, std::size_t size)
{
    return data != nullptr && size >= sizeof kExifMagic
        && std::memcmp(data, kExifMagic, sizeof kExifMagic) == 0;
}

ExifHeader ExifHeader::parse(const unsigned char* data, std::size_t size)
{
    ExifHeader header;
    if (!isExif(data, size))
        return header;
    const unsigned char* tiff = data + sizeof kExifMagic;
    const std::size_t tiffSize = size - sizeof kExifMagic;
    // Eight bytes hold the byte order mark, the number 42 and the offset of the first directory,
    // so the header reads below need no further check.
    if (tiffSize < 8)
        return header;
    bool bigEndian = false;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else if (!(tiff[0] == 'I' && tiff[1] == 'I'))
        return header;
    const TiffData t(tiff, tiffSize, bigEndian);
    if (t.read16(2) != 42)
        return header;

    bool orientationSeen = false;
    std::optional<std::uint32_t> exifDirectory;
    t.forEachEntry(t.read32(4), [&](unsigned tag, std::size_t at) {
        // The first of each tag counts, as a reader that stops at it would take it.
        if (tag == kOrientationTag && !orientationSeen) {
            // Set even when the value turns out unusable, so a later duplicate cannot replace it.
            orientationSeen = true;
            header.orientation_ = orientationValue(t, at);
        } else if (tag == kExifDirectoryTag && !exifDirectory) {
            // An entry of another type or count leaves the pointer empty, so a later entry with
            // this tag may still supply it.
            const unsigned type = t.read16(at + 2);
            if ((type == kTypeLong || type == kTypeIfd) && t.read32(at + 4) == 1)
                exifDirectory = t.read32(at + 8);
        }
        return true;
    });
    if (!exifDirectory)
        return header;

    std::optional<std::int64_t> dateTime;
    int subSeconds = 0;
    bool dateSeen = false, subSecondsSeen = false;
    t.forEachEntry(*exifDirectory, [&](unsigned tag, std::size_t at) {
        if (tag == kDateTimeOriginalTag && !dateSeen) {
            dateSeen = true;
            if (const auto text = t.ascii(at))
                dateTime = dateTimeMs(*text);
        } else if (tag == kSubSecTimeOriginalTag && !subSecondsSeen) {
            subSecondsSeen = true;
            if (const auto text = t.ascii(at))
                subSeconds = subSecondMs(*text);
        }
        // Ends the walk once both tags have been met, whether or not their texts were usable.
        return !(dateSeen && subSecondsSeen);
    });
    // Sub-seconds count only together with a valid date; "05" adds 50 ms to it.
    if (dateTime)
        header.captureTime_ = *dateTime + subSeconds;
    return header;
}

int exifOrientation(const unsigned char* data, std::size_t size)
{
    return ExifHeader::parse(data, size).orientation();
}

} // namespace pelamira
