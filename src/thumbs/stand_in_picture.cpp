#include "thumbs/stand_in_picture.h"

#include "formats/jpeg_source.h"
#include "platform/app_error.h"
#include "thumbs/rgb32_jpeg_space.h"

#include <algorithm>
#include <cstdio>
#include <jpeglib.h>

namespace pelamira {

namespace {

// A band brighter than this (the mean of each pixel's brightest channel) is part of the picture.
constexpr int kDarkBand = 20;
// Bands thinner than this are rounding, not bands.
constexpr int kLeastBand = 2;

// The thumbnail's bytes decoded whole, as stored.
struct StandInDecode : JpegSource::Pass {
    QImage picture;

    // No object with a destructor lives in this frame: libjpeg may leave it by a jump.
    JpegSource::Outcome run(jpeg_decompress_struct& cinfo, JpegSource&) override
    {
        jpeg_read_header(&cinfo, TRUE);
        if (cinfo.image_width > kMaxStandInSide || cinfo.image_height > kMaxStandInSide
            || cinfo.num_components == 4)
            return JpegSource::Outcome::Failed;
        cinfo.out_color_space = kRgb32Space;
        cinfo.dct_method = JDCT_IFAST;
        jpeg_start_decompress(&cinfo);
        picture = QImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
            QImage::Format_RGB32);
        if (picture.isNull())
            return JpegSource::Outcome::Failed;
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = picture.scanLine(static_cast<int>(cinfo.output_scanline));
            if (jpeg_read_scanlines(&cinfo, &row, 1) == 0)
                return JpegSource::Outcome::Failed;
        }
        jpeg_finish_decompress(&cinfo);
        return JpegSource::Outcome::Done;
    }
};

// The mean of the brightest channel of each pixel in the rectangle.
int meanBrightness(const QImage& image, const QRect& area)
{
    long long sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            sum += std::max({ qRed(row[x]), qGreen(row[x]), qBlue(row[x]) });
    }
    const long long count = static_cast<long long>(area.width()) * area.height();
    return count > 0 ? static_cast<int>(sum / count) : 0;
}

} // namespace

QRect standInContent(const QImage& thumbnail, QSize photo)
{
    const QRect whole = thumbnail.rect();
    if (thumbnail.isNull() || photo.isEmpty())
        return whole;
    const QSize fitted = photo.scaled(thumbnail.size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    const int bandX = (thumbnail.width() - fitted.width()) / 2;
    const int bandY = (thumbnail.height() - fitted.height()) / 2;
    if (bandX < kLeastBand && bandY < kLeastBand)
        return whole;
    const QRect content(QPoint(bandX, bandY), fitted);
    // The bands, short of the row or column next to the picture, where the picture's edge bleeds.
    QRect first;
    QRect second;
    if (bandY >= kLeastBand) {
        first = QRect(0, 0, thumbnail.width(), bandY - 1);
        second = QRect(0, content.bottom() + 2, thumbnail.width(), thumbnail.height() - content.bottom() - 2);
    } else {
        first = QRect(0, 0, bandX - 1, thumbnail.height());
        second = QRect(content.right() + 2, 0, thumbnail.width() - content.right() - 2, thumbnail.height());
    }
    const QImage rgb = thumbnail.convertToFormat(QImage::Format_RGB32);
    if (meanBrightness(rgb, first) > kDarkBand || meanBrightness(rgb, second) > kDarkBand)
        return whole;
    return content;
}

QImage cameraStandIn(const std::string& jpeg, QSize photo)
{
    if (jpeg.size() < 4)
        return {};
    JpegSource source;
    StandInDecode d;
    try {
        // A camera's picture with anything wrong is no stand-in: the decode follows anyway.
        if (!source.readBytes(reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), d)
            || source.warnings() > 0)
            return {};
    } catch (const AppError&) {
        return {};
    }
    if (d.picture.isNull())
        return {};
    const QRect content = standInContent(d.picture, photo);
    return content == d.picture.rect() ? d.picture : d.picture.copy(content);
}

} // namespace pelamira
