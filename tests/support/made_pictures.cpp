/*
 * Makes test pictures with known sharpness and turns them into JPEG bytes. sharpScene() draws a
 * repeatable grey scene, gaussianBlurred() derives a softer copy of a picture, and jpegOf() hands
 * either to writeJpeg(). All three work on 32-bit RGB pixels, so rows can be read directly as
 * QRgb, and inputs in other formats are converted first.
 */
#include "support/made_pictures.h"

#include "support/jpeg_writer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pelamira::test {

QImage sharpScene(QSize size, int contrast)
{
    QImage scene(size, QImage::Format_RGB32);
    const int ground = 128;
    // The default contrast of 160 gives 48 and 208 around the ground of 128. Past the ends of the
    // range the clamp wins: 300 gives 0 and 255, less than asked for.
    const int dark = std::clamp(ground - contrast / 2, 0, 255);
    const int light = std::clamp(ground + contrast / 2, 0, 255);
    scene.fill(qRgb(ground, ground, ground));
    const int w = size.width(), h = size.height();
    {
        // The painter lives in its own block so that painting has ended before the pixels are
        // touched directly. It has no antialiasing hint, so edges step straight from one grey to
        // the next.
        QPainter p(&scene);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(dark, dark, dark));
        p.drawRect(w / 10, h / 8, w / 5, h / 4);
        p.drawEllipse(QPoint(w * 3 / 4, h / 3), w / 10, w / 10);
        p.setBrush(QColor(light, light, light));
        p.drawRect(w / 2, h * 5 / 8, w / 4, h / 6);
        p.drawEllipse(QPoint(w / 4, h * 3 / 4), w / 12, w / 12);
        p.setPen(QPen(QColor(light, light, light), 2));
        for (int i = 0; i < 6; ++i)
            p.drawLine(w / 2 + i * w / 40, h / 10, w / 2 + i * w / 40 + w / 20, h / 2);
    }
    // A checked patch of 3-pixel squares.
    for (int y = h / 2; y < h / 2 + h / 8 && y < h; ++y)
        for (int x = w / 20; x < w / 20 + w / 6 && x < w; ++x) {
            const int v = ((x / 3 + y / 3) % 2) ? light : dark;
            scene.setPixel(x, y, qRgb(v, v, v));
        }
    // Noise of a few levels, the same each time.
    std::uint32_t state = 12345;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(scene.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // A linear congruential generator with a fixed seed, so the noise depends only on
            // pixel order. The low bits of such a generator repeat quickly, so the top eight are
            // used; modulo 7 minus 3 gives -3 to 3.
            state = state * 1664525u + 1013904223u;
            const int n = static_cast<int>((state >> 24) % 7) - 3;
            // Red alone is enough, as everything drawn so far is grey.
            const int v = std::clamp(qRed(row[x]) + n, 0, 255);
            row[x] = qRgb(v, v, v);
        }
    }
    return scene;
}

QImage gaussianBlurred(const QImage& picture, double sigma)
{
    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    // Three sigmas hold nearly all of the curve: sigma 1.5 gives radius 5 and 11 weights. Sigma
    // must be above 0, since the weights divide by its square.
    const int radius = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
    std::vector<double> weights(static_cast<std::size_t>(2 * radius + 1));
    double total = 0;
    for (int i = -radius; i <= radius; ++i)
        total += weights[static_cast<std::size_t>(i + radius)] = std::exp(-(i * i) / (2 * sigma * sigma));
    // Scaled to a sum of 1, so a flat area keeps its brightness despite the cut-off tails.
    for (double& weight : weights)
        weight /= total;
    const int w = source.width(), h = source.height();
    // Per channel, along rows, then along columns.
    std::vector<double> across(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int i = -radius; i <= radius; ++i) {
                    // Beyond the border the edge pixel repeats: at x = 0 each offset from -radius
                    // to 0 reads pixel 0. The vertical pass does the same with rows.
                    const QRgb p = row[std::clamp(x + i, 0, w - 1)];
                    sum += weights[static_cast<std::size_t>(i + radius)] * (c == 0 ? qRed(p) : c == 1 ? qGreen(p) : qBlue(p));
                }
                across[(static_cast<std::size_t>(y) * w + x) * 3 + c] = sum;
            }
    }
    QImage result(source.size(), QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int channel[3];
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int i = -radius; i <= radius; ++i)
                    sum += weights[static_cast<std::size_t>(i + radius)]
                        * across[(static_cast<std::size_t>(std::clamp(y + i, 0, h - 1)) * w + x) * 3 + c];
                channel[c] = std::clamp(static_cast<int>(std::lround(sum)), 0, 255);
            }
            row[x] = qRgb(channel[0], channel[1], channel[2]);
        }
    }
    return result;
}

std::string jpegOf(const QImage& picture, int quality)
{
    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    JpegWriting how;
    how.width = source.width();
    how.height = source.height();
    how.quality = quality;
    // A QRgb packs four channels into one integer, so each pixel is unpacked into the three bytes
    // in red, green, blue order that the writer expects by default.
    return writeJpeg(how, [&source](int y, unsigned char* row) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            row[3 * x] = static_cast<unsigned char>(qRed(in[x]));
            row[3 * x + 1] = static_cast<unsigned char>(qGreen(in[x]));
            row[3 * x + 2] = static_cast<unsigned char>(qBlue(in[x]));
        }
    });
}

} // namespace pelamira::test
