#include "view/picture_inspection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace pelamira {

namespace {

// Rows between two looks at the cancel flag.
constexpr int kRowsPerLook = 64;

bool cancelledNow(const std::atomic<bool>* cancelled)
{
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

// The luminance plane's steepest central difference at an inner pixel.
inline int steepness(const std::uint8_t* at, int stride)
{
    const int across = std::abs(int(at[1]) - int(at[-1]));
    const int down = std::abs(int(at[stride]) - int(at[-stride]));
    return std::max(across, down);
}

// Lights the pixels of sharp, strong edges (see kPeakSigmas and the others) in the marks.
bool markPeaks(const std::vector<std::uint8_t>& plane, int width, int height, Inspection& result,
    const std::atomic<bool>* cancelled)
{
    if (width < 7 || height < 7)
        return true;
    // The mean and spread of the steepness over the picture's inner pixels.
    std::uint64_t sum = 0, squares = 0;
    for (int y = 1; y < height - 1; ++y) {
        if (y % kRowsPerLook == 0 && cancelledNow(cancelled))
            return false;
        const std::uint8_t* row = plane.data() + static_cast<std::size_t>(y) * width;
        std::uint64_t rowSum = 0, rowSquares = 0;
        for (int x = 1; x < width - 1; ++x) {
            const int g = steepness(row + x, width);
            rowSum += static_cast<std::uint64_t>(g);
            rowSquares += static_cast<std::uint64_t>(g * g);
        }
        sum += rowSum;
        squares += rowSquares;
    }
    const double count = double(width - 2) * double(height - 2);
    const double mean = double(sum) / count;
    const double spread = std::sqrt(std::max(0.0, double(squares) / count - mean * mean));
    const int threshold = std::max(kPeakFloor, static_cast<int>(std::ceil(mean + kPeakSigmas * spread)));
    result.peakThreshold = threshold;

    // Integer form of d1 >= kPeakSteepness * d3.
    constexpr int kScale = 256;
    const int steep = static_cast<int>(std::lround(kPeakSteepness * kScale));
    std::uint64_t lit = 0;
    for (int y = 3; y < height - 3; ++y) {
        if (y % kRowsPerLook == 0 && cancelledNow(cancelled))
            return false;
        const std::uint8_t* row = plane.data() + static_cast<std::size_t>(y) * width;
        std::uint8_t* out = result.marks.scanLine(y);
        for (int x = 3; x < width - 3; ++x) {
            const std::uint8_t* at = row + x;
            const int across = std::abs(int(at[1]) - int(at[-1]));
            const int down = std::abs(int(at[width]) - int(at[-width]));
            const int d1 = std::max(across, down);
            if (d1 < threshold)
                continue;
            // The range of the seven pixels along the axis: a sharp step (or a thin sharp line)
            // makes its whole range within the two pixels around this one.
            const std::ptrdiff_t along = across >= down ? 1 : width;
            int low = at[-3 * along], high = low;
            for (std::ptrdiff_t i = -2; i <= 3; ++i) {
                low = std::min<int>(low, at[i * along]);
                high = std::max<int>(high, at[i * along]);
            }
            if (d1 * kScale >= (high - low) * steep) {
                out[x] |= marks::kPeak;
                ++lit;
            }
        }
    }
    result.litShare = double(lit) / (double(width) * double(height));
    return true;
}

} // namespace

std::optional<Inspection> inspectPicture(const QImage& picture, InspectParts parts, const std::atomic<bool>* cancelled)
{
    Inspection result;
    result.parts = parts & inspect::kAll;
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return result;
    const bool direct = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
        || picture.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage source = direct ? picture : picture.convertToFormat(QImage::Format_RGB32);
    const int width = source.width();
    const int height = source.height();
    const bool histogram = (parts & inspect::kHistogram) != 0;
    const bool clipping = (parts & inspect::kClipping) != 0;
    const bool peaking = (parts & inspect::kPeaking) != 0;
    if (clipping || peaking) {
        result.marks = QImage(width, height, QImage::Format_Indexed8);
        if (result.marks.isNull())
            return result; // no memory for the marks: nothing to draw, nothing lost
        result.marks.setColorTable(QList<QRgb>(8, 0u));
        result.marks.fill(0);
    }
    std::vector<std::uint8_t> plane;
    if (peaking)
        plane.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));

    // Counted apart for even and odd pixels, so that a run of one colour does not wait on itself.
    std::array<std::array<std::uint32_t, 256>, 8> counts {};
    std::uint64_t highlights = 0, shadows = 0;
    for (int y = 0; y < height; ++y) {
        if (y % kRowsPerLook == 0 && cancelledNow(cancelled))
            return std::nullopt;
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        std::uint8_t* mark = clipping ? result.marks.scanLine(y) : nullptr;
        std::uint8_t* luma = peaking ? plane.data() + static_cast<std::size_t>(y) * width : nullptr;
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = in[x];
            const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
            const int level = luminance(r, g, b);
            if (histogram) {
                auto* half = &counts[static_cast<std::size_t>((x & 1) * 4)];
                ++half[0][static_cast<std::size_t>(r)];
                ++half[1][static_cast<std::size_t>(g)];
                ++half[2][static_cast<std::size_t>(b)];
                ++half[3][static_cast<std::size_t>(level)];
            }
            if (mark) {
                const bool high = r == 255 || g == 255 || b == 255;
                const bool low = (r | g | b) == 0;
                mark[x] = high ? marks::kHighlight : low ? marks::kShadow : 0;
                highlights += high;
                shadows += low;
            }
            if (luma)
                luma[x] = static_cast<std::uint8_t>(level);
        }
    }
    const double pixels = double(width) * double(height);
    if (histogram) {
        for (std::size_t channel = 0; channel < 4; ++channel)
            for (std::size_t level = 0; level < 256; ++level)
                result.histogram.counts[channel][level] = counts[channel][level] + counts[channel + 4][level];
        result.histogram.pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    }
    if (clipping) {
        result.highlightShare = double(highlights) / pixels;
        result.shadowShare = double(shadows) / pixels;
    }
    if (peaking && !markPeaks(plane, width, height, result, cancelled))
        return std::nullopt;
    return result;
}

} // namespace pelamira
