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
std::string encodeJpeg(int width, int height, JpegKind kind, const std::function<Rgb(int, int)>& pixel,
                       int quality = 90);
// A picture of one colour.
std::string encodeSolidJpeg(int width, int height, Rgb colour, JpegKind kind = JpegKind::Baseline);
// Writes a JPEG of one colour to the path.
void writeSolidJpeg(const std::string& path, int width, int height, Rgb colour,
                    JpegKind kind = JpegKind::Baseline);

} // namespace pelamira::test
