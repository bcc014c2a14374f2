#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelamira {

// How a photo was taken, as its file tells it (a JPEG's Exif, a raw file's metadata). Every field
// is optional: what the file lacks, or gives as nonsense (a zero aperture, a zero denominator, a
// date of zeros), stays empty and is never shown as 0.
struct ShootingData {
    // When it was taken: ms since 1970-01-01 00:00:00 of the camera's clock as it reads (as
    // ExifHeader::captureTime gives it).
    std::optional<std::int64_t> taken;
    std::string make; // as the camera writes it ("NIKON CORPORATION", "SONY")
    std::string model; // ("NIKON D850", "ILCE-7M3")
    std::string lens;
    std::optional<double> focalLength; // mm
    std::optional<int> focalLength35; // mm, the 35 mm film equivalent the file states
    std::optional<double> fNumber;
    std::optional<double> exposureTime; // seconds
    std::optional<int> iso;
    std::optional<double> exposureBias; // EV
    std::optional<bool> flashFired;

    bool empty() const;
    bool operator==(const ShootingData&) const = default;
};

// The line shown over a picture: capture time, camera, lens, focal length (with its 35 mm
// equivalent where that says more), aperture, shutter, ISO, exposure compensation (when not zero),
// and the flash when it fired; the fields the data lacks are left out. Empty for empty data.
std::string shootingLine(const ShootingData& data);

// The parts of the line, each as it is shown ("f/2.8", "1/250 s", "+0.7 EV"); empty when the value
// is missing or out of any camera's range.
std::string cameraText(std::string_view make, std::string_view model);
std::string focalText(std::optional<double> focalLength, std::optional<int> focalLength35);
std::string apertureText(std::optional<double> fNumber);
std::string shutterText(std::optional<double> seconds);
std::string isoText(std::optional<int> iso);
std::string biasText(std::optional<double> ev);

// A text field of a file made fit to show: its surrounding white space trimmed, control
// characters turned into spaces, bytes that are no UTF-8 replaced by U+FFFD, cut (on a character's
// boundary) to at most kMaxFieldBytes. Empty for a placeholder without a letter or digit ("----").
std::string cleanField(std::string_view text);
constexpr std::size_t kMaxFieldBytes = 120;

// Sensible ranges: a value outside is taken as missing.
std::optional<double> plausibleFocalLength(double mm);
std::optional<double> plausibleFNumber(double f);
std::optional<double> plausibleExposureTime(double seconds);
std::optional<int> plausibleIso(double iso);
std::optional<double> plausibleBias(double ev);
// The capture time as "YYYY-MM-DD HH:MM:SS".
std::string takenText(std::optional<std::int64_t> ms);

} // namespace pelamira
