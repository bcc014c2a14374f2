#pragma once

#include <QColor>
#include <QRect>

#include <cstdint>

class QPainter;

namespace pelamira {

// How the six categories look on the cells and beside their names: each its own colour, chosen
// from a palette that readers with a colour vision deficiency can tell apart, and always with its
// number, so that no one depends on the colour alone.
class CategoryMarks {
public:
    // The colour of category 1 ... 6.
    static QColor colour(int category);
    // Black or white, whichever reads better on the fill.
    static QColor inkOn(const QColor& fill);

    // Where the mark of `category` goes on a cell whose photo holds the categories in `ticks`
    // (bit n - 1 for category n): the ticked ones side by side in the cell's bottom-right
    // corner, clear of the caption at the top-left and of the current cell's band. Empty when
    // the category is not ticked.
    static QRect markRect(const QRect& cell, std::uint8_t ticks, int category);
    // One mark per ticked category: the number on its colour, in a light and a dark rim so that
    // it reads on any photo.
    static void paint(QPainter& canvas, const QRect& cell, std::uint8_t ticks);
};

} // namespace pelamira
