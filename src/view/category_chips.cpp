/*
 * Lays out, hit-tests and paints a strip of six category chips, with no state between calls:
 * strip, style, names and ticks come in each time. Painting and hit-testing take their rectangles
 * from the same function, so a click lands on the chip that was drawn there. For each chip,
 * painting draws the outline, then the digit, then the name cut to the width left over. That cut
 * depends on all six names, so changing one name can alter what another chip shows.
 */
#include "view/category_chips.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace pelamira {

namespace {

const QString kEllipsis = QStringLiteral("…");

qsizetype sharedBeginning(const QString& a, const QString& b)
{
    const qsizetype most = std::min(a.size(), b.size());
    qsizetype n = 0;
    while (n < most && a[n] == b[n])
        ++n;
    // A surrogate pair is never cut in two.
    if (n > 0 && n < a.size() && a[n - 1].isHighSurrogate())
        --n;
    return n;
}

bool isBreak(QChar c)
{
    return !c.isLetterOrNumber();
}

} // namespace

QRectF CategoryChips::chipRect(const QRect& strip, const Style& style, int index)
{
    // One gap is taken off first, so each step holds a chip and the gap after it, and the right
    // edge keeps a gap too. A strip 608 wide with gap 8 gives steps of 100 and chips of 92, the
    // last ending at 600.
    const qreal width = (strip.width() - style.gap) / 6.0;
    return QRectF(strip.left() + style.gap + index * width, strip.top() + style.insetY, width - style.gap,
        strip.height() - 2 * style.insetY);
}

int CategoryChips::chipAt(const QRect& strip, const Style& style, QPointF point)
{
    for (int i = 0; i < 6; ++i)
        if (chipRect(strip, style, i).contains(point))
            return i;
    // Points in the gaps, or above and below the chips, hit nothing.
    return -1;
}

QString CategoryChips::shownName(
    const std::array<QString, 6>& names, int index, const QFontMetrics& metrics, int width)
{
    const QString& name = names[static_cast<std::size_t>(index)];
    if (metrics.horizontalAdvance(name) <= width)
        return name;
    // The longest beginning shared with any other name counts, so what follows it differs from all
    // of them.
    qsizetype shared = 0;
    for (int other = 0; other < 6; ++other)
        if (other != index)
            shared = std::max(shared, sharedBeginning(name, names[static_cast<std::size_t>(other)]));
    // Nothing is shared, or the whole name begins another or equals it: no differing end exists to
    // show.
    if (shared == 0 || shared >= name.size())
        return metrics.elidedText(name, Qt::ElideRight, width);
    // From the last break before the difference: "_03" reads as the end of a name, "3" not.
    qsizetype from = shared;
    while (from > 0 && !isBreak(name[from - 1]))
        --from;
    // Steps back over the break itself to keep it: "ab_03" beside "ab_01" shares 4, goes back to
    // 3, then 2, giving "_03".
    if (from > 0)
        --from;
    else
        from = std::max<qsizetype>(0, shared - 3); // no break: a few characters before the difference
    QString rest = name.mid(from).trimmed();
    if (rest.isEmpty())
        rest = name.mid(shared);
    const QString shown = kEllipsis + rest;
    if (metrics.horizontalAdvance(shown) <= width)
        return shown;
    return metrics.elidedText(name, Qt::ElideLeft, width);
}

QString CategoryChips::toolTip(const std::array<QString, 6>& names, int index)
{
    // The number is filled in first, so a "%1" inside a name stays as typed.
    return QStringLiteral("%1  %2").arg(index + 1).arg(names[static_cast<std::size_t>(index)]);
}

void CategoryChips::paint(QPainter& painter, const QRect& strip, const Style& style,
    const std::array<QString, 6>& names, const std::array<bool, 6>& ticks)
{
    painter.save();
    QFont font = painter.font();
    font.setPixelSize(style.pixelSize);
    QFont digitFont = font;
    digitFont.setBold(true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QFontMetrics metrics(font);
    const QFontMetrics digitMetrics(digitFont);
    for (int i = 0; i < 6; ++i) {
        const QRectF chip = chipRect(strip, style, i);
        const bool ticked = ticks[static_cast<std::size_t>(i)];
        QPainterPath outline;
        outline.addRoundedRect(chip, style.radius, style.radius);
        if (ticked)
            painter.fillPath(outline, style.ticked);
        painter.setPen(QPen(ticked ? style.ticked : style.dim, 1));
        painter.drawPath(outline);
        painter.setPen(ticked ? style.tickedText : style.dim);
        // The digit always shows: it is the key that ticks the chip's category.
        const QRectF inside = chip.adjusted(style.padLeft, 0, -style.padRight, 0);
        const QString digit = QString::number(i + 1);
        painter.setFont(digitFont);
        painter.drawText(inside, Qt::AlignLeft | Qt::AlignVCenter, digit);
        const qreal nameLeft = digitMetrics.horizontalAdvance(digit) + metrics.horizontalAdvance(QLatin1Char(' '));
        const QRectF nameRect = inside.adjusted(nameLeft, 0, 0, 0);
        // Too narrow for a name; the digit is already drawn.
        if (nameRect.width() < 1)
            continue;
        painter.setFont(font);
        painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
            shownName(names, i, metrics, static_cast<int>(nameRect.width())));
    }
    painter.restore();
}

} // namespace pelamira
