#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pelamira::test {

// The colour model a JPEG stores its pixels in.
enum class JpegStored { Default, YCbCr, Grey, Rgb, Cmyk, Ycck };

// What a JPEG written by writeJpeg() looks like.
struct JpegWriting {
    int width = 0;
    int height = 0;
    int components = 3; // samples a pixel handed in: 1 (grey), 3 (RGB) or 4 (CMYK)
    int quality = 90;
    JpegStored stored = JpegStored::Default; // libjpeg's choice for the samples handed in
    bool progressive = false;
    bool arithmetic = false;
    int restartRows = 0;
    int lumaH = 0, lumaV = 0; // the first component's sampling; 0: libjpeg's
    int adobeMarker = -1; // 0 or 1 to decide; -1: libjpeg's choice (only CMYK and YCCK get one)
    // Segments written after the ones libjpeg writes itself: {marker code, content}.
    std::vector<std::pair<int, std::string>> segments;
};

// Fills `row` (width x components samples) with the pixels of row `y`.
using JpegRows = std::function<void(int y, unsigned char* row)>;

// Encodes a JPEG in memory with libjpeg; the one writer of the tests', fuzz seeds' and
// benchmarks' photos.
std::string writeJpeg(const JpegWriting& how, const JpegRows& rows);

} // namespace pelamira::test
