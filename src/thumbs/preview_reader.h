#pragma once

#include "thumbs/jpeg_decoder.h"

#include <QImage>
#include <QSize>

#include <atomic>
#include <functional>
#include <string>

namespace pelamira {

// What a picture for the view of one photo must cover.
struct PreviewTarget {
    QSize view; // the view's size in device pixels
    bool fullSize = false; // every pixel of the photo, for 100 %

    bool operator==(const PreviewTarget&) const = default;
};

// A picture for the view: upright, at a scale of eighths of the photo.
struct PreviewPicture {
    QImage picture;
    QSize photoSize; // the whole photo, upright
    int eighths = 0;
    ShootingData shooting; // as its file tells it
};

// The photo's size as it is meant to be seen: the stored size, sides swapped when the Exif
// orientation tag lays the picture on its side (5 to 8).
QSize uprightSize(const JpegHeader& header);
// The stored picture as it is meant to be seen, by the Exif orientation tag (1 to 8).
QImage upright(QImage stored, int orientation);

// A smaller picture of the photo as stored (a thumbnail), upright and made no larger than the
// photo (upright size `photo`) fitted into the view: what stands in for the view's picture while
// that is decoded. Made small before it is turned, so that the window's thread turns no pixel it
// would not show; plainly scaled, as the view would draw it.
QImage uprightStandIn(const QImage& stored, int orientation, QSize photo, QSize view);

// The photo (upright size) fitted into the view in its own proportions; a photo smaller than the
// view keeps its size.
QSize previewFit(QSize photo, QSize view);

// The scale, in eighths, to decode the photo at (upright size) for the target: the smallest whose
// picture covers the photo fitted into the view, or 8 for the full size; never a picture beyond
// PreviewReader::kMaxPreviewPixels (the largest scale within it then), 0 when even 1/8 is beyond.
int previewEighths(QSize photo, const PreviewTarget& target);

// JPEG decoder for the view of one photo: libjpeg at the scale previewEighths() chooses from the
// header, fast integer IDCT, turned upright by the file's Exif orientation tag (all eight values).
// Bounded like the thumbnails (coefficients, read window) and by kMaxPreviewPixels of picture.
class PreviewReader {
public:
    static constexpr long long kMaxPreviewPixels = 48LL << 20;

    PreviewReader();
    ~PreviewReader();
    PreviewReader(const PreviewReader&) = delete;
    PreviewReader& operator=(const PreviewReader&) = delete;

    // Decodes the file for the target into `preview` and returns true; returns false, leaving it as
    // it was, when cancelled. Fails as ThumbReader::read does (AppError with the same texts).
    bool read(const std::string& path, const PreviewTarget& target, PreviewPicture& preview,
        const std::atomic<bool>* cancelled = nullptr);

    // As ThumbReader's: runs each time a decode looks at its cancel flag.
    void setCancelCheckHook(std::function<void()> hook);

private:
    JpegDecoder decoder_;
};

} // namespace pelamira
