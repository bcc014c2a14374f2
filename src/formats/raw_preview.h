#pragma once

#include "formats/shooting_data.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelamira {

class RawHelperClient;

// What a camera's raw file offers to be shown: the largest preview the camera embedded in it (a
// JPEG, sometimes plain RGB), or, when it holds none, its raw data developed at half size.
struct RawPicture {
    enum class Kind { Jpeg, Rgb };
    Kind kind = Kind::Jpeg;
    // The JPEG's bytes; or width x height pixels of 3 bytes (R, G, B), row after row.
    std::vector<unsigned char> bytes;
    int width = 0; // for Rgb
    int height = 0;
    // The Exif orientation (1 to 8) by which the picture is turned upright: the raw file's own for
    // an embedded preview (previews are stored as the sensor lies), 1 for a half-size decode
    // (developed upright).
    int orientation = 1;
    // The capture time as ExifHeader::captureTime gives it (the camera's clock as it reads, in ms).
    std::optional<std::int64_t> captureTime;
    // How it was taken, as LibRaw reads the raw file's metadata (the capture time as above).
    ShootingData shooting;
    bool developed = false; // a half-size decode, not an embedded preview
};

// The raw file's metadata alone (no picture read).
struct RawFacts {
    int orientation = 1;
    std::optional<std::int64_t> captureTime;
};

// Reads raw files with LibRaw (its thread-safe build). One reader serves one thread; each file gets
// LibRaw's state afresh. Memory is bounded: a preview of at most kMaxPreviewBytes, a half-size
// decode of a sensor of at most kMaxSensorPixels.
class RawReader {
public:
    static constexpr std::size_t kMaxPreviewBytes = std::size_t(96) << 20;
    static constexpr long long kMaxSensorPixels = 200LL * 1000 * 1000;

    RawReader();
    ~RawReader();
    RawReader(const RawReader&) = delete;
    RawReader& operator=(const RawReader&) = delete;

    // Reads the file's picture into `picture` and returns true; false when `cancelled` is seen set
    // (before the file is opened, and from LibRaw's progress while a half-size decode runs). Throws
    // AppError with "File "%s" does not exist", "Unable to open file "%s"" (also for what is no
    // regular file), "Wrong image format" (LibRaw cannot open it) or "JPEG error" (no picture
    // could be had: a broken preview or raw data, or one beyond the bounds).
    bool read(const std::string& path, RawPicture& picture, const std::atomic<bool>* cancelled = nullptr);
    // The same over a raw file held in memory.
    bool readBytes(const unsigned char* data, std::size_t size, RawPicture& picture,
        const std::atomic<bool>* cancelled = nullptr);

    // The orientation and capture time of the file; nullopt when it cannot be opened as a raw file.
    std::optional<RawFacts> facts(const std::string& path);

    // From now on every reader, on every thread, reads files (read(), facts()) through the helper
    // program at `program` (pelamira-raw, see formats/raw_helper.h), one helper process per reader;
    // readBytes() stays in this process. Set once at start, before any reader works. Where the
    // helper cannot be started at all, the file is read in this process after all.
    static void readInHelper(std::string program);

private:
    bool readHere(const std::string& path, RawPicture& picture, const std::atomic<bool>* cancelled);
    std::optional<RawFacts> factsHere(const std::string& path);
    RawHelperClient* helper();

    struct State;
    std::unique_ptr<State> state_;
    std::unique_ptr<RawHelperClient> helper_;
};

// LibRaw's flip (0, 3, 5, 6, and the mirrored 1, 2, 4, 7) as an Exif orientation (1 to 8).
int exifOrientationOfFlip(int flip);

} // namespace pelamira
