/*
 * Picks the scale at which a photo is decoded for a view and turns stored pixels upright. A read
 * gives the decoder a callback that takes the header, works out the upright size and derives the
 * scale from it; the caller's preview is filled only after the decode succeeds. Photo and view
 * sizes are compared upright throughout.
 */
#include "thumbs/preview_reader.h"

#include <QTransform>

#include <algorithm>

namespace pelamira {

QSize uprightSize(const JpegHeader& header)
{
    const bool sideways = header.orientation >= 5 && header.orientation <= 8;
    return sideways ? QSize(header.height, header.width) : QSize(header.width, header.height);
}

// The tag says where the stored rows and columns belong: 2 to 4 mirror or half-turn the picture,
// 5 to 8 lay it on its side.
QImage upright(QImage stored, int orientation)
{
    const auto turned
        = [](const QImage& image, int degrees) { return image.transformed(QTransform().rotate(degrees)); };
    switch (orientation) {
    case 2:
        return stored.mirrored(true, false);
    case 3:
        return stored.mirrored(true, true);
    case 4:
        return stored.mirrored(false, true);
    case 5:
        // Mirroring and then turning by 270 degrees swaps rows with columns: stored pixel (x, y)
        // lands at (y, x).
        return turned(stored.mirrored(true, false), 270);
    case 6:
        return turned(stored, 90);
    case 7:
        return turned(stored.mirrored(true, false), 90);
    case 8:
        return turned(stored, 270);
    default:
        return stored;
    }
}

QImage uprightStandIn(const QImage& stored, int orientation, QSize photo, QSize view)
{
    if (stored.isNull())
        return {};
    const bool sideways = orientation >= 5 && orientation <= 8;
    const QSize fitted = previewFit(photo, view);
    // Scaling comes before turning, so the fit is put back into stored orientation: an upright
    // 720x1080 becomes 1080x720 for a sideways photo.
    const QSize small = sideways ? fitted.transposed() : fitted;
    if (small.isEmpty() || (stored.width() <= small.width() && stored.height() <= small.height()))
        return upright(stored, orientation);
    return upright(stored.scaled(small, Qt::IgnoreAspectRatio, Qt::FastTransformation), orientation);
}

QSize previewFit(QSize photo, QSize view)
{
    if (photo.isEmpty())
        return {};
    if (photo.width() <= view.width() && photo.height() <= view.height())
        return photo;
    // Both the view and the result are kept at 1x1 or more: 10000x10 fitted into 100x100 would
    // otherwise round to a height of 0.
    const QSize fitted = photo.scaled(view.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
    return fitted.expandedTo(QSize(1, 1));
}

int previewEighths(QSize photo, const PreviewTarget& target)
{
    if (photo.isEmpty())
        return 0;
    const auto pixels = [&photo](int eighths) {
        return scaledSide(photo.width(), eighths) * scaledSide(photo.height(), eighths);
    };
    int largest = 8;
    // A 12000x8000 photo stops at 5: 6/8 gives 54 million pixels, above the limit of about 50.3
    // million, while 5/8 gives 37.5 million.
    while (largest > 0 && pixels(largest) > PreviewReader::kMaxPreviewPixels)
        --largest;
    if (target.fullSize)
        return largest;
    const QSize fitted = previewFit(photo, target.view);
    // For 6000x4000 in a 1920x1080 view the fit is 1620x1080; 2/8 gives 1500x1000, too small, so
    // 3/8 (2250x1500) is chosen.
    int eighths = 1;
    while (eighths < 8
        && (scaledSide(photo.width(), eighths) < fitted.width()
            || scaledSide(photo.height(), eighths) < fitted.height()))
        ++eighths;
    return std::min(eighths, largest);
}

PreviewReader::PreviewReader() = default;

PreviewReader::~PreviewReader() = default;

void PreviewReader::setCancelCheckHook(std::function<void()> hook)
{
    decoder_.setCancelCheckHook(std::move(hook));
}

bool PreviewReader::read(const std::string& path, const PreviewTarget& target, PreviewPicture& preview,
    const std::atomic<bool>* cancelled)
{
    int eighths = 0;
    QSize photoSize;
    JpegDecodeSettings settings;
    settings.fastDct = true;
    settings.readExif = true;
    settings.upright = true;
    settings.readShooting = true;
    settings.maxPixels = kMaxPreviewPixels;
    // Called from within decoder_.read(), it leaves the size and scale in the locals captured by
    // reference, which are copied into the preview afterwards.
    settings.eighths = [&](const JpegHeader& header) {
        photoSize = uprightSize(header);
        eighths = previewEighths(photoSize, target);
        return eighths;
    };
    QImage picture;
    JpegHeader header;
    if (!decoder_.read(path, settings, picture, header, cancelled))
        return false;
    preview.picture = std::move(picture);
    preview.photoSize = photoSize;
    preview.eighths = eighths;
    preview.shooting = std::move(header.shooting);
    return true;
}

} // namespace pelamira
