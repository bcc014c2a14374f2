#pragma once

#include "support/exif_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pelamira::test {

// What a small DNG holds: a camera's way of storing a raw file, written by hand so that tests,
// fuzz seeds and benchmarks need no camera's files.
struct DngContent {
    // The embedded preview (a JPEG), in the first image directory; none when empty (the raw data
    // then stands in the first directory itself).
    std::string preview;
    int previewWidth = 0; // as the directory states it (a lying size is a test of its own)
    int previewHeight = 0;
    int orientation = 1; // the TIFF orientation tag of the first directory
    std::string dateTimeOriginal; // "YYYY:MM:DD HH:MM:SS" in the Exif directory, when not empty
    std::vector<ExifField> exif; // more entries of the Exif directory (the shooting data)
    // The raw data: a Bayer mosaic (RGGB) of 16-bit samples of these three levels (of 4095).
    int rawWidth = 64;
    int rawHeight = 48;
    std::uint16_t red = 3000;
    std::uint16_t green = 2000;
    std::uint16_t blue = 1000;
    // The lower half of the mosaic at a quarter of these levels: a raw picture that developing
    // cannot stretch into one flat colour.
    bool darkLowerHalf = false;
};

// The DNG's bytes (little-endian TIFF): the first directory with the preview (NewSubfileType 1,
// JPEG compressed) and a SubIFD with the raw mosaic (NewSubfileType 0, uncompressed, CFA).
std::string encodeDng(const DngContent& content);

} // namespace pelamira::test
