#pragma once

#include "formats/shooting_data.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pelamira {

// Exif tags that the raw previews read as well, from LibRaw's walk of a raw file's directories.
namespace exif {
constexpr unsigned kExposureBiasTag = 0x9204;
constexpr unsigned kFlashTag = 0x9209;
} // namespace exif

// What the program reads from a photo's Exif APP1 segment: the orientation tag (0x0112) of the
// first image directory, and the capture time, DateTimeOriginal (0x9003) with SubSecTimeOriginal
// (0x9291) of the Exif directory that the first directory points to (0x8769). Both byte orders.
// Asked for, also the shooting data: Make (0x010F) and Model (0x0110) of the first directory;
// ExposureTime (0x829A), FNumber (0x829D), the ISO (0x8827, or 0x8833 and 0x8832 when it saturates
// at 65535), ShutterSpeedValue and ApertureValue (0x9201, 0x9202) where the first two are missing,
// ExposureBiasValue (0x9204), Flash (0x9209), FocalLength (0x920A), FocalLengthIn35mmFilm (0xA405)
// and LensModel (0xA434) of the Exif directory. Texts may be ASCII or UTF-8 (type 129).
// Every offset is checked against the segment's size: a damaged segment gives nothing, never a
// read outside it.
class ExifHeader {
public:
    enum class Fields { Basic, WithShooting };

    // `data` is the segment's content after its length, starting with "Exif\0\0".
    static ExifHeader parse(const unsigned char* data, std::size_t size, Fields fields = Fields::Basic);

    // True when the content starts with "Exif\0\0" (whatever follows).
    static bool isExif(const unsigned char* data, std::size_t size);

    // 1 to 8, or 0 when there is no such tag or its value lies outside 1 to 8.
    int orientation() const { return orientation_; }

    // Milliseconds since 1970-01-01 00:00:00 of the camera's own clock, taken as it reads (Exif
    // gives no time zone here, and photos are only compared with each other). Sub-seconds count to
    // the millisecond when present and made of digits. nullopt when the date is missing, cut, not
    // of the form "YYYY:MM:DD HH:MM:SS", or no real date (a camera whose clock was never set
    // writes "0000:00:00 00:00:00").
    std::optional<std::int64_t> captureTime() const { return captureTime_; }

    // With Fields::WithShooting: how the photo was taken (its capture time as captureTime()).
    const ShootingData& shooting() const { return shooting_; }

private:
    int orientation_ = 0;
    std::optional<std::int64_t> captureTime_;
    ShootingData shooting_;
};

// The orientation of an Exif segment's content alone (ExifHeader::parse(...).orientation()).
int exifOrientation(const unsigned char* data, std::size_t size);

} // namespace pelamira
