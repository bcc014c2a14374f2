#pragma once

#include "thumbs/jpeg_decoder.h"

#include <QImage>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace pelamira {

// JPEG decoder for thumbnails: libjpeg at scale 1/4 (sizes rounded up), fast integer IDCT,
// ordered dithering where colours are quantised, no block smoothing. Baseline, progressive,
// greyscale and CMYK/YCCK files come out as RGB. No orientation tag is applied (it is read, and
// told by lastHeader()).
//
// Each file is decoded by a decoder made for it alone, so nothing of an earlier file (its
// tables above all) can stand in for what a later file lacks. One reader serves one thread.
//
// Memory for one file is bounded, whatever its header claims, so that one reader per core
// cannot together exhaust memory: at most kMaxThumbnailPixels of picture (a header whose
// quarter-size picture is larger is decoded at 1/8 when that fits, else refused), at most
// kMaxCoefficientBytes of coefficient buffers (files of several scans keep every coefficient
// until the last scan), and a read window of at most kMaxReadWindowBytes (larger files are
// read piece by piece). With libjpeg's row buffers (a few MiB at the widest picture) that is
// under 512 MiB for the largest files; a 24 MP photo needs about 12 MiB, 77 if progressive.
class ThumbReader {
public:
    static constexpr long long kMaxThumbnailPixels = 16LL << 20;
    static constexpr long long kMaxCoefficientBytes = JpegDecoder::kMaxCoefficientBytes;
    static constexpr std::size_t kMaxReadWindowBytes = JpegDecoder::kMaxReadWindowBytes;

    ThumbReader();
    ~ThumbReader();
    ThumbReader(const ThumbReader&) = delete;
    ThumbReader& operator=(const ThumbReader&) = delete;

    // Decodes the file into the image (which takes the decoded size) and returns true. Returns
    // false, leaving the image as it was, when `cancelled` is seen set: before the file is
    // opened, between pieces of the file, from libjpeg's progress (each row of a scan being
    // taken in) and between batches of output rows. Throws AppError with "File "%s" does not
    // exist", "Unable to open file "%s"", "Wrong image format" (first two bytes not FF D8) or
    // "JPEG error" (a fatal decoder error, or a picture beyond the bounds above); the image is
    // then left as it was too. Warnings are ignored, so a file cut short gives what could be
    // decoded. The photo's sharpness is scored on the way when `scoreIf`, asked with the capture
    // time its header gives, says so (empty: always).
    bool read(const std::string& path, QImage& image, const std::atomic<bool>* cancelled = nullptr,
        const std::function<bool(std::optional<std::int64_t>)>& scoreIf = {});

    // The header of the file last decoded: its stored size, its Exif orientation tag and capture time.
    const JpegHeader& lastHeader() const { return lastHeader_; }
    // The sharpness of the file last decoded (SharpnessMeter's score, taken on the way); nullopt
    // when it was not asked for or its picture was decoded at an eighth.
    const std::optional<double>& lastSharpness() const { return decoder_.lastSharpness(); }

    // How many files have been decoded (for tests and benchmarks).
    long decodeCount() const { return decodeCount_; }

    // Called each time a decode looks at its cancel flag, just before it looks: a test sets the
    // flag from here to cancel at a chosen point; a decoding thread pauses here while more urgent
    // work runs. Not to be changed while a decode runs.
    void setCancelCheckHook(std::function<void()> hook);

private:
    JpegDecoder decoder_;
    long decodeCount_ = 0;
    JpegHeader lastHeader_;
};

} // namespace pelamira
