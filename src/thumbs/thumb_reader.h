#pragma once

#include <QImage>

#include <memory>
#include <string>

namespace pelamira {

// JPEG decoder for thumbnails: libjpeg at scale 1/4 (sizes rounded up), fast integer IDCT,
// ordered dithering where colours are quantised, no block smoothing. Baseline, progressive,
// greyscale and CMYK/YCCK files come out as RGB. No orientation tag is applied.
class ThumbReader {
public:
    ThumbReader();
    ~ThumbReader();
    ThumbReader(const ThumbReader&) = delete;
    ThumbReader& operator=(const ThumbReader&) = delete;

    // Decodes the file into the image (which takes the decoded size). Throws AppError with
    // "File "%s" does not exist", "Unable to open file "%s"", "Wrong image format" (first two
    // bytes not FF D8) or "JPEG error" (a fatal decoder error). Warnings are ignored, so a file
    // cut short gives what could be decoded.
    void read(const std::string& path, QImage& image);

    // How many files have been decoded (for tests and benchmarks).
    long decodeCount() const { return decodeCount_; }

private:
    // libjpeg's state lives in the source file so that jpeglib.h stays out of every includer.
    struct Decoder;
    std::unique_ptr<Decoder> decoder_;
    long decodeCount_ = 0;
};

} // namespace pelamira
