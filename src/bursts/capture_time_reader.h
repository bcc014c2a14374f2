#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pelamira {

// Reads photos' capture times from their Exif headers (photos/exif_header.h). One reader serves
// one thread; it keeps its buffer from file to file.
class CaptureTimeReader {
public:
    // What is read in one go: the Exif segment of a camera's photo starts near the beginning and
    // its date lies in the segment's first few hundred bytes.
    static constexpr std::size_t kHeadBytes = std::size_t(64) << 10;

    CaptureTimeReader();
    ~CaptureTimeReader();
    CaptureTimeReader(const CaptureTimeReader&) = delete;
    CaptureTimeReader& operator=(const CaptureTimeReader&) = delete;

    // The capture time (ExifHeader::captureTime) of the first Exif APP1 segment before the first
    // scan of the JPEG file; nullopt when the file cannot be read, is no JPEG, or its header holds
    // no valid capture time. Reads the first kHeadBytes of the file, and the Exif segment on its
    // own when it reaches past them. Never blocks on a file that is not a regular file.
    std::optional<std::int64_t> read(const std::string& path);

private:
    std::unique_ptr<unsigned char[]> buffer_;
};

} // namespace pelamira
