#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pelamira::test {

enum class JpegKind { Baseline, Progressive, Grey };

struct Rgb {
    std::uint8_t r, g, b;
};

// Encodes a JPEG in memory with libjpeg; the pixel function gives the colour of (x, y).
std::string encodeJpeg(
    int width, int height, JpegKind kind, const std::function<Rgb(int, int)>& pixel, int quality = 90);
// A picture of one colour.
std::string encodeSolidJpeg(int width, int height, Rgb colour, JpegKind kind = JpegKind::Baseline);
// An Exif APP1 segment (marker and length included) whose first image directory holds an image
// width entry and then the orientation tag with the value, in the byte order asked for.
std::string exifSegment(int orientation, bool bigEndian = false);
// The same segment with a second image directory that holds `thumbnail` (a JPEG) as a camera
// stores its small picture.
std::string exifSegmentWithThumbnail(int orientation, const std::string& thumbnail, bool bigEndian = false);
// An Exif APP1 segment (marker and length included) whose first image directory holds the
// orientation tag and the pointer to an Exif directory holding DateTimeOriginal with the text
// (NUL added) and, when `subSeconds` is not empty, SubSecTimeOriginal with that text.
std::string exifCaptureSegment(
    const std::string& dateTime, const std::string& subSeconds, bool bigEndian = false, int orientation = 1);
// The JPEG with the segment placed right after its start-of-image marker.
std::string withSegment(const std::string& jpeg, const std::string& segment);
// Writes a JPEG of one colour to the path.
void writeSolidJpeg(
    const std::string& path, int width, int height, Rgb colour, JpegKind kind = JpegKind::Baseline);

// A frame of a series taken at `dateTime` (Exif text, sub-seconds when not empty; no Exif segment
// when empty): a ramp from dark to light, with fine squares over it when sharp.
std::string encodeSeriesFrame(
    int width, int height, const std::string& dateTime, const std::string& subSeconds, bool sharp);

} // namespace pelamira::test
