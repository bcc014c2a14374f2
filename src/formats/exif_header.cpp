#include "formats/exif_header.h"

#include "formats/tiff_reader.h"

#include <cstring>
#include <string_view>

namespace pelamira {

namespace {

constexpr unsigned kOrientationTag = 0x0112;
constexpr unsigned kExifDirectoryTag = 0x8769;
constexpr unsigned kDateTimeOriginalTag = 0x9003;
constexpr unsigned kSubSecTimeOriginalTag = 0x9291;
constexpr unsigned char kExifMagic[6] = { 'E', 'x', 'i', 'f', 0, 0 };

int orientationValue(const TiffReader& t, const TiffEntry& entry)
{
    if (entry.type != tiff::kShort && entry.type != tiff::kLong)
        return 0;
    const std::optional<std::uint32_t> value = t.unsignedValue(entry);
    return value && *value >= 1 && *value <= 8 ? static_cast<int>(*value) : 0;
}

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(int year, unsigned month, unsigned day)
{
    year -= month <= 2;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return std::int64_t(era) * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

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
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23
        || minute > 59 || second > 60)
        return std::nullopt;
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
    const std::optional<TiffReader> tiff = TiffReader::open(data + sizeof kExifMagic, size - sizeof kExifMagic);
    if (!tiff)
        return header;
    const TiffReader& t = *tiff;

    bool orientationSeen = false;
    std::optional<std::uint32_t> exifDirectory;
    t.forEachEntry(t.firstDirectory(), [&](const TiffEntry& entry) {
        // The first of each tag counts, as a reader that stops at it would take it.
        if (entry.tag == kOrientationTag && !orientationSeen) {
            orientationSeen = true;
            header.orientation_ = orientationValue(t, entry);
        } else if (entry.tag == kExifDirectoryTag && !exifDirectory) {
            if ((entry.type == tiff::kLong || entry.type == tiff::kIfd) && entry.count == 1)
                exifDirectory = t.unsignedValue(entry);
        }
        return true;
    });
    if (!exifDirectory)
        return header;

    std::optional<std::int64_t> dateTime;
    int subSeconds = 0;
    bool dateSeen = false, subSecondsSeen = false;
    t.forEachEntry(*exifDirectory, [&](const TiffEntry& entry) {
        if (entry.tag == kDateTimeOriginalTag && !dateSeen) {
            dateSeen = true;
            if (const auto text = t.ascii(entry))
                dateTime = dateTimeMs(*text);
        } else if (entry.tag == kSubSecTimeOriginalTag && !subSecondsSeen) {
            subSecondsSeen = true;
            if (const auto text = t.ascii(entry))
                subSeconds = subSecondMs(*text);
        }
        return !(dateSeen && subSecondsSeen);
    });
    if (dateTime)
        header.captureTime_ = *dateTime + subSeconds;
    return header;
}

int exifOrientation(const unsigned char* data, std::size_t size)
{
    return ExifHeader::parse(data, size).orientation();
}

} // namespace pelamira
