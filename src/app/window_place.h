#pragma once

#include <QRect>
#include <QSize>

#include <optional>

namespace pelamira {

// Where a top-level window opens: the place it was left at when that still lies on a screen, else
// its designed place; always inside the screen's available area (a window too large for a small
// or scaled screen is made smaller) and never smaller than its minimum unless the screen is.
struct WindowPlace {
    // Room kept for the window's frame and title when a window must be shrunk to fit.
    static constexpr int kFrameAllowanceX = 8;
    static constexpr int kFrameAllowanceY = 36;

    // The minimum size a screen allows: the layout's, cut to the available area.
    static QSize minimumOn(QSize layoutMinimum, const QRect& available);
    // The client rectangle to open at. `remembered` is used when at least a good part of it lies
    // inside `available`.
    static QRect fit(
        const QRect& designed, const std::optional<QRect>& remembered, QSize minimum, const QRect& available);
};

} // namespace pelamira
