/*
 * Turns an Exif block into an orientation, a capture time in milliseconds and, on request, the
 * shooting data. The parse checks the magic, opens the TIFF structure behind it and walks two
 * directories: the first gives orientation, make, model and the offset of the second, which gives
 * times and exposure values. One FirstOfEach is shared by both walks, so repeated tags are dropped
 * before their values are read. Values that depend on other tags are held back until the second
 * walk ends, because entries can come in either order. Data that cannot be read leaves its field
 * unset or zero, and the parse returns what it has gathered.
 */
#include "formats/exif_header.h"

#include "formats/civil_date.h"
#include "formats/tiff_reader.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

namespace pelamira {

namespace {

constexpr unsigned kOrientationTag = 0x0112;
constexpr unsigned kExifDirectoryTag = 0x8769;
constexpr unsigned kDateTimeOriginalTag = 0x9003;
constexpr unsigned kSubSecTimeOriginalTag = 0x9291;
constexpr unsigned char kExifMagic[6] = { 'E', 'x', 'i', 'f', 0, 0 };

// The shooting data's tags.
constexpr unsigned kMakeTag = 0x010F;
constexpr unsigned kModelTag = 0x0110;
constexpr unsigned kExposureTimeTag = 0x829A;
constexpr unsigned kFNumberTag = 0x829D;
constexpr unsigned kIsoTag = 0x8827; // PhotographicSensitivity
constexpr unsigned kRecommendedExposureIndexTag = 0x8832;
constexpr unsigned kIsoSpeedTag = 0x8833;
constexpr unsigned kShutterSpeedTag = 0x9201; // APEX
constexpr unsigned kApertureTag = 0x9202; // APEX
using exif::kExposureBiasTag;
using exif::kFlashTag;
constexpr unsigned kFocalLengthTag = 0x920A;
constexpr unsigned kFocalLength35Tag = 0xA405;
constexpr unsigned kLensModelTag = 0xA434;

// Which tags a directory walk has met (of those the reader knows; others count as never seen).
class FirstOfEach {
public:
    // True the first time the tag is met.
    bool first(unsigned tag)
    {
        const int bit = bitOf(tag);
        // An unlisted tag leaves no mark, so it passes as new each time it is met.
        if (bit < 0)
            return true;
        const bool fresh = (seen_ & (1u << bit)) == 0;
        // The mark is set before the value is read, so a first entry with an unusable value still
        // shuts out a later duplicate.
        seen_ |= 1u << bit;
        return fresh;
    }
    bool saw(unsigned tag) const
    {
        const int bit = bitOf(tag);
        return bit >= 0 && (seen_ & (1u << bit)) != 0;
    }

private:
    static int bitOf(unsigned tag)
    {
        // A tag's position here is its bit in seen_, which has room for 32. A newly handled tag
        // must be added to this list, or its last entry would win instead of its first.
        static constexpr unsigned kTags[] = { kOrientationTag, kExifDirectoryTag, kDateTimeOriginalTag,
            kSubSecTimeOriginalTag, kMakeTag, kModelTag, kExposureTimeTag, kFNumberTag, kIsoTag,
            kRecommendedExposureIndexTag, kIsoSpeedTag, kShutterSpeedTag, kApertureTag, kExposureBiasTag,
            kFlashTag, kFocalLengthTag, kFocalLength35Tag, kLensModelTag };
        for (int i = 0; i < static_cast<int>(std::size(kTags)); ++i)
            if (kTags[i] == tag)
                return i;
        return -1;
    }
    std::uint32_t seen_ = 0;
};

// A rational's value; nothing for a zero denominator.
std::optional<double> rationalValue(const TiffReader& t, const TiffEntry& entry)
{
    const std::optional<TiffRational> r = t.rational(entry);
    if (!r || r->denominator == 0)
        return std::nullopt;
    return static_cast<double>(r->numerator) / static_cast<double>(r->denominator);
}

// The numbers of the shooting data as the Exif directory gives them; the APEX values and the other
// ISO tags stand in for what is missing once the whole directory is read.
struct ExifNumbers {
    std::optional<double> apexShutter;
    std::optional<double> apexAperture;
    // The three ISO candidates stay raw here, since which one counts is known only when all have
    // been seen.
    std::optional<std::int64_t> iso;
    std::optional<std::int64_t> isoSpeed;
    std::optional<std::int64_t> exposureIndex;

    void read(const TiffReader& t, const TiffEntry& entry, ShootingData& data)
    {
        switch (entry.tag) {
        case kExposureTimeTag:
            if (const auto value = rationalValue(t, entry))
                data.exposureTime = plausibleExposureTime(*value);
            break;
        case kFNumberTag:
            if (const auto value = rationalValue(t, entry))
                data.fNumber = plausibleFNumber(*value);
            break;
        case kIsoTag:
            iso = t.integerValue(entry);
            break;
        case kIsoSpeedTag:
            isoSpeed = t.integerValue(entry);
            break;
        case kRecommendedExposureIndexTag:
            exposureIndex = t.integerValue(entry);
            break;
        case kShutterSpeedTag:
            apexShutter = rationalValue(t, entry);
            break;
        case kApertureTag:
            apexAperture = rationalValue(t, entry);
            break;
        case kExposureBiasTag:
            if (const auto value = rationalValue(t, entry))
                data.exposureBias = plausibleBias(*value);
            break;
        case kFlashTag:
            // Bit 0 of the Exif flash value says whether the flash fired; the higher bits hold
            // mode and return light. So 0x19 reads as fired and 0x10 as not fired.
            if (const auto value = t.unsignedValue(entry); value && entry.type == tiff::kShort)
                data.flashFired = (*value & 1) != 0;
            break;
        case kFocalLengthTag:
            if (const auto value = rationalValue(t, entry))
                data.focalLength = plausibleFocalLength(*value);
            break;
        case kFocalLength35Tag:
            // The range check comes before the narrowing to int, so an oversized value never
            // reaches the cast.
            if (const auto value = t.integerValue(entry); value && plausibleFocalLength(static_cast<double>(*value)))
                data.focalLength35 = static_cast<int>(*value);
            break;
        case kLensModelTag:
            data.lens = cleanField(t.ascii(entry).value_or(""));
            break;
        default:
            break;
        }
    }

    // Must run after the directory walk. A value read directly is kept; the APEX form is used only
    // where that one is still empty.
    void settle(ShootingData& data) const
    {
        // Tv = -log2(t), Av = 2 log2(N).
        if (!data.exposureTime && apexShutter && std::abs(*apexShutter) < 64)
            data.exposureTime = plausibleExposureTime(std::exp2(-*apexShutter));
        // Halving the exponent takes the square root: an aperture value of 4 gives 2^2, or f/4.
        if (!data.fNumber && apexAperture && std::abs(*apexAperture) < 64)
            data.fNumber = plausibleFNumber(std::exp2(*apexAperture / 2));
        // 65535 is "that much or more": the exact value then lies in the later tags.
        for (const auto& value : { iso && *iso != 65535 ? iso : std::nullopt, isoSpeed, exposureIndex, iso })
            if (value && !data.iso)
                data.iso = plausibleIso(static_cast<double>(*value));
    }
};

// Gives 1 to 8, or 0 for a wrong type, an unreadable value or one out of range.
int orientationValue(const TiffReader& t, const TiffEntry& entry)
{
    if (entry.type != tiff::kShort && entry.type != tiff::kLong)
        return 0;
    const std::optional<std::uint32_t> value = t.unsignedValue(entry);
    return value && *value >= 1 && *value <= 8 ? static_cast<int>(*value) : 0;
}

// The month must already be 1 to 12, as it indexes the table. Century years are leap only when
// divisible by 400: February has 28 days in 1900 and 29 in 2000.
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
    // Only a shorter text is refused; characters after the nineteenth are ignored.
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
    // The month is tested before daysInMonth uses it. Second 60 is let through for leap seconds
    // and counts as the first second of the next minute. A blanked date of all zeros fails on the
    // year.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23
        || minute > 59 || second > 60)
        return std::nullopt;
    // The fields are taken as they stand, with no time zone applied. 1970:01:02 00:00:01 gives
    // 86400 + 1 seconds, returned as 86401000.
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
        // The scale runs 100, 10, 1, 0, so digits after the third are cut off, not rounded: "1999"
        // gives 199.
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

ExifHeader ExifHeader::parse(const unsigned char* data, std::size_t size, Fields fields)
{
    ExifHeader header;
    if (!isExif(data, size))
        return header;
    // TIFF offsets count from the byte after the six magic bytes, so the reader must be given the
    // data from there.
    const std::optional<TiffReader> tiff = TiffReader::open(data + sizeof kExifMagic, size - sizeof kExifMagic);
    if (!tiff)
        return header;
    const TiffReader& t = *tiff;
    const bool shooting = fields == Fields::WithShooting;
    // The first of each tag counts, as a reader that stops at it would take it.
    FirstOfEach seen;

    std::optional<std::uint32_t> exifDirectory;
    t.forEachEntry(t.firstDirectory(), [&](const TiffEntry& entry) {
        if (!seen.first(entry.tag))
            return true;
        if (entry.tag == kOrientationTag) {
            header.orientation_ = orientationValue(t, entry);
        } else if (entry.tag == kExifDirectoryTag) {
            // A pointer of another type or count is ignored, and the parse then ends with the
            // first directory's values.
            if ((entry.type == tiff::kLong || entry.type == tiff::kIfd) && entry.count == 1)
                exifDirectory = t.unsignedValue(entry);
        } else if (shooting && entry.tag == kMakeTag) {
            header.shooting_.make = cleanField(t.ascii(entry).value_or(""));
        } else if (shooting && entry.tag == kModelTag) {
            header.shooting_.model = cleanField(t.ascii(entry).value_or(""));
        }
        return true;
    });
    if (!exifDirectory)
        return header;

    std::optional<std::int64_t> dateTime;
    // Kept apart from the date because either tag may come first; without a valid date it is
    // dropped.
    int subSeconds = 0;
    ExifNumbers numbers;
    t.forEachEntry(*exifDirectory, [&](const TiffEntry& entry) {
        if (!seen.first(entry.tag))
            return true;
        if (entry.tag == kDateTimeOriginalTag) {
            if (const auto text = t.ascii(entry))
                dateTime = dateTimeMs(*text);
        } else if (entry.tag == kSubSecTimeOriginalTag) {
            if (const auto text = t.ascii(entry))
                subSeconds = subSecondMs(*text);
        } else if (shooting) {
            numbers.read(t, entry, header.shooting_);
        }
        // Without shooting data the walk can end once both time tags have been met, readable or
        // not. With it, every entry is needed.
        return shooting || !(seen.saw(kDateTimeOriginalTag) && seen.saw(kSubSecTimeOriginalTag));
    });
    if (dateTime)
        header.captureTime_ = *dateTime + subSeconds;
    if (shooting) {
        numbers.settle(header.shooting_);
        header.shooting_.taken = header.captureTime_;
    }
    return header;
}

int exifOrientation(const unsigned char* data, std::size_t size)
{
    return ExifHeader::parse(data, size).orientation();
}

} // namespace pelamira
