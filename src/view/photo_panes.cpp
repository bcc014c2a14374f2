/*
 * Paints one to four photo panes in a single widget and turns keys and mouse into zooming,
 * panning, choosing a pane and signals. The setters store what a pane shows in its slot, pass the
 * photo's size to layout_ and ask for a repaint; paintEvent() then draws from that state. layout_
 * gives the rectangles both for painting and for finding the pane under the pointer, and the role
 * decides between the large view's single pane and the compare view's several. showPhoto() clears
 * the slot for a new photo, so the photo's picture, measures and shooting line have to come after
 * it.
 */
#include "view/photo_panes.h"

#include "thumbs/preview_reader.h"
#include "view/category_chips.h"
#include "view/picture_inspection.h"

#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace pelamira {

namespace {

// Seen in the gaps between the panes of the compare view; kGround lies behind the photo inside a
// pane.
const QColor kBackground(16, 16, 18);
const QColor kGround(28, 28, 30);
const QColor kStrip(44, 44, 48);
const QColor kActiveStrip(92, 70, 22);
const QColor kActiveFrame(255, 184, 40);
const QColor kText(225, 225, 225);
const QColor kDimText(150, 150, 155);
const QColor kTicked(236, 170, 50);
const QColor kTickedText(30, 24, 10);
const QColor kFailure(225, 90, 80);
const QColor kToggleText(110, 200, 220);
// Partly transparent (150 of 255), so the photo still shows through under the histogram, the
// shares and the shooting line.
const QColor kOverlayGround(0, 0, 0, 150);
const QColor kOverlayText(235, 235, 235);

// "2.1 %"; a share too small for a decimal but not none is "<0.1 %".
QString shareText(double share)
{
    const double percent = share * 100;
    // Below 0.05 one decimal would print as 0.0 and read as none: a share of 0.0003 is 0.03
    // percent and becomes "<0.1 %", while exactly 0 still gives "0.0 %".
    if (percent > 0 && percent < 0.05)
        return QStringLiteral("<0.1 %");
    return QString::number(percent, 'f', 1) + QStringLiteral(" %");
}

} // namespace

// paintMarks() puts these into its colour table and paintShares() fills its swatches with the
// first two, so the swatches explain the marks as long as both use the same constants.
const QColor PhotoPanes::kHighlightMark(255, 32, 32);
const QColor PhotoPanes::kShadowMark(40, 90, 255);
const QColor PhotoPanes::kPeakMark(40, 255, 70);

PhotoPanes::PhotoPanes(Role role, QWidget* parent)
    : QWidget(parent)
    , role_(role)
    , style_(role == Role::One ? Style { 8, 15, 13, 8, 5, 4, 6, 4, 120, 16, 16 }
                               : Style { 6, 14, 12, 4, 4, 3, 4, 2, 80, 14, 12 })
    , layout_(role == Role::One ? PanesLayout::kOne : PanesLayout::kSeveral)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not clear the widget before a paint, so paintEvent() has to cover every pixel
    // itself: the single pane's picture area and strips do so in the large view, the background
    // fill in the compare view.
    setAttribute(Qt::WA_OpaquePaintEvent);
    layout_.setPaneCount(role == Role::One ? 1 : 2);
    layout_.setSize(size());
}

const PhotoPanes::Pane& PhotoPanes::slot(int pane) const
{
    // An index out of range falls to the nearest slot, -1 to 0 and 7 to 3, so the array is never
    // overrun. The bound is the array's size, not the current pane count.
    return panes_[static_cast<std::size_t>(std::clamp(pane, 0, PanesLayout::kMaxPanes - 1))];
}

PhotoPanes::Pane& PhotoPanes::slot(int pane)
{
    return panes_[static_cast<std::size_t>(std::clamp(pane, 0, PanesLayout::kMaxPanes - 1))];
}

void PhotoPanes::setPaneCount(int count)
{
    // The large view stays at one pane whatever count is asked for.
    layout_.setPaneCount(role_ == Role::One ? 1 : count);
    panes_ = {};
    active_ = 0;
    // The drag is ended before updateCursor(), which reads it. The active pane goes back to 0 here
    // without activePaneChanged().
    drag_ = Drag::None;
    updateCursor();
    update();
}

void PhotoPanes::setActivePane(int pane)
{
    // Choosing the active pane again emits nothing, so a listener that sets the pane it was just
    // told of causes no loop.
    if (pane < 0 || pane >= paneCount() || pane == active_)
        return;
    active_ = pane;
    update();
    emit activePaneChanged(pane);
}

void PhotoPanes::cycleActive(int direction)
{
    const int count = paneCount();
    // The remainder of a negative number is negative in C++, hence the second step: from pane 0 of
    // 3 by -1 it goes -1, then 2, the last pane.
    setActivePane(((active_ + direction) % count + count) % count);
}

void PhotoPanes::showPhoto(int pane, const QString& fileName, const QString& place)
{
    Pane& p = slot(pane);
    p.fileName = fileName;
    p.place = place;
    // What belongs to the old photo is dropped so that it cannot show under the new name. The
    // category names and ticks stay until setCategories() replaces them.
    p.burst.clear();
    p.failure.clear();
    p.picture = QImage();
    p.fitted = QImage();
    p.standIn = false;
    p.shooting.clear();
    p.shootingKnown = false;
    p.inspection.reset();
    // The large view shows each photo it steps to whole; the compare view keeps its zoom for the
    // next frame of a series.
    if (role_ == Role::One) {
        // Resetting the layout's panes also drops the 100 % zoom and the old photo's size. The
        // compare view leaves that size in the layout, because setPhotoSize() needs it to find the
        // detail that was at the centre.
        layout_.setPaneCount(1);
        drag_ = Drag::None;
        updateCursor();
        update();
        return;
    }
    update(layout_.paneRect(pane));
}

void PhotoPanes::setPlace(int pane, const QString& place)
{
    if (slot(pane).place == place)
        return;
    slot(pane).place = place;
    update(layout_.captionRect(pane));
}

void PhotoPanes::setBurst(int pane, const QString& burst)
{
    if (slot(pane).burst == burst)
        return;
    slot(pane).burst = burst;
    update(layout_.captionRect(pane));
}

void PhotoPanes::setCategories(int pane, const std::array<QString, 6>& names, const std::array<bool, 6>& ticks)
{
    Pane& p = slot(pane);
    if (p.names == names && p.ticks == ticks)
        return;
    p.names = names;
    p.ticks = ticks;
    update(layout_.categoryRect(pane));
}

void PhotoPanes::setPicture(int pane, const QImage& picture, const QImage& fitted, QSize photoSize)
{
    Pane& p = slot(pane);
    p.failure.clear();
    p.picture = picture;
    p.fitted = fitted;
    p.standIn = false;
    layout_.setPhotoSize(pane, photoSize);
    updateCursor();
    update(layout_.pictureRect(pane));
}

void PhotoPanes::setStandIn(int pane, const QImage& picture, QSize photoSize)
{
    setPicture(pane, picture, {}, photoSize);
    // Set after the call, since setPicture() clears the flag.
    slot(pane).standIn = true;
}

void PhotoPanes::setFailure(int pane, const QString& reason)
{
    Pane& p = slot(pane);
    p.failure = reason;
    p.picture = QImage();
    p.fitted = QImage();
    p.standIn = false;
    p.shooting.clear();
    p.shootingKnown = false;
    p.inspection.reset();
    // Without a size the layout has no placed photo here, so at 100 % the pane's next photo is put
    // at the point of the last zoom rather than at the detail seen before.
    layout_.setPhotoSize(pane, {});
    // A photo that cannot be shown cannot be seen at 100 % either.
    if (role_ == Role::One && layout_.actualSize())
        layout_.setPaneCount(1);
    updateCursor();
    update(layout_.pictureRect(pane));
}

void PhotoPanes::setShooting(int pane, const QString& line)
{
    Pane& p = slot(pane);
    // An empty line is an answer too: shootingKnown tells "nothing recorded" from "not known yet",
    // so the first empty line must not be taken for no change.
    if (p.shootingKnown && p.shooting == line)
        return;
    p.shooting = line;
    p.shootingKnown = true;
    if (toggles_.shooting)
        update(layout_.pictureRect(pane));
}

void PhotoPanes::setInspection(int pane, std::shared_ptr<const Inspection> inspection)
{
    Pane& p = slot(pane);
    // Compared by pointer, not by content: a new measure has to come as a new object to be
    // noticed.
    if (p.inspection == inspection)
        return;
    p.inspection = std::move(inspection);
    if (toggles_.parts() != 0)
        update(layout_.pictureRect(pane));
}

void PhotoPanes::setInspectToggles(const InspectToggles& toggles)
{
    if (toggles_ == toggles)
        return;
    toggles_ = toggles;
    // The whole view is repainted, as the captions name the toggles as well.
    update();
}

bool PhotoPanes::drawsFitted(int pane) const
{
    const Pane& p = slot(pane);
    // The fitted picture serves only while it has exactly the size previewFit() gives for the
    // present area. After a resize it no longer matches, and the full picture is scaled instead
    // until a new one comes. shownPicture() and paintPicture() both ask here, so the picture
    // reported is the one drawn.
    return !layout_.actualSize() && !p.fitted.isNull()
        && p.fitted.size() == previewFit(layout_.photoSize(pane), pictureArea(pane));
}

QImage PhotoPanes::shownPicture(int pane) const
{
    const Pane& p = slot(pane);
    if (p.picture.isNull() || p.standIn || !p.failure.isEmpty())
        return {};
    return drawsFitted(pane) ? p.fitted : p.picture;
}

QString PhotoPanes::togglesText(bool byKeys) const
{
    struct Named {
        bool on;
        const char* word;
        const char* key;
    };
    // The order here is the order in the caption: shooting and clipping on give "拍攝資訊 · 剪裁" in
    // words and "I O" by keys.
    const Named named[] = { { toggles_.shooting, "拍攝資訊", "I" }, { toggles_.histogram, "直方圖", "H" },
        { toggles_.clipping, "剪裁", "O" }, { toggles_.peaking, "峰值對焦", "P" } };
    QStringList parts;
    for (const Named& toggle : named)
        if (toggle.on)
            parts << QString::fromUtf8(byKeys ? toggle.key : toggle.word);
    return parts.join(byKeys ? QStringLiteral(" ") : QStringLiteral(" · "));
}

void PhotoPanes::toggleActualSize(int pane, QPointF around)
{
    const bool before = layout_.actualSize();
    layout_.toggleActualSize(pane, around);
    // The layout refuses to zoom while no pane knows its photo's size; then nothing is repainted
    // and targetChanged() is not emitted.
    if (layout_.actualSize() == before)
        return;
    drag_ = Drag::None;
    updateCursor();
    update();
    emit targetChanged();
}

void PhotoPanes::zoomAtPointer()
{
    const QPointF pointer = mapFromGlobal(QCursor::pos());
    const int pane = layout_.paneAt(pointer);
    // With the pointer on a strip, in a gap or outside the widget, the zoom goes to the middle of
    // the active pane instead.
    if (pane >= 0 && layout_.pictureRect(pane).contains(pointer.toPoint()))
        toggleActualSize(pane, pointer);
    else
        toggleActualSize(active_, QRectF(layout_.pictureRect(active_)).center());
}

void PhotoPanes::updateCursor()
{
    // Works from the zoom and drag_ together, so it has to be called after either of them changes.
    if (layout_.actualSize())
        setCursor(drag_ != Drag::None ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    else
        unsetCursor();
}

void PhotoPanes::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (role_ == Role::Several)
        painter.fillRect(rect(), kBackground);
    for (int pane = 0; pane < paneCount(); ++pane)
        paintPane(painter, pane);
    if (role_ == Role::Several)
        paintActiveFrame(painter);
}

void PhotoPanes::paintPane(QPainter& painter, int pane)
{
    painter.fillRect(layout_.pictureRect(pane), kGround);
    if (!slot(pane).failure.isEmpty())
        paintFailure(painter, pane);
    else if (!slot(pane).picture.isNull())
        paintPicture(painter, pane);
    // The overlays are drawn over a picture only. The clip keeps them inside the picture area, and
    // save() and restore() lift it again before the strips are painted.
    if (!slot(pane).picture.isNull() && slot(pane).failure.isEmpty()) {
        painter.save();
        painter.setClipRect(layout_.pictureRect(pane));
        paintMarks(painter, pane);
        // Filled by paintHistogram() and read by paintShares(), so the histogram has to come first
        // even when it is switched off.
        QRect corner;
        paintHistogram(painter, pane, corner);
        paintShares(painter, pane, corner);
        paintShooting(painter, pane);
        painter.restore();
    }
    // The strips come last and cover whatever of a long failure text runs into the category strip.
    paintStrips(painter, pane);
}

void PhotoPanes::paintMarks(QPainter& painter, int pane)
{
    const Pane& p = slot(pane);
    if (!p.inspection || p.inspection->marks.isNull() || (!toggles_.clipping && !toggles_.peaking))
        return;
    // This local name does not get in the way of marks::kPeak and the like below: before :: only
    // namespaces and types are looked up.
    const QImage& marks = p.inspection->marks;
    // A byte of the marks is a set of bits and picks the entry of that number. Entry 0 stays
    // transparent, as do combinations whose toggles are off. The table and the loop cover three
    // bits, so another kind of mark would need both enlarged.
    QList<QRgb> colours(8, 0u);
    for (int bits = 1; bits < 8; ++bits) {
        // The order settles which colour wins where marks meet: with both toggles on, a pixel that
        // is peak and shadow gets the peak colour; with clipping alone it gets the shadow colour.
        if (toggles_.peaking && (bits & marks::kPeak))
            colours[bits] = kPeakMark.rgba();
        else if (toggles_.clipping && (bits & marks::kHighlight))
            colours[bits] = kHighlightMark.rgba();
        else if (toggles_.clipping && (bits & marks::kShadow))
            colours[bits] = kShadowMark.rgba();
    }
    // The measure's own bytes, seen through a colour table of the toggles' (no copy is made).
    QImage coloured(marks.constBits(), marks.width(), marks.height(), marks.bytesPerLine(), QImage::Format_Indexed8);
    coloured.setColorTable(colours);
    const QRectF target = layout_.photoRect(pane);
    const QRectF visible = target.intersected(QRectF(layout_.pictureRect(pane)));
    if (visible.isEmpty())
        return;
    // The marks lie over the picture as it is drawn, pixel for pixel where it is drawn so.
    const qreal sx = marks.width() / target.width();
    const qreal sy = marks.height() / target.height();
    // The part seen, in the marks' own pixels. Marks 3000 wide over a photo drawn 1500 wide give 2
    // for sx, so 100 view units hidden on the left make the source start at 200.
    const QRectF source((visible.left() - target.left()) * sx, (visible.top() - target.top()) * sy,
        visible.width() * sx, visible.height() * sy);
    // The entries are flat colours; smoothing would blend a mark with the transparent pixels
    // beside it.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Only the runs of tiles that hold a mark shown are drawn: most of a picture has none.
    const Inspection& inspection = *p.inspection;
    // Holds the bits of the toggles that are on, so a tile with only shadow marks is passed over
    // while peaking alone is shown.
    const int shown = (toggles_.peaking ? marks::kPeak : 0) | (toggles_.clipping ? marks::kHighlight | marks::kShadow : 0);
    constexpr int kWidth = Inspection::kTileWidth, kHeight = Inspection::kTileHeight;
    // The tiles touched by the part seen, kept within the marks. Were tiles 64 wide, a source from
    // 100 to 300 would take columns 1 to 4.
    const int firstColumn = std::max(0, static_cast<int>(source.left()) / kWidth);
    const int lastColumn = std::min(inspection.tilesPerRow - 1, static_cast<int>(std::ceil(source.right())) / kWidth);
    const int firstRow = std::max(0, static_cast<int>(source.top()) / kHeight);
    const int lastRow = std::min((marks.height() - 1) / kHeight, static_cast<int>(std::ceil(source.bottom())) / kHeight);
    const auto draw = [&](int row, int from, int to) {
        const QRectF part = QRectF(from * kWidth, row * kHeight, (to - from + 1) * kWidth, kHeight).intersected(source);
        // Rounding the right and bottom edges up can take in a tile that merely touches the part
        // seen; nothing is left of it after the cut.
        if (part.isEmpty())
            return;
        // The way back from the marks' pixels to view coordinates, by the same scales as above, so
        // that each run lands on its place in the picture.
        const QRectF into(target.left() + part.left() / sx, target.top() + part.top() / sy, part.width() / sx,
            part.height() / sy);
        painter.drawImage(into, coloured, part);
    };
    for (int row = firstRow; row <= lastRow; ++row) {
        // The first column of the run being gathered, or -1 outside one. Marked tiles at columns
        // 1, 2 and 4 become two draws, 1 to 2 and 4 to 4.
        int run = -1;
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const bool marked = (inspection.tile(column, row) & shown) != 0;
            if (marked && run < 0)
                run = column;
            if (!marked && run >= 0) {
                draw(row, run, column - 1);
                run = -1;
            }
        }
        // A run that reaches the last column meets no unmarked tile to end it, so it is drawn
        // here.
        if (run >= 0)
            draw(row, run, lastColumn);
    }
}

void PhotoPanes::paintHistogram(QPainter& painter, int pane, QRect& corner)
{
    Pane& p = slot(pane);
    const QRect area = layout_.pictureRect(pane);
    const int margin = style_.margin;
    // In the large view the 256 levels a pixel each; in a pane of the compare view a third of its
    // width at most.
    const int width = role_ == Role::One ? 256 + 8 : std::min(256 + 8, std::max(96, area.width() / 3));
    const int height = width * 2 / 5;
    // Set before the early return, with no height: paintShares() then finds the free corner even
    // without a histogram. The + 1 is there because QRect::right() is the last pixel inside.
    corner = QRect(area.right() - margin - width + 1, area.top() + margin, width, 0);
    if (!toggles_.histogram || !p.inspection || !(p.inspection->parts & inspect::kHistogram))
        return;
    corner.setHeight(height);
    // Drawn once for its measure and size: a paint of the view only puts it in its place.
    const qreal ratio = devicePixelRatioF();
    // The cached picture is replaced when the measure, the size or the pixel ratio differs.
    // histogramFor is locked to compare it, so it does not keep an old inspection alive, and an
    // expired one never equals the present one.
    if (p.histogramFor.lock() != p.inspection || p.histogramPicture.deviceIndependentSize() != QSizeF(corner.size())
        || p.histogramPicture.devicePixelRatio() != ratio) {
        p.histogramPicture = histogramPicture(p.inspection->histogram, corner.size(), ratio);
        p.histogramFor = p.inspection;
    }
    painter.drawImage(corner.topLeft(), p.histogramPicture);
}

QImage PhotoPanes::histogramPicture(const Histogram& histogram, QSize size, qreal ratio)
{
    QImage picture(size * ratio, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is opened, so that the drawing below works in view units and comes
    // out sharp on a dense screen.
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kOverlayGround);
    const QRectF box(QPointF(0, 0), QSizeF(size));
    painter.drawRoundedRect(box, 4, 4);
    const QRectF inner = box.adjusted(4, 4, -4, -4);
    // Scaled by the levels short of the ends, and no taller than a few times their mean: a blown
    // or black area, or a flat one of a single colour, would flatten the rest; its spike stands
    // at full height instead.
    std::uint64_t tallest = 0, total = 0, used = 0;
    // Levels 0 and 255 are left out of the scale. `used` counts the levels that hold anything, so
    // the mean is not pulled down by empty ones.
    for (const auto& channel : histogram.counts)
        for (std::size_t level = 1; level < 255; ++level) {
            tallest = std::max<std::uint64_t>(tallest, channel[level]);
            total += channel[level];
            used += channel[level] > 0;
        }
    // With 200 levels used and a total of 20000 the limit is 4 * 20000 / 200 = 400, so a spike of
    // 5000 sets the scale at 400 and not at itself. The test also keeps `used` from dividing by
    // zero.
    if (used > 0)
        tallest = std::max<std::uint64_t>(1, std::min(tallest, 4 * total / used));
    // Reached with zero only when everything lies at the two ends, as in a picture of pure black
    // and white; the first channel with a count there then gives the scale.
    for (const auto& channel : histogram.counts)
        if (tallest == 0)
            tallest = std::max<std::uint64_t>(channel[0], channel[255]);
    // No counts at all: the empty box is the result, and curve() is spared a division by zero.
    if (tallest == 0)
        return picture;
    const auto curve = [&](const std::array<std::uint32_t, 256>& counts) {
        QPainterPath path(QPointF(inner.left(), inner.bottom()));
        for (std::size_t level = 0; level < 256; ++level) {
            // Each level sits in the middle of its 256th of the width. In a box 264 wide the inner
            // part is 256, so level 10 lies 10.5 from its left edge.
            const qreal x = inner.left() + inner.width() * (qreal(level) + 0.5) / 256;
            // Cut at 1, as the ends and the spikes above the scale would otherwise rise out of the
            // box.
            const qreal share = std::min<qreal>(1, qreal(counts[level]) / qreal(tallest));
            path.lineTo(x, inner.bottom() - share * inner.height());
        }
        path.lineTo(inner.right(), inner.bottom());
        path.closeSubpath();
        return path;
    };
    // Where channels overlap their light adds up, to grey and white where all three do.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    // Chosen so that the sums pass 255 in each component: 200 + 40 + 50, 40 + 170 + 70 and 40 + 40
    // + 220, which gives white where all three overlap.
    const QColor colours[3] = { QColor(200, 40, 40), QColor(40, 170, 40), QColor(50, 70, 220) };
    for (int channel = 0; channel < 3; ++channel) {
        painter.setBrush(colours[channel]);
        painter.drawPath(curve(histogram.counts[static_cast<std::size_t>(channel)]));
    }
    // Back to normal drawing, so the luminance line lies over the channels in its own colour
    // instead of being added to them.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(235, 235, 235, 220), 1.2));
    painter.drawPath(curve(histogram.counts[Histogram::Luminance]));
    return picture;
}

void PhotoPanes::paintShares(QPainter& painter, int pane, const QRect& below)
{
    const Pane& p = slot(pane);
    // Needs the clipping measure but not the marks image, so the shares can be shown even where
    // paintMarks() has nothing to draw.
    if (!toggles_.clipping || !p.inspection || !(p.inspection->parts & inspect::kClipping))
        return;
    QFont font = painter.font();
    font.setPixelSize(style_.chipFont);
    painter.save();
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QString highlights = QStringLiteral("高光 ") + shareText(p.inspection->highlightShare);
    const QString shadows = QStringLiteral("暗部 ") + shareText(p.inspection->shadowShare);
    const int swatch = metrics.ascent() * 2 / 3;
    const int gap = style_.margin;
    // The sum of what the loop below walks through: two swatches with their 4 pixels, both texts,
    // one gap between them and 6 at either end. A change to the loop's steps has to be made here
    // too.
    const int width = 2 * (swatch + 4) + metrics.horizontalAdvance(highlights) + metrics.horizontalAdvance(shadows)
        + gap + 2 * 6;
    const int height = metrics.height() + 6;
    // Right-aligned with the histogram. Under it 3 pixels stay free; a corner of no height has its
    // bottom() one above its top(), so adding 1 puts the box right at the margin.
    const QRect box(below.right() - width + 1, below.bottom() + (below.height() > 0 ? 4 : 1), width, height);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kOverlayGround);
    painter.drawRoundedRect(box, 4, 4);
    int x = box.left() + 6;
    const int baseline = box.top() + 3 + metrics.ascent();
    for (const auto& [text, colour] : { std::pair { highlights, kHighlightMark }, std::pair { shadows, kShadowMark } }) {
        painter.fillRect(QRect(x, baseline - swatch, swatch, swatch), colour);
        x += swatch + 4;
        painter.setPen(kOverlayText);
        painter.drawText(QPoint(x, baseline), text);
        x += metrics.horizontalAdvance(text) + gap;
    }
    painter.restore();
}

void PhotoPanes::paintShooting(QPainter& painter, int pane)
{
    const Pane& p = slot(pane);
    if (!toggles_.shooting || !p.shootingKnown)
        return;
    const QRect area = layout_.pictureRect(pane);
    const QRectF photo = layout_.photoRect(pane).intersected(QRectF(area));
    if (photo.isEmpty())
        return;
    QFont font = painter.font();
    font.setPixelSize(style_.chipFont);
    const QFontMetrics metrics(font);
    const int height = metrics.height() + 8;
    // Along the picture's bottom edge, across the whole pane so that the line has room.
    const int bottom = std::min(area.bottom(), static_cast<int>(std::floor(photo.bottom())));
    // With the photo's bottom at 500 and a height of 23 the band runs from 478 to 500. For a very
    // low photo it begins at the area's top at the earliest.
    const QRect band(area.left(), std::max(area.top(), bottom - height + 1), area.width(), height);
    const QString line = p.shooting.isEmpty() ? QStringLiteral("（沒有拍攝資訊）") : p.shooting;
    painter.save();
    painter.fillRect(band, kOverlayGround);
    painter.setFont(font);
    painter.setPen(p.shooting.isEmpty() ? kDimText : kOverlayText);
    const QRect text = band.adjusted(style_.margin, 0, -style_.margin, 0);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(line, Qt::ElideRight, text.width()));
    painter.restore();
}

void PhotoPanes::paintPicture(QPainter& painter, int pane)
{
    const Pane& p = slot(pane);
    const QRectF target = layout_.photoRect(pane);
    const QRect area = layout_.pictureRect(pane);
    if (target.isEmpty())
        return;
    painter.save();
    painter.setClipRect(area);
    const qreal ratio = devicePixelRatioF();
    if (drawsFitted(pane)) {
        QImage fitted = p.fitted;
        // Set on a local image, leaving the stored one as it is. With the screen's ratio one
        // picture pixel covers one device pixel, and the layout's whole-pixel corner keeps it so.
        fitted.setDevicePixelRatio(ratio);
        painter.drawImage(target.topLeft(), fitted);
    } else {
        // Only the part seen is resampled: at 100 % most of a large photo lies outside its pane.
        const QRectF visible = target.intersected(QRectF(area));
        if (!visible.isEmpty()) {
            const qreal sx = p.picture.width() / target.width();
            const qreal sy = p.picture.height() / target.height();
            const QRectF source((visible.left() - target.left()) * sx, (visible.top() - target.top()) * sy,
                visible.width() * sx, visible.height() * sy);
            // Fitted, the smooth picture for this size is on its way: a plain scaling stands in, at
            // a fifth of the cost. Magnified at 100 %, a smoother stand-in is worth its cost.
            const bool oneToOne = std::abs(sx - ratio) < 1e-9 && std::abs(sy - ratio) < 1e-9;
            painter.setRenderHint(QPainter::SmoothPixmapTransform, layout_.actualSize() && !oneToOne);
            painter.drawImage(visible, p.picture, source);
        }
    }
    painter.restore();
}

void PhotoPanes::paintFailure(QPainter& painter, int pane)
{
    const QRect area = layout_.pictureRect(pane);
    // At most a quarter of either side, so an area of 200 by 120 allows a cross of no more than
    // 30.
    const int side = std::min({ area.width() / 4, area.height() / 4, style_.failureSide });
    // The cross stands just above the area's middle, which leaves the half below it to the reason.
    const QRect box(area.center().x() - side / 2, area.center().y() - side, side, side);
    painter.save();
    painter.setPen(QPen(kFailure, 3));
    painter.drawRect(box);
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
    QFont font = painter.font();
    font.setPixelSize(style_.failureFont);
    painter.setFont(font);
    painter.setPen(kText);
    const QRect text(area.left() + style_.margin, box.bottom() + style_.failureGap, area.width() - 2 * style_.margin, 60);
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, slot(pane).failure);
    painter.restore();
}

void PhotoPanes::paintStrips(QPainter& painter, int pane)
{
    const Pane& p = slot(pane);
    const QRect caption = layout_.captionRect(pane);
    const QRect categories = layout_.categoryRect(pane);
    painter.save();
    painter.fillRect(caption, role_ == Role::Several && pane == active_ ? kActiveStrip : kStrip);
    painter.fillRect(categories, kStrip);

    QFont font = painter.font();
    font.setPixelSize(style_.captionFont);
    painter.setFont(font);
    const int margin = style_.margin;
    const QRect text = caption.adjusted(margin, 0, -margin, 0);
    painter.setPen(kDimText);
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, p.place);
    // The width taken so far from the right. Place, burst and toggles each add theirs, and the
    // file name gets what remains.
    int placeWidth = painter.fontMetrics().horizontalAdvance(p.place) + 2 * margin;
    if (!p.burst.isEmpty()) {
        painter.setPen(kTicked);
        painter.drawText(text.adjusted(0, 0, -placeWidth, 0), Qt::AlignRight | Qt::AlignVCenter, p.burst);
        placeWidth += painter.fontMetrics().horizontalAdvance(p.burst) + 2 * margin;
    }
    // The toggles on: in the large view in words while the name keeps most of the strip, else (and
    // in the compare view's narrower panes, alike in all) by their keys.
    QString toggles = togglesText();
    // In a text 600 wide with 100 taken, words of up to 200 fit within the half; longer ones give
    // way to the keys.
    if (!toggles.isEmpty()
        && (role_ == Role::Several || placeWidth + painter.fontMetrics().horizontalAdvance(toggles) > text.width() / 2))
        toggles = togglesText(true);
    // Even the keys are left out once they would take more than two thirds of the strip, so the
    // name keeps at least a third beside them.
    if (!toggles.isEmpty() && placeWidth + painter.fontMetrics().horizontalAdvance(toggles) <= text.width() * 2 / 3) {
        painter.setPen(kToggleText);
        painter.drawText(text.adjusted(0, 0, -placeWidth, 0), Qt::AlignRight | Qt::AlignVCenter, toggles);
        placeWidth += painter.fontMetrics().horizontalAdvance(toggles) + 2 * margin;
    }
    painter.setPen(kText);
    // Shortened in the middle, so the beginning of the name and its ending stay readable.
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
        painter.fontMetrics().elidedText(p.fileName, Qt::ElideMiddle, text.width() - placeWidth));

    CategoryChips::paint(painter, categories, chipStyle(), p.names, p.ticks);
    painter.restore();
}

// Painting the chips, finding the one under the pointer and placing its tip all use this style;
// were one of them to use another, tips would appear over the wrong chip.
CategoryChips::Style PhotoPanes::chipStyle() const
{
    CategoryChips::Style style;
    style.pixelSize = style_.chipFont;
    style.gap = style_.chipGap;
    style.insetY = style_.chipInset;
    style.radius = style_.chipRadius;
    style.padLeft = style_.labelLeft;
    style.padRight = style_.labelRight;
    style.dim = kDimText;
    style.ticked = kTicked;
    style.tickedText = kTickedText;
    return style;
}

void PhotoPanes::paintActiveFrame(QPainter& painter)
{
    // Drawn in the gap around the pane, on the view's own dark ground, so that no photo hides it.
    const QRect pane = layout_.paneRect(active_);
    // An area too small for the frame leaves the pane without size, and there is nothing to draw
    // around.
    if (pane.isEmpty())
        return;
    // One less than the gap: with a frame of 4 the border is 3 wide and a pixel of background
    // stays at its outside.
    const int width = layout_.strips().frame - 1;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kActiveFrame);
    const QRect outer = pane.adjusted(-width, -width, width, width);
    // The upper and lower bars take the corners, the side bars only the pane's height, so the four
    // never overlap.
    painter.drawRect(QRect(outer.left(), outer.top(), outer.width(), width));
    painter.drawRect(QRect(outer.left(), pane.bottom() + 1, outer.width(), width));
    painter.drawRect(QRect(outer.left(), pane.top(), width, pane.height()));
    painter.drawRect(QRect(pane.right() + 1, pane.top(), width, pane.height()));
    painter.restore();
}

void PhotoPanes::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The ratio goes first, so that setSize() bounds the shifted offsets by the photo sizes of the
    // new ratio.
    layout_.setRatio(devicePixelRatioF());
    layout_.setSize(size());
    // The picture areas have changed in device pixels, so fitted pictures of the old size no
    // longer serve.
    emit targetChanged();
}

bool PhotoPanes::event(QEvent* event)
{
    // In the compare view Tab and Shift+Tab choose the pane rather than move the focus on.
    if (event->type() == QEvent::KeyPress && role_ == Role::Several) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // It has to be caught here: QWidget::event() uses Tab to move the focus before
        // keyPressEvent() would see it. Other keys go on to the base class below.
        if (const auto hit = keyIn(KeyPlace::Compare, *key); hit && hit->action == KeyAction::ActivePane) {
            cycleActive(hit->argument);
            return true;
        }
    }
    // A chip shows what it can of its name: the tip names the category whole.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        for (int pane = 0; pane < paneCount(); ++pane) {
            const QRect categories = layout_.categoryRect(pane);
            const int chip = CategoryChips::chipAt(categories, chipStyle(), help->pos());
            if (chip >= 0) {
                QToolTip::showText(help->globalPos(), CategoryChips::toolTip(slot(pane).names, chip), this,
                    CategoryChips::chipRect(categories, chipStyle(), chip).toAlignedRect());
                return true;
            }
        }
        // Over no chip, a tip still open from one is taken away.
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void PhotoPanes::keyPressEvent(QKeyEvent* event)
{
    const auto hit = keyIn(keyPlace(), *event);
    // Keys without a meaning here go to the base class, which leaves them to the parent widget.
    // Returning without that call, as for the grid's filters, ends the key here, since a key event
    // arrives accepted.
    if (!hit) {
        // The compare view holds the photos chosen: a filter of the grid changes nothing here.
        if (const auto elsewhere = keyIn(KeyPlace::Grid, *event);
            role_ == Role::Several && elsewhere && elsewhere->action == KeyAction::Filter)
            return;
        QWidget::keyPressEvent(event);
        return;
    }
    switch (hit->action) {
    case KeyAction::Zoom:
        // The keyboard zoom still goes by the mouse pointer when it is over a picture.
        zoomAtPointer();
        return;
    case KeyAction::ActivePane:
        cycleActive(hit->argument);
        return;
    case KeyAction::Tick:
    case KeyAction::Close:
    case KeyAction::Inspect:
        // A held digit would flip its category on and off with the key's repeat.
        if (!event->isAutoRepeat())
            emit keyPressed(hit->action, hit->argument);
        return;
    // Repeats are passed on, so a held key goes on stepping from photo to photo.
    case KeyAction::Step:
    case KeyAction::OpenFromCompare:
        emit keyPressed(hit->action, hit->argument);
        return;
    default:
        // The window's own keys (undo, the folder dialog, closing the window ...).
        QWidget::keyPressEvent(event);
        return;
    }
}

void PhotoPanes::mousePressEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    const int pane = layout_.paneAt(point);
    if (event->button() == Qt::MiddleButton) {
        // On a strip this zooms as well: the layout takes the photo's nearest edge and shows it at
        // the middle of the area.
        if (pane >= 0)
            toggleActualSize(pane, point);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The pane becomes active before a drag begins, so dragging in another pane also chooses it.
    if (pane >= 0)
        setActivePane(pane);
    if (layout_.actualSize()) {
        drag_ = (event->modifiers() & Qt::ShiftModifier) && role_ == Role::Several ? Drag::One : Drag::All;
        // May be -1 when the press fell into a gap: moving all panes still works then, and
        // panOne() does nothing for such an index.
        dragPane_ = pane;
        dragLast_ = point;
        updateCursor();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PhotoPanes::mouseMoveEvent(QMouseEvent* event)
{
    if (drag_ == Drag::None) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Measured from the last position, not from the press. When a photo has stopped at its edge
    // and the pointer turns back, it therefore moves again at once.
    const QPointF delta = event->position() - dragLast_;
    dragLast_ = event->position();
    if (drag_ == Drag::All)
        layout_.panAll(delta);
    else
        layout_.panOne(dragPane_, delta);
    update();
}

void PhotoPanes::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button during a drag does not end it.
    if (event->button() == Qt::LeftButton && drag_ != Drag::None) {
        drag_ = Drag::None;
        updateCursor();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void PhotoPanes::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int pane = layout_.paneAt(event->position());
    // A second middle click comes as a double click: it toggles again.
    if (event->button() == Qt::MiddleButton) {
        if (pane >= 0)
            toggleActualSize(pane, event->position());
        return;
    }
    if (event->button() == Qt::LeftButton && pane >= 0) {
        // No drag starts from the second click, and the pane is active before doubleClicked() goes
        // out, so a receiver can ask for the active pane.
        drag_ = Drag::None;
        setActivePane(pane);
        emit doubleClicked();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace pelamira
