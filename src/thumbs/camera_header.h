#pragma once

#include <cstddef>
#include <string>

namespace pelamira {

// What the segments before a JPEG's first scan tell, read without decoding anything.
struct CameraHeader {
    int width = 0; // as stored, before any orientation
    int height = 0;
    // The Exif orientation tag (1 to 8); 1 when the file has none.
    int orientation = 1;
    // The small JPEG the camera stored in the Exif segment; empty when there is none.
    std::string thumbnail;
};

enum class HeaderScan {
    Complete, // the frame header was reached
    NeedMore, // the buffer ends before it: *needed bytes from the file's start are wanted
    NotJpeg, // no start-of-image marker, damaged segments, or a scan before any frame header
};

// Walks the segments of the JPEG whose first `size` bytes are `data`, up to its frame header.
// Never reads outside the buffer.
HeaderScan scanCameraHeader(
    const unsigned char* data, std::size_t size, CameraHeader& header, std::size_t* needed);

// Reads the file's leading segments (at most kMaxCameraHeaderBytes of it) into `header`; false when
// the file cannot be read or is no JPEG with a frame header of a size.
bool readCameraHeader(const std::string& path, CameraHeader& header);

// Cameras keep their segments within the first 64 KiB or so; a file whose frame header lies
// farther out is decoded without any of this.
constexpr std::size_t kMaxCameraHeaderBytes = std::size_t(1) << 20;

} // namespace pelamira
