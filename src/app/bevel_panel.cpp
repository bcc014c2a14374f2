/*
 * Draws two nested rings in the palette's Light and Dark colours, swapping the two for the inner
 * ring; QFrame's own painting is not called.
 */
#include "app/bevel_panel.h"

#include <QPainter>

namespace pelamira {

BevelPanel::BevelPanel(QWidget* parent)
    : QFrame(parent)
{
    // paintEvent draws only lines, so Qt has to fill the background beforehand.
    setAutoFillBackground(true);
}

void BevelPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const QRect outer = rect().adjusted(0, 0, -1, -1);
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    auto bevel = [&painter](const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
        painter.setPen(topLeft);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        // Drawn second, so this colour wins at the two shared corners.
        painter.setPen(bottomRight);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    };
    bevel(outer, light, dark);
    bevel(inner, dark, light);
}

} // namespace pelamira
