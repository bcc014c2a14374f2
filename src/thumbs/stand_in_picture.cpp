#include "thumbs/stand_in_picture.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace pelamira {

namespace {

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE kRgb32Space = JCS_EXT_BGRX;
#else
constexpr J_COLOR_SPACE kRgb32Space = JCS_EXT_XRGB;
#endif

// A band brighter than this (the mean of each pixel's brightest channel) is part of the picture.
constexpr int kDarkBand = 20;
// Bands thinner than this are rounding, not bands.
constexpr int kLeastBand = 2;

struct MemoryDecode {
    jpeg_decompress_struct cinfo {};
    jpeg_error_mgr errors {};
    std::jmp_buf jump {};
    int warnings = 0;
    QImage picture;
};

MemoryDecode& decodeOf(j_common_ptr cinfo)
{
    return *static_cast<MemoryDecode*>(cinfo->client_data);
}

[[noreturn]] void errorExit(j_common_ptr cinfo)
{
    std::longjmp(decodeOf(cinfo).jump, 1);
}

void countWarning(j_common_ptr cinfo, int level)
{
    if (level < 0)
        ++decodeOf(cinfo).warnings;
}

void ignoreOutput(j_common_ptr)
{
}

// No object with a destructor lives in this frame between setjmp and a longjmp.
bool decodeInto(MemoryDecode& d, const std::string& jpeg)
{
    if (setjmp(d.jump) != 0)
        return false;
    jpeg_create_decompress(&d.cinfo);
    jpeg_mem_src(&d.cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()),
        static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d.cinfo, TRUE);
    if (d.cinfo.image_width > kMaxStandInSide || d.cinfo.image_height > kMaxStandInSide
        || d.cinfo.num_components == 4)
        return false;
    d.cinfo.out_color_space = kRgb32Space;
    d.cinfo.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&d.cinfo);
    d.picture = QImage(static_cast<int>(d.cinfo.output_width), static_cast<int>(d.cinfo.output_height),
        QImage::Format_RGB32);
    if (d.picture.isNull())
        return false;
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        JSAMPROW row = d.picture.scanLine(static_cast<int>(d.cinfo.output_scanline));
        if (jpeg_read_scanlines(&d.cinfo, &row, 1) == 0)
            return false;
    }
    jpeg_finish_decompress(&d.cinfo);
    return d.warnings == 0;
}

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
    MemoryDecode d;
    d.cinfo.err = jpeg_std_error(&d.errors);
    d.errors.error_exit = errorExit;
    d.errors.emit_message = countWarning;
    d.errors.output_message = ignoreOutput;
    d.cinfo.client_data = &d;
    const bool decoded = decodeInto(d, jpeg);
    jpeg_destroy_decompress(&d.cinfo);
    if (!decoded || d.picture.isNull())
        return {};
    const QRect content = standInContent(d.picture, photo);
    return content == d.picture.rect() ? d.picture : d.picture.copy(content);
}

} // namespace pelamira
