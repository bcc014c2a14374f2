#pragma once

#include "formats/jpeg_source.h"
#include "formats/shooting_data.h"

#include <QImage>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pelamira {

struct RawPicture;

// A side of `stored` pixels decoded at eighths/8, rounded up as libjpeg's scaled decode rounds it.
inline long long scaledSide(int stored, int eighths)
{
    return (static_cast<long long>(stored) * eighths + 7) / 8;
}

// What a decode learns from a file's header before any pixel is decoded.
struct JpegHeader {
    int width = 0; // as stored, before any orientation
    int height = 0;
    // The Exif orientation tag, 1 to 8; 1 when the file has none (or when it was not asked for).
    int orientation = 1;
    // The capture time of its Exif segment (ExifHeader::captureTime), when asked for.
    std::optional<std::int64_t> captureTime;
    // How it was taken (ExifHeader::shooting; a raw file's own metadata), when asked for.
    ShootingData shooting;
};

// How a file is to be decoded.
struct JpegDecodeSettings {
    // The scale, in eighths (1 to 8), for the header; 0 refuses the file ("JPEG error").
    std::function<int(const JpegHeader&)> eighths;
    bool fastDct = true;
    // Read the Exif orientation tag and capture time (keeps the APP1 segments while the header is
    // read).
    bool readExif = false;
    // Write the picture upright by that tag (each decoded row put straight into its turned place)
    // rather than as the file stores it. Needs readExif.
    bool upright = false;
    // Read the shooting data too. Needs readExif.
    bool readShooting = false;
    // The largest decoded picture allowed, in pixels; a larger one is refused ("JPEG error").
    long long maxPixels = 0;
    // Score the sharpness of the luma's blocks on their way (as SharpnessMeter would score the
    // file), for a scale of a quarter or more: JpegDecoder::lastSharpness() ...
    bool measureSharpness = false;
    // ... when this, asked once the header is read, says so (empty: always).
    std::function<bool(const JpegHeader&)> measureSharpnessIf;
};

// The libjpeg decoding shared by the grid's thumbnails and the view's pictures: baseline,
// progressive, greyscale and CMYK/YCCK files come out as RGB32, at the chosen scale, with
// ordered dithering where colours are quantised and no block smoothing.
//
// Each file is decoded by a decoder made for it alone, so nothing of an earlier file (its tables
// above all) can stand in for what a later file lacks. One decoder serves one thread.
//
// Memory for one file is bounded whatever its header claims: the picture by the settings'
// maxPixels, coefficient buffers (files of several scans keep every coefficient until the last
// scan) by kMaxCoefficientBytes, and the file is fed through a read window of at most
// kMaxReadWindowBytes (larger files are read piece by piece), lent by all decoders to each other.
class JpegDecoder {
public:
    static constexpr long long kMaxCoefficientBytes = JpegSource::kMaxCoefficientBytes;
    static constexpr std::size_t kMaxReadWindowBytes = JpegSource::kMaxReadWindowBytes;

    JpegDecoder();
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Decodes the file into the image (which takes the decoded size, sides swapped when it is
    // written upright on its side), fills `header` and returns
    // true. Returns false, leaving the image as it was, when `cancelled` is seen set: before the
    // file is opened, between pieces of the file, from libjpeg's progress (each row of a scan
    // being taken in) and between batches of output rows. Throws AppError with "File "%s" does
    // not exist", "Unable to open file "%s"", "Wrong image format" (first two bytes not FF D8) or
    // "JPEG error" (a fatal decoder error, or a picture beyond the bounds); the image is then left
    // as it was too. Warnings are ignored, so a file cut short gives what could be decoded.
    // A camera's raw file (by its extension) is decoded from the preview embedded in it, turned and
    // dated by the raw file's own orientation and capture time, or from a half-size decode of its
    // raw data where it embeds none; it fails as RawReader::read does.
    bool read(const std::string& path, const JpegDecodeSettings& settings, QImage& image, JpegHeader& header,
        const std::atomic<bool>* cancelled = nullptr);

    // Called each time a decode looks at its cancel flag, just before it looks: a test sets the
    // flag from here to cancel at a chosen point; a decoding thread pauses here while more urgent
    // work runs. Not to be changed while a decode runs.
    void setCancelCheckHook(std::function<void()> hook);

    // The sharpness score of the file last decoded, when its settings asked for it and its scale
    // kept the coefficients it needs; nullopt otherwise.
    const std::optional<double>& lastSharpness() const { return lastSharpness_; }

private:
    // A raw file's picture that came as pixels (a half-size decode, or a preview stored as RGB):
    // scaled and turned as a JPEG of that size would be decoded.
    bool readRawPixels(const RawPicture& raw, const JpegDecodeSettings& settings, QImage& image,
        JpegHeader& header);

    // libjpeg's state lives in the source file so that jpeglib.h stays out of every includer.
    struct State;
    std::unique_ptr<State> state_;
    std::optional<double> lastSharpness_;
};

} // namespace pelamira
