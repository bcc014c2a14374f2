#pragma once

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <array>

class QFontMetrics;
class QPainter;

namespace pelamira {

// The six category chips of a view's strip, side by side: each shows its digit and as much of its
// name as fits, the part that tells the name from the others first (for names that begin alike,
// as the defaults "分類名稱可修改_01" ... do, their differing end: "…_03"); the chip's tooltip
// names the category whole.
class CategoryChips {
public:
    struct Style {
        int pixelSize = 13;
        // Room left of the first chip and between two chips.
        int gap = 8;
        // Room above and below the chips inside the strip.
        int insetY = 5;
        qreal radius = 4;
        // Room inside a chip before its digit and after its name.
        int padLeft = 6;
        int padRight = 4;
        QColor dim { 150, 150, 155 };
        QColor ticked { 236, 170, 50 };
        QColor tickedText { 30, 24, 10 };
    };

    // Chip `index` (0 ... 5) of the strip.
    static QRectF chipRect(const QRect& strip, const Style& style, int index);
    // The chip under the point (0 ... 5), or -1.
    static int chipAt(const QRect& strip, const Style& style, QPointF point);
    static void paint(QPainter& painter, const QRect& strip, const Style& style,
        const std::array<QString, 6>& names, const std::array<bool, 6>& ticks);
    // What chip `index` shows of its name in `width` pixels: the whole name when it fits; else,
    // when it begins as another name does, "…" and the rest from the last break (a "_", "-", a
    // space ...) before where they differ, its end kept when even that is too long; else its
    // beginning.
    static QString shownName(
        const std::array<QString, 6>& names, int index, const QFontMetrics& metrics, int width);
    static QString toolTip(const std::array<QString, 6>& names, int index);
};

} // namespace pelamira
