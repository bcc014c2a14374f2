#pragma once

#include <cstddef>
#include <optional>

namespace pelamira {

// Where a run of bytes lies inside a buffer.
struct ByteRange {
    std::size_t offset = 0;
    std::size_t length = 0;

    bool operator==(const ByteRange&) const = default;
};

// The small JPEG a camera keeps in the second image directory (IFD1) of an Exif APP1 segment,
// told by its JPEGInterchangeFormat (0x0201) and JPEGInterchangeFormatLength (0x0202) tags: `data`
// is the segment's content after its length, starting with "Exif\0\0". Returns where the JPEG lies
// within `data`, or nothing when the segment has none, or when anything about it is out of place:
// every offset and count is checked against `size`, so a damaged segment never leads to a read
// outside it. The range found starts with a JPEG's start-of-image marker.
std::optional<ByteRange> exifThumbnail(const unsigned char* data, std::size_t size);

} // namespace pelamira
