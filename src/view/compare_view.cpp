/*
 * Shows two to four photos side by side and turns mouse and key input into changes of view state
 * or signals to the owner. Geometry, zoom and pan live in layout_; texts and images live in
 * panes_, and the setters for a pane repaint just the rectangle they touch. Painting reads both:
 * ground first, then each pane's picture or failure and its strips, the active frame last.
 * setPaneCount() comes before the panes are filled, since it empties them all. After a resize or a
 * zoom change targetChanged() goes out, and pictures of the new size come back through
 * setPicture().
 */
#include "view/compare_view.h"

#include "thumbs/preview_reader.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pelamira {

namespace {

constexpr int kMargin = 6;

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

} // namespace

CompareView::CompareView(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Tells Qt not to clear the background before painting, which holds only as long as
    // paintEvent() fills the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    layout_.setSize(size());
}

// An index out of range is clamped, not refused: -1 gives the first slot, kMaxPanes or more the
// last. The bound is the array's size and not paneCount(), so a slot beyond the panes shown can
// still be read.
const CompareView::Pane& CompareView::slot(int pane) const
{
    return panes_[static_cast<std::size_t>(std::clamp(pane, 0, CompareLayout::kMaxPanes - 1))];
}

CompareView::Pane& CompareView::slot(int pane)
{
    return panes_[static_cast<std::size_t>(std::clamp(pane, 0, CompareLayout::kMaxPanes - 1))];
}

void CompareView::setPaneCount(int count)
{
    layout_.setPaneCount(count);
    panes_ = {};
    // Set directly, without activePaneChanged(): the caller has to know that pane 0 is active
    // again.
    active_ = 0;
    drag_ = Drag::None;
    updateCursor();
    update();
}

// A pane that does not exist or is active already changes nothing, so the signal tells of real
// changes only. The whole view is repainted, because the frame lies outside the panes and two
// captions change colour.
void CompareView::setActivePane(int pane)
{
    if (pane < 0 || pane >= paneCount() || pane == active_)
        return;
    active_ = pane;
    update();
    emit activePaneChanged(pane);
}

void CompareView::cycleActive(int direction)
{
    const int count = paneCount();
    // The remainder of a negative number is negative in C++, hence the second round: with 3 panes,
    // from pane 0 by -1, -1 % 3 is -1, plus 3 is 2, the last pane.
    setActivePane(((active_ + direction) % count + count) % count);
}

// The category names and ticks stay as they were, so setCategories() has to follow for the new
// photo. The layout keeps the old photo's size too, until setPicture(), setStandIn() or
// setFailure() gives another.
void CompareView::showPhoto(int pane, const QString& fileName, const QString& place)
{
    Pane& p = slot(pane);
    p.fileName = fileName;
    p.place = place;
    p.burst.clear();
    p.failure.clear();
    p.picture = QImage();
    p.fitted = QImage();
    p.standIn = false;
    update(layout_.paneRect(pane));
}

void CompareView::setPlace(int pane, const QString& place)
{
    if (slot(pane).place == place)
        return;
    slot(pane).place = place;
    update(layout_.captionRect(pane));
}

void CompareView::setBurst(int pane, const QString& burst)
{
    if (slot(pane).burst == burst)
        return;
    slot(pane).burst = burst;
    update(layout_.captionRect(pane));
}

void CompareView::setCategories(
    int pane, const std::array<QString, 6>& names, const std::array<bool, 6>& ticks)
{
    Pane& p = slot(pane);
    // The same names and ticks sent again cost no repaint.
    if (p.names == names && p.ticks == ticks)
        return;
    p.names = names;
    p.ticks = ticks;
    update(layout_.categoryRect(pane));
}

void CompareView::setPicture(int pane, const QImage& picture, const QImage& fitted, QSize photoSize)
{
    Pane& p = slot(pane);
    // paintPane() prefers a failure to a picture, so an old reason left here would hide the new
    // picture.
    p.failure.clear();
    p.picture = picture;
    p.fitted = fitted;
    p.standIn = false;
    layout_.setPhotoSize(pane, photoSize);
    update(layout_.pictureRect(pane));
}

void CompareView::setStandIn(int pane, const QImage& picture, QSize photoSize)
{
    setPicture(pane, picture, {}, photoSize);
    slot(pane).standIn = true;
}

// The reason must not be empty: paintPane() goes by the text, and without one the pane would show
// its bare ground.
void CompareView::setFailure(int pane, const QString& reason)
{
    Pane& p = slot(pane);
    p.failure = reason;
    p.picture = QImage();
    p.fitted = QImage();
    p.standIn = false;
    layout_.setPhotoSize(pane, {});
    update(layout_.pictureRect(pane));
}

void CompareView::toggleActualSize(int pane, QPointF around)
{
    const bool before = layout_.actualSize();
    layout_.toggleActualSize(pane, around);
    // The layout decides whether the zoom changes; when it does not, a drag under way goes on and
    // no new pictures are asked for.
    if (layout_.actualSize() == before)
        return;
    drag_ = Drag::None;
    updateCursor();
    update();
    emit targetChanged();
}

// An open hand at 100 % says that the photo can be dragged, a closed one that it is being dragged.
// Fitted, the view goes back to its parent's cursor.
void CompareView::updateCursor()
{
    if (layout_.actualSize())
        setCursor(drag_ != Drag::None ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    else
        unsetCursor();
}

void CompareView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    for (int pane = 0; pane < paneCount(); ++pane)
        paintPane(painter, pane);
    paintActiveFrame(painter);
}

void CompareView::paintPane(QPainter& painter, int pane)
{
    painter.fillRect(layout_.pictureRect(pane), kGround);
    // A failure comes before a picture; a pane with neither shows its ground until one arrives.
    if (!slot(pane).failure.isEmpty())
        paintFailure(painter, pane);
    else if (!slot(pane).picture.isNull())
        paintPicture(painter, pane);
    paintStrips(painter, pane);
}

// Draws the fitted picture pixel for pixel when it suits the present area, and otherwise scales
// the visible part of the full picture.
void CompareView::paintPicture(QPainter& painter, int pane)
{
    const Pane& p = slot(pane);
    const QRectF target = layout_.photoRect(pane);
    const QRect area = layout_.pictureRect(pane);
    // Also keeps the divisions by the target's size below from dividing by zero.
    if (target.isEmpty())
        return;
    painter.save();
    painter.setClipRect(area);
    const qreal ratio = devicePixelRatioF();
    const QSize photo = layout_.photoSize(pane);
    // After a resize the old fitted picture no longer has the size previewFit() gives, so the full
    // picture is scaled in its stead until a new one is set.
    if (!layout_.actualSize() && !p.fitted.isNull()
        && p.fitted.size() == previewFit(photo, pictureArea(pane))) {
        // The ratio is set on a copy, as the pane is const here. At a ratio of 2 an image 1600
        // pixels wide covers 800 logical ones, one image pixel to one device pixel.
        QImage fitted = p.fitted;
        fitted.setDevicePixelRatio(ratio);
        painter.drawImage(target.topLeft(), fitted);
    } else {
        // Only the part seen is resampled: at 100 % most of a large photo lies outside its pane.
        const QRectF visible = target.intersected(QRectF(area));
        if (!visible.isEmpty()) {
            // Picture pixels per logical pixel; the picture may be smaller than the photo. With a
            // picture 2000 wide on a target 4000 wide, sx is 0.5: a visible part that starts 1000
            // into the target and is 800 wide comes from 500 on, 400 wide.
            const qreal sx = p.picture.width() / target.width();
            const qreal sy = p.picture.height() / target.height();
            const QRectF source((visible.left() - target.left()) * sx, (visible.top() - target.top()) * sy,
                visible.width() * sx, visible.height() * sy);
            // One picture pixel falls on one device pixel when the scale equals the screen's
            // ratio. Smoothing could only blur that, so it is kept for pictures of another size at
            // 100 %.
            const bool oneToOne = std::abs(sx - ratio) < 1e-9 && std::abs(sy - ratio) < 1e-9;
            painter.setRenderHint(QPainter::SmoothPixmapTransform, layout_.actualSize() && !oneToOne);
            painter.drawImage(visible, p.picture, source);
        }
    }
    painter.restore();
}

void CompareView::paintFailure(QPainter& painter, int pane)
{
    const QRect area = layout_.pictureRect(pane);
    // A quarter of the shorter side, 80 at most: an area of 400 by 300 gives 75. The box then ends
    // about at the middle of the area and the reason starts below it.
    const int side = std::min({ area.width() / 4, area.height() / 4, 80 });
    const QRect box(area.center().x() - side / 2, area.center().y() - side, side, side);
    painter.save();
    painter.setPen(QPen(kFailure, 3));
    painter.drawRect(box);
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(kText);
    const QRect text(area.left() + kMargin, box.bottom() + 12, area.width() - 2 * kMargin, 60);
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, slot(pane).failure);
    painter.restore();
}

void CompareView::paintStrips(QPainter& painter, int pane)
{
    const Pane& p = slot(pane);
    const QRect caption = layout_.captionRect(pane);
    const QRect categories = layout_.categoryRect(pane);
    painter.save();
    painter.fillRect(caption, pane == active_ ? kActiveStrip : kStrip);
    painter.fillRect(categories, kStrip);

    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    const QRect text = caption.adjusted(kMargin, 0, -kMargin, 0);
    painter.setPen(kDimText);
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, p.place);
    // Width taken from the right so far, which the file name must leave free. With 300 in all, a
    // place of 60 takes 72 and a burst of 50 another 62, so the name is elided to 166.
    int placeWidth = painter.fontMetrics().horizontalAdvance(p.place) + 2 * kMargin;
    if (!p.burst.isEmpty()) {
        painter.setPen(kTicked);
        painter.drawText(text.adjusted(0, 0, -placeWidth, 0), Qt::AlignRight | Qt::AlignVCenter, p.burst);
        placeWidth += painter.fontMetrics().horizontalAdvance(p.burst) + 2 * kMargin;
    }
    painter.setPen(kText);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
        painter.fontMetrics().elidedText(p.fileName, Qt::ElideMiddle, text.width() - placeWidth));

    // Six chips with their numbers; the names as far as they fit.
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Four pixels lead, and each chip gives up four as a gap. A strip 604 wide has a pitch of 100:
    // chips 96 wide at 4, 104 and so on, the last ending at 600.
    const qreal chipWidth = (categories.width() - 4) / 6.0;
    for (int i = 0; i < 6; ++i) {
        const QRectF chip(categories.left() + 4 + i * chipWidth, categories.top() + 4, chipWidth - 4,
            categories.height() - 8);
        const bool ticked = p.ticks[static_cast<std::size_t>(i)];
        QPainterPath outline;
        outline.addRoundedRect(chip, 3, 3);
        if (ticked)
            painter.fillPath(outline, kTicked);
        painter.setPen(QPen(ticked ? kTicked : kDimText, 1));
        painter.drawPath(outline);
        painter.setPen(ticked ? kTickedText : kDimText);
        // The number is the digit key that ticks the category, one more than its index.
        const QString label = QString::number(i + 1) + " " + p.names[static_cast<std::size_t>(i)];
        const QRectF inside = chip.adjusted(4, 0, -2, 0);
        painter.drawText(inside, Qt::AlignLeft | Qt::AlignVCenter,
            painter.fontMetrics().elidedText(label, Qt::ElideRight, static_cast<int>(inside.width())));
    }
    painter.restore();
}

void CompareView::paintActiveFrame(QPainter& painter)
{
    // Drawn in the gap around the pane, on the view's own dark ground, so that no photo hides it.
    const QRect pane = layout_.paneRect(active_);
    if (pane.isEmpty())
        return;
    const int width = CompareLayout::kFrame - 1;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kActiveFrame);
    // The top and bottom bars take the corners, the side bars only the pane's height, so none
    // overlap. QRect's bottom() and right() are the last pixels inside, hence the + 1: for a pane
    // from y 10, 50 high, bottom() is 59 and the lower bar starts at 60.
    const QRect outer = pane.adjusted(-width, -width, width, width);
    painter.drawRect(QRect(outer.left(), outer.top(), outer.width(), width));
    painter.drawRect(QRect(outer.left(), pane.bottom() + 1, outer.width(), width));
    painter.drawRect(QRect(outer.left(), pane.top(), width, pane.height()));
    painter.drawRect(QRect(pane.right() + 1, pane.top(), width, pane.height()));
    painter.restore();
}

void CompareView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Ratio and size both go in before the signal, so that whoever answers it by asking
    // pictureArea() gets the new device pixels.
    layout_.setRatio(devicePixelRatioF());
    layout_.setSize(size());
    emit targetChanged();
}

bool CompareView::event(QEvent* event)
{
    // Tab and Shift+Tab choose the pane here rather than move the focus on.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // Shift+Tab may come as Backtab or as Tab with Shift held; both go back.
            const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            cycleActive(back ? -1 : +1);
            return true;
        }
    }
    return QWidget::event(event);
}

void CompareView::keyPressEvent(QKeyEvent* event)
{
    // Digits from the keypad carry this modifier and would otherwise fail the comparisons below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (modifiers == Qt::ControlModifier && key >= Qt::Key_0 && key <= Qt::Key_6) {
        // The panes hold the photos chosen: a filter changes nothing here.
        return;
    }
    // The base class ignores the event, which passes it on to the parent; a plain return, as
    // above, uses it up here.
    if (modifiers != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_6) {
        // A held digit would flip its category on and off with the key's repeat.
        if (!event->isAutoRepeat())
            emit categoryKeyPressed(key - Qt::Key_0);
        return;
    }
    switch (key) {
    // Unlike the digits, the arrows follow the key's repeat: held down, they step on.
    case Qt::Key_Left:
        emit stepRequested(-1);
        return;
    case Qt::Key_Right:
        emit stepRequested(+1);
        return;
    case Qt::Key_C:
    case Qt::Key_Escape:
        // C also opens the comparison from the grid, so the repeats of a key still held could
        // close it at once.
        if (!event->isAutoRepeat())
            emit closeRequested();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit openRequested();
        return;
    case Qt::Key_Z: {
        // A key event has no position, so the cursor is asked. Over a picture the zoom goes around
        // the pointer; over a strip, a gap or outside the view it goes around the middle of the
        // active pane.
        const QPointF pointer = mapFromGlobal(QCursor::pos());
        const int pane = layout_.paneAt(pointer);
        if (pane >= 0 && layout_.pictureRect(pane).contains(pointer.toPoint()))
            toggleActualSize(pane, pointer);
        else
            toggleActualSize(active_, QRectF(layout_.pictureRect(active_)).center());
        return;
    }
    default:
        QWidget::keyPressEvent(event);
    }
}

void CompareView::mousePressEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    const int pane = layout_.paneAt(point);
    if (event->button() == Qt::MiddleButton) {
        if (pane >= 0)
            toggleActualSize(pane, point);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (pane >= 0)
        setActivePane(pane);
    if (layout_.actualSize()) {
        // Shift counts at the press alone: letting go of it during the drag does not change which
        // photos move.
        drag_ = (event->modifiers() & Qt::ShiftModifier) ? Drag::One : Drag::All;
        dragPane_ = pane;
        dragLast_ = point;
        updateCursor();
    }
}

void CompareView::mouseMoveEvent(QMouseEvent* event)
{
    if (drag_ == Drag::None) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF delta = event->position() - dragLast_;
    // Each move pans by the distance since the last one. From 100 to 110 to 115 that is 10 and 5;
    // with the start kept it would add up to 25.
    dragLast_ = event->position();
    if (drag_ == Drag::All)
        layout_.panAll(delta);
    else
        layout_.panOne(dragPane_, delta);
    update();
}

void CompareView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && drag_ != Drag::None) {
        drag_ = Drag::None;
        updateCursor();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CompareView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int pane = layout_.paneAt(event->position());
    // A second middle click comes as a double click: it toggles again.
    if (event->button() == Qt::MiddleButton) {
        if (pane >= 0)
            toggleActualSize(pane, event->position());
        return;
    }
    // As on the grid, a double click shows the photo large.
    if (event->button() == Qt::LeftButton && pane >= 0) {
        drag_ = Drag::None;
        // Active before the signal, so that activePane() names the pane clicked when
        // openRequested() is answered.
        setActivePane(pane);
        emit openRequested();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace pelamira
