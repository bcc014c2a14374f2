#include "app/window_place.h"

#include <algorithm>

namespace pelamira {

QSize WindowPlace::minimumOn(QSize layoutMinimum, const QRect& available)
{
    // Where the layout does not fit at all, the window must still fit with its frame.
    QSize minimum = layoutMinimum;
    if (minimum.width() > available.width())
        minimum.setWidth(std::max(1, available.width() - kFrameAllowanceX));
    if (minimum.height() > available.height())
        minimum.setHeight(std::max(1, available.height() - kFrameAllowanceY));
    return minimum;
}

QRect WindowPlace::fit(
    const QRect& designed, const std::optional<QRect>& remembered, QSize minimum, const QRect& available)
{
    QRect wanted = designed;
    if (remembered && remembered->isValid()) {
        // A place on a screen that is gone (or a resolution that shrank) is not taken: too little
        // of the window would be there to grab.
        const QRect seen = *remembered & available;
        if (seen.width() >= std::min(200, remembered->width())
            && seen.height() >= std::min(100, remembered->height()))
            wanted = *remembered;
    }
    QSize size = wanted.size().expandedTo(minimum);
    if (size.width() > available.width())
        size.setWidth(std::max(minimum.width(), available.width() - kFrameAllowanceX));
    if (size.height() > available.height())
        size.setHeight(std::max(minimum.height(), available.height() - kFrameAllowanceY));
    QPoint at = wanted.topLeft();
    at.setX(std::clamp(
        at.x(), available.left(), std::max(available.left(), available.right() + 1 - size.width())));
    at.setY(std::clamp(
        at.y(), available.top(), std::max(available.top(), available.bottom() + 1 - size.height())));
    return QRect(at, size);
}

} // namespace pelamira
