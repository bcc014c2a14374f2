#pragma once

#include <cstddef>

namespace pelamira {

// The orientation tag (0x0112) of the first image directory of an Exif APP1 segment: `data` is
// the segment's content after its length, starting with "Exif\0\0". Returns 1 to 8, or 0 when the
// segment is no Exif segment, carries no such tag, or the tag's value lies outside 1 to 8. Every
// offset is checked against `size`: a damaged segment gives 0, never a read outside it.
int exifOrientation(const unsigned char* data, std::size_t size);

} // namespace pelamira
