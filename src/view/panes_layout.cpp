/*
 * Works out the geometry of up to four photo panes and holds their zoom and pan state; it draws
 * nothing. The rectangles are computed anew from the view's size, the pane count and the strips,
 * so what is kept per pane is the photo's size and, at 100 %, its offset in the picture area.
 * toggleActualSize() and setPhotoSize() put photos down through place(), and each later move of a
 * photo ends in clamp(). photoRect() turns this state into where to draw, and visibleRect() maps
 * it back to photo pixels.
 */
#include "view/panes_layout.h"

#include "thumbs/preview_reader.h"

#include <algorithm>
#include <cmath>

namespace pelamira {

namespace {

// Along one side: a photo shorter than its area is centred, a longer one leaves no gap at its ends.
qreal clampAxis(qreal offset, qreal photoLength, qreal areaLength)
{
    // In an area of 500, a photo 300 long sits at 100 whatever offset was asked for; one 800 long
    // may lie from -300 to 0. Testing the lengths first also keeps std::clamp's lower bound from
    // passing its upper one, which would be undefined behaviour.
    if (photoLength <= areaLength)
        return std::round((areaLength - photoLength) / 2);
    return std::round(std::clamp(offset, areaLength - photoLength, 0.0));
}

} // namespace

void PanesLayout::setSize(QSize size)
{
    // The old picture sizes have to be read before size_ changes, as pictureRect() works from it.
    std::array<QSize, kMaxPanes> before;
    for (int pane = 0; pane < count_; ++pane)
        before[index(pane)] = pictureRect(pane).size();
    size_ = size;
    if (!actual_)
        return;
    for (int pane = 0; pane < count_; ++pane) {
        const QSize after = pictureRect(pane).size();
        // Half of the growth goes to each side: when an area grows from 800 to 900 wide the offset
        // shifts by 50, so the photo's point at 400 now lies at 450, the centre again.
        const QSize grown = after - before[index(pane)];
        panes_[index(pane)].offset += QPointF(grown.width(), grown.height()) / 2;
        clamp(pane);
    }
}

void PanesLayout::setRatio(qreal ratio)
{
    // A ratio of zero or less becomes 1, since photo sizes are divided by it.
    ratio_ = ratio > 0 ? ratio : 1.0;
    for (int pane = 0; pane < count_; ++pane)
        clamp(pane);
}

void PanesLayout::setPaneCount(int count)
{
    count_ = std::clamp(count, 1, kMaxPanes);
    // A new count starts over: zoom, photo sizes and offsets go, while the view's size and ratio
    // stay.
    actual_ = false;
    panes_ = {};
}

QRect PanesLayout::paneRect(int pane) const
{
    if (pane < 0 || pane >= count_)
        return {};
    const int cols = count_ == 1 ? 1 : 2;
    const int rows = count_ <= 2 ? 1 : 2;
    const int col = pane % cols;
    const int row = pane / cols;
    // Each edge is computed from the whole width, so no pixel is lost to the division: 1001 in two
    // columns gives 0 to 500 and 500 to 1001, before the frame is taken off.
    const int left = size_.width() * col / cols;
    const int right = size_.width() * (col + 1) / cols;
    const int top = size_.height() * row / rows;
    const int bottom = size_.height() * (row + 1) / rows;
    const int frame = strips_.frame;
    return QRect(left + frame, top + frame, std::max(0, right - left - 2 * frame),
        std::max(0, bottom - top - 2 * frame));
}

QRect PanesLayout::captionRect(int pane) const
{
    const QRect r = paneRect(pane);
    return QRect(r.left(), r.top(), r.width(), std::min(strips_.caption, r.height()));
}

QRect PanesLayout::pictureRect(int pane) const
{
    const QRect r = paneRect(pane);
    return QRect(r.left(), r.top() + strips_.caption, r.width(),
        std::max(0, r.height() - strips_.caption - strips_.category));
}

QRect PanesLayout::categoryRect(int pane) const
{
    const QRect r = paneRect(pane);
    const int height = std::min(strips_.category, r.height());
    return QRect(r.left(), r.top() + r.height() - height, r.width(), height);
}

QSize PanesLayout::pictureArea(int pane) const
{
    const QRect r = pictureRect(pane);
    return QSize(
        static_cast<int>(std::floor(r.width() * ratio_)), static_cast<int>(std::floor(r.height() * ratio_)));
}

int PanesLayout::paneAt(QPointF point) const
{
    for (int pane = 0; pane < count_; ++pane)
        if (QRectF(paneRect(pane)).contains(point))
            return pane;
    return -1;
}

QSizeF PanesLayout::actualSizeOf(int pane) const
{
    const QSize photo = panes_[index(pane)].photo;
    return QSizeF(photo.width() / ratio_, photo.height() / ratio_);
}

QRectF PanesLayout::fittedRect(int pane) const
{
    const QSize photo = panes_[index(pane)].photo;
    if (photo.isEmpty())
        return {};
    // previewFit() is given device pixels; dividing its answer by the ratio brings it back to view
    // coordinates.
    const QSize fitted = previewFit(photo, pictureArea(pane));
    const QSizeF size(fitted.width() / ratio_, fitted.height() / ratio_);
    const QRect area = pictureRect(pane);
    // Whole pixels, so that a fitted picture is drawn without resampling.
    return QRectF(QPointF(std::round(area.left() + (area.width() - size.width()) / 2),
                      std::round(area.top() + (area.height() - size.height()) / 2)),
        size);
}

QRectF PanesLayout::photoRect(int pane) const
{
    if (pane < 0 || pane >= count_ || panes_[index(pane)].photo.isEmpty())
        return {};
    if (!actual_ || !panes_[index(pane)].placed)
        return fittedRect(pane);
    return QRectF(QPointF(pictureRect(pane).topLeft()) + panes_[index(pane)].offset, actualSizeOf(pane));
}

QRectF PanesLayout::visibleRect(int pane) const
{
    const QRectF drawn = photoRect(pane);
    if (drawn.isEmpty())
        return {};
    const QRectF seen = drawn.intersected(QRectF(pictureRect(pane)));
    const QSize photo = panes_[index(pane)].photo;
    // Photo pixels per view unit. A photo 6000 wide drawn 3000 wide from 1000 left of its area
    // gives 2, so the part seen starts at photo pixel 2000.
    const qreal sx = photo.width() / drawn.width();
    const qreal sy = photo.height() / drawn.height();
    return QRectF((seen.left() - drawn.left()) * sx, (seen.top() - drawn.top()) * sy, seen.width() * sx,
        seen.height() * sy);
}

void PanesLayout::setPhotoSize(int pane, QSize photo)
{
    if (pane < 0 || pane >= count_)
        return;
    Pane& p = panes_[index(pane)];
    // A photo of the same size keeps its offset untouched, so frames of equal size stay exactly in
    // place.
    if (photo == p.photo)
        return;
    const QSize area = pictureRect(pane).size();
    const QPointF centre(area.width() / 2.0, area.height() / 2.0);
    QPointF relative = zoomRelative_;
    QPointF at = zoomAt_;
    if (p.placed && !p.photo.isEmpty()) {
        // The detail looked at stays in view when the next frame of a series comes in.
        const QSizeF before = actualSizeOf(pane);
        relative = QPointF(std::clamp((centre.x() - p.offset.x()) / before.width(), 0.0, 1.0),
            std::clamp((centre.y() - p.offset.y()) / before.height(), 0.0, 1.0));
        at = centre;
    }
    // The size may be replaced only now: actualSizeOf() above had to measure the outgoing photo.
    p.photo = photo;
    p.placed = false;
    if (actual_ && !photo.isEmpty())
        place(pane, relative, at);
}

void PanesLayout::toggleActualSize(int pane, QPointF point)
{
    if (actual_) {
        actual_ = false;
        for (Pane& p : panes_)
            p.placed = false;
        return;
    }
    if (std::none_of(
            panes_.begin(), panes_.begin() + count_, [](const Pane& p) { return !p.photo.isEmpty(); }))
        return;
    QPointF relative(0.5, 0.5);
    const QRectF fitted = pane >= 0 && pane < count_ ? fittedRect(pane) : QRectF();
    if (!fitted.isEmpty())
        relative = QPointF(std::clamp((point.x() - fitted.left()) / fitted.width(), 0.0, 1.0),
            std::clamp((point.y() - fitted.top()) / fitted.height(), 0.0, 1.0));
    const QRect area = pictureRect(pane >= 0 && pane < count_ ? pane : 0);
    zoomRelative_ = relative;
    // A point outside the picture area, such as one on a strip, is no place to show the detail, so
    // it goes to the area's centre.
    zoomAt_ = QRectF(area).contains(point) ? point - QPointF(area.topLeft())
                                           : QPointF(area.width() / 2.0, area.height() / 2.0);
    actual_ = true;
    for (int i = 0; i < count_; ++i) {
        panes_[index(i)].placed = false;
        if (!panes_[index(i)].photo.isEmpty())
            place(i, zoomRelative_, zoomAt_);
    }
}

void PanesLayout::panAll(QPointF delta)
{
    for (int pane = 0; pane < count_; ++pane)
        panOne(pane, delta);
}

void PanesLayout::panOne(int pane, QPointF delta)
{
    if (!actual_ || pane < 0 || pane >= count_ || !panes_[index(pane)].placed)
        return;
    panes_[index(pane)].offset += delta;
    clamp(pane);
}

void PanesLayout::place(int pane, QPointF relative, QPointF at)
{
    Pane& p = panes_[index(pane)];
    const QSizeF actual = actualSizeOf(pane);
    // With relative 0.5, `at` 400 and a photo 4000 wide, the offset is 400 - 2000 = -1600. clamp()
    // may still shift it, so a point near the photo's edge need not land at `at`.
    p.offset = at - QPointF(relative.x() * actual.width(), relative.y() * actual.height());
    p.placed = true;
    clamp(pane);
}

void PanesLayout::clamp(int pane)
{
    Pane& p = panes_[index(pane)];
    if (!p.placed || p.photo.isEmpty())
        return;
    const QSizeF actual = actualSizeOf(pane);
    const QSize area = pictureRect(pane).size();
    p.offset = QPointF(clampAxis(p.offset.x(), actual.width(), area.width()),
        clampAxis(p.offset.y(), actual.height(), area.height()));
}

} // namespace pelamira
