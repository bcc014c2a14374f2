#include "app/category_marks.h"

#include "photos/category_flags.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <bit>
#include <cmath>

namespace pelamira {

namespace {

// The Okabe-Ito palette (vermillion, orange, yellow, bluish green, sky blue, blue).
const QColor kColours[kCategoryCount] = { QColor(0xD5, 0x5E, 0x00), QColor(0xE6, 0x9F, 0x00),
    QColor(0xF0, 0xE4, 0x42), QColor(0x00, 0x9E, 0x73), QColor(0x56, 0xB4, 0xE9), QColor(0x00, 0x72, 0xB2) };

// Room between the marks and the cell's edges: the current cell's band takes 5 pixels.
constexpr int kMargin = 8;
constexpr int kGap = 3;
constexpr int kLargest = 18;
constexpr int kSmallest = 9;

double linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int markSize(const QRect& cell)
{
    const int across = (cell.width() - 2 * kMargin - (kCategoryCount - 1) * kGap) / kCategoryCount;
    return std::clamp(std::min(across, cell.height() / 4), kSmallest, kLargest);
}

} // namespace

QColor CategoryMarks::colour(int category)
{
    if (category < 1 || category > kCategoryCount)
        return QColor(Qt::gray);
    return kColours[category - 1];
}

QColor CategoryMarks::inkOn(const QColor& fill)
{
    // The relative luminance at which black and white text contrast equally with the fill.
    const double luminance
        = 0.2126 * linear(fill.red()) + 0.7152 * linear(fill.green()) + 0.0722 * linear(fill.blue());
    return luminance > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
}

QRect CategoryMarks::markRect(const QRect& cell, std::uint8_t ticks, int category)
{
    if (category < 1 || category > kCategoryCount || !(ticks & (1u << (category - 1))))
        return {};
    const int size = markSize(cell);
    // Marks of the ticked categories after this one stand to its right.
    const int after = std::popcount(static_cast<unsigned>(ticks >> category) & 0x3Fu);
    const int right = cell.left() + cell.width() - kMargin;
    const int left = right - (after + 1) * size - after * kGap;
    const int top = cell.top() + cell.height() - kMargin - size;
    return QRect(left, top, size, size);
}

void CategoryMarks::paint(QPainter& canvas, const QRect& cell, std::uint8_t ticks)
{
    if (!(ticks & 0x3F))
        return;
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    QFont font = canvas.font();
    font.setBold(true);
    const int size = markSize(cell);
    font.setPixelSize(std::max(7, size * 3 / 4));
    canvas.setFont(font);
    const qreal radius = size / 5.0;
    for (int n = 1; n <= kCategoryCount; ++n) {
        const QRect mark = markRect(cell, ticks, n);
        if (mark.isEmpty())
            continue;
        const QColor fill = colour(n);
        const QRectF box = QRectF(mark).adjusted(0.5, 0.5, -0.5, -0.5);
        // A light rim outside a dark one: one of them stands out from any photo.
        canvas.setPen(QPen(QColor(255, 255, 255, 220), 1));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRoundedRect(box.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
        canvas.setPen(QPen(QColor(0, 0, 0, 200), 1));
        canvas.setBrush(fill);
        canvas.drawRoundedRect(box, radius, radius);
        canvas.setPen(inkOn(fill));
        canvas.drawText(mark, Qt::AlignCenter, QString::number(n));
    }
    canvas.restore();
}

} // namespace pelamira
