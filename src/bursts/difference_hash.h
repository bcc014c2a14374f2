#pragma once

#include <cstddef>
#include <cstdint>

namespace pelamira {

// A 64-bit difference hash of a picture: the picture shrunk to 9 x 8 grey cells (each the mean of
// the pixels it covers), then one bit per pair of horizontal neighbours, set where the left cell
// is brighter. Frames of one scene (a little moved, blurred, brighter or noisier) give hashes a
// few bits apart; another scene gives about half of the bits different. Any size from 1 x 1 on.
std::uint64_t differenceHash(const std::uint8_t* grey, int width, int height, std::ptrdiff_t strideBytes);

// The same over 32-bit pixels 0xAARRGGBB in native byte order (QImage::Format_RGB32 and
// Format_ARGB32), taken as grey with the weights of Rec. 601 luma.
std::uint64_t differenceHashRgb32(
    const std::uint32_t* pixels, int width, int height, std::ptrdiff_t strideBytes);

// The number of bits in which two hashes differ (0 to 64).
int hashDistance(std::uint64_t a, std::uint64_t b);

} // namespace pelamira
