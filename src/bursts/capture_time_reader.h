#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pelamira {

class RawReader;

// Reads photos' capture times from their Exif headers (formats/exif_header.h). One reader serves
// one thread; it keeps its buffer from file to file.
class CaptureTimeReader {
public:
    // What is read first: a camera's Exif segment starts near the beginning of the file and its
    // date lies in the segment's first kilobytes (a thumbnail and maker notes come later).
    static constexpr std::size_t kHeadBytes = std::size_t(16) << 10;

    CaptureTimeReader();
    ~CaptureTimeReader();
    CaptureTimeReader(const CaptureTimeReader&) = delete;
    CaptureTimeReader& operator=(const CaptureTimeReader&) = delete;

    // The capture time (ExifHeader::captureTime) of the first Exif APP1 segment before the first
    // scan of the JPEG file; nullopt when the file cannot be read, is no JPEG, or its header holds
    // no valid capture time. Reads the first kHeadBytes of the file, and the Exif segment whole
    // when it reaches past them and its part in the head holds no date. Never blocks on a file
    // that is not a regular file. A camera's raw file (by its extension) is read by LibRaw: its
    // own capture time (to the second).
    std::optional<std::int64_t> read(const std::string& path);

private:
    std::unique_ptr<unsigned char[]> buffer_;
    std::unique_ptr<RawReader> raws_;
};

} // namespace pelamira
