/*
 * Shows one photo between a caption strip above and a strip of six category chips below, and turns
 * keys and mouse clicks into signals. A shown photo starts without a size; setPicture, setStandIn
 * or setFailure then fills the middle area, and an empty photoSize_ makes the geometry and zoom
 * methods return early. Two modes share the painting: fitted, where the place follows from the
 * widget's size, and 100 %, where offset_ places the photo and dragging moves it. Sizes in image
 * pixels are divided by the device pixel ratio before they meet widget coordinates. Steps, closing
 * and category digits are only emitted, while zoom and dragging are handled here.
 */
#include "view/photo_view.h"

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

constexpr int kCaptionHeight = 28;
constexpr int kCategoryHeight = 30;
constexpr int kMargin = 8;

const QColor kGround(28, 28, 30);
const QColor kStrip(44, 44, 48);
const QColor kText(225, 225, 225);
const QColor kDimText(150, 150, 155);
const QColor kTicked(236, 170, 50);
const QColor kTickedText(30, 24, 10);
const QColor kFailure(225, 90, 80);

// Gives 0 to 6 for those digit keys and -1 for any other key, so 7, 8 and 9 are treated like keys
// without a digit.
int digitOf(const QKeyEvent& event)
{
    const int key = event.key();
    return key >= Qt::Key_0 && key <= Qt::Key_6 ? key - Qt::Key_0 : -1;
}

} // namespace

PhotoView::PhotoView(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not clear the background for an opaque widget, so paintEvent has to cover every
    // pixel itself: the ground in the middle and the two strips.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

// Drops the old picture at once, so the ground alone is painted until a picture or failure
// arrives. Clearing photoSize_ also makes the next setPicture count as the first one. The burst
// text and the categories stay as they are and have their own setters.
void PhotoView::showPhoto(const QString& fileName, const QString& place)
{
    fileName_ = fileName;
    place_ = place;
    failure_.clear();
    picture_ = QImage();
    fitted_ = QImage();
    photoSize_ = QSize();
    standIn_ = false;
    actual_ = false;
    dragging_ = false;
    updateCursor();
    update();
}

void PhotoView::setCategories(const std::array<QString, 6>& names, const std::array<bool, 6>& ticks)
{
    // Unchanged values cost no repaint; changed ones repaint the lower strip alone, not the
    // picture.
    if (names == names_ && ticks == ticks_)
        return;
    names_ = names;
    ticks_ = ticks;
    update(0, height() - kCategoryHeight, width(), kCategoryHeight);
}

void PhotoView::setBurst(const QString& text)
{
    if (text == burst_)
        return;
    burst_ = text;
    update(0, 0, width(), kCaptionHeight);
}

void PhotoView::setPicture(const QImage& picture, const QImage& fitted, QSize photoSize)
{
    const bool firstPicture = photoSize_.isEmpty();
    failure_.clear();
    picture_ = picture;
    fitted_ = fitted;
    photoSize_ = photoSize;
    standIn_ = false;
    if (firstPicture)
        clampOffset();
    updateCursor();
    update(area());
}

void PhotoView::setStandIn(const QImage& picture, QSize photoSize)
{
    setPicture(picture, {}, photoSize);
    standIn_ = true;
}

void PhotoView::setFailure(const QString& reason)
{
    failure_ = reason;
    picture_ = QImage();
    fitted_ = QImage();
    photoSize_ = QSize();
    standIn_ = false;
    actual_ = false;
    updateCursor();
    update(area());
}

// The space between the strips, in widget coordinates. The height stops at 0 when the widget is
// lower than both strips together (58).
QRect PhotoView::area() const
{
    return QRect(0, kCaptionHeight, width(), std::max(0, height() - kCaptionHeight - kCategoryHeight));
}

// The area in device pixels, rounded down so that a picture of this size never exceeds it: 801
// wide at a ratio of 1.25 gives 1001, not 1001.25.
QSize PhotoView::pictureArea() const
{
    const qreal ratio = devicePixelRatioF();
    const QRect a = area();
    return QSize(
        static_cast<int>(std::floor(a.width() * ratio)), static_cast<int>(std::floor(a.height() * ratio)));
}

QRectF PhotoView::fittedRect() const
{
    if (photoSize_.isEmpty())
        return {};
    const qreal ratio = devicePixelRatioF();
    // The fit is computed in device pixels and then divided by the ratio. paintPicture makes the
    // same previewFit call to test whether fitted_ still suits the area, so the two have to stay
    // alike.
    const QSize fitted = previewFit(photoSize_, pictureArea());
    const QSizeF size(fitted.width() / ratio, fitted.height() / ratio);
    const QRect a = area();
    // Whole pixels, so that a fitted picture is drawn without resampling.
    const QPointF corner(std::round(a.left() + (a.width() - size.width()) / 2),
        std::round(a.top() + (a.height() - size.height()) / 2));
    return QRectF(corner, size);
}

// The photo's rectangle in widget coordinates for the current mode. offset_ counts from the area's
// top left corner, not the widget's, and has no effect while fitted.
QRectF PhotoView::photoRect() const
{
    if (photoSize_.isEmpty())
        return {};
    if (!actual_)
        return fittedRect();
    const qreal ratio = devicePixelRatioF();
    return QRectF(
        QPointF(area().topLeft()) + offset_, QSizeF(photoSize_.width() / ratio, photoSize_.height() / ratio));
}

// Keeps the 100 % photo from leaving a gap at an edge, each axis by itself. A shorter photo is
// centred: 600 in an area of 1000 gets offset 200. A longer one may move until its far edge meets
// the area's: 3000 in 1000 allows -2000 to 0. The first test also keeps the lower bound of
// std::clamp below the upper one.
void PhotoView::clampOffset()
{
    if (photoSize_.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    const QSizeF photo(photoSize_.width() / ratio, photoSize_.height() / ratio);
    const QSizeF a = area().size();
    const auto clampAxis = [](qreal offset, qreal photoLength, qreal areaLength) {
        if (photoLength <= areaLength)
            return std::round((areaLength - photoLength) / 2);
        return std::round(std::clamp(offset, areaLength - photoLength, 0.0));
    };
    offset_ = QPointF(
        clampAxis(offset_.x(), photo.width(), a.width()), clampAxis(offset_.y(), photo.height(), a.height()));
}

void PhotoView::toggleActualSize(QPointF around)
{
    if (photoSize_.isEmpty())
        return;
    if (actual_) {
        actual_ = false;
    } else {
        // The photo's point under `around` stays under it.
        const QRectF fitted = fittedRect();
        // The pointer's place as a share of the photo; a point beside the fitted photo counts as
        // its nearest edge. For a photo 4000 wide fitted to 1000 from the left edge, at ratio 1, x
        // = 250 gives u = 0.25, point 1000 and offset -750, so that point is again drawn at 250.
        const qreal u = std::clamp((around.x() - fitted.left()) / fitted.width(), 0.0, 1.0);
        const qreal v = std::clamp((around.y() - fitted.top()) / fitted.height(), 0.0, 1.0);
        const qreal ratio = devicePixelRatioF();
        const QPointF point(u * photoSize_.width() / ratio, v * photoSize_.height() / ratio);
        offset_ = around - QPointF(area().topLeft()) - point;
        actual_ = true;
        // Near the edges the clamp wins over keeping the point under the pointer.
        clampOffset();
    }
    updateCursor();
    update(area());
    emit targetChanged();
}

void PhotoView::updateCursor()
{
    if (actual_)
        setCursor(dragging_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    else
        unsetCursor();
}

// A failure takes precedence over a picture, and with neither the bare ground stays. The strips
// come last, so they cover whatever reaches beyond the middle area.
void PhotoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(area(), kGround);
    if (!failure_.isEmpty())
        paintFailure(painter);
    else if (!picture_.isNull())
        paintPicture(painter);
    paintStrips(painter);
}

void PhotoView::paintPicture(QPainter& painter)
{
    const QRectF target = photoRect();
    const QRect a = area();
    painter.save();
    painter.setClipRect(a);
    const qreal ratio = devicePixelRatioF();
    // The ready picture is drawn pixel for pixel only if its size matches the present area; after
    // a resize it no longer does, and picture_ is scaled instead. The ratio is set on a local
    // copy, which makes Qt draw a 2000 pixel image 1000 units wide at ratio 2.
    if (!actual_ && !fitted_.isNull() && fitted_.size() == previewFit(photoSize_, pictureArea())) {
        QImage fitted = fitted_;
        fitted.setDevicePixelRatio(ratio);
        painter.drawImage(target.topLeft(), fitted);
    } else {
        // Only the visible part is resampled: at 100 % most of a large photo lies outside.
        const QRectF visible = target.intersected(QRectF(a));
        if (!visible.isEmpty()) {
            const qreal sx = picture_.width() / target.width();
            const qreal sy = picture_.height() / target.height();
            const QRectF source((visible.left() - target.left()) * sx, (visible.top() - target.top()) * sy,
                visible.width() * sx, visible.height() * sy);
            // Fitted, the smooth picture for this size is on its way: a plain scaling stands in, at
            // a fifth of the cost. Magnified at 100 %, a smoother stand-in is worth its cost.
            const bool oneToOne = std::abs(sx - ratio) < 1e-9 && std::abs(sy - ratio) < 1e-9;
            painter.setRenderHint(QPainter::SmoothPixmapTransform, actual_ && !oneToOne);
            painter.drawImage(visible, picture_, source);
        }
    }
    painter.restore();
}

void PhotoView::paintFailure(QPainter& painter)
{
    const QRect a = area();
    // The crossed box takes a quarter of the shorter side, at most 120: an area of 800 by 400
    // gives 100. It stands above the centre, leaving the lower half for the reason.
    const int side = std::min({ a.width() / 4, a.height() / 4, 120 });
    const QRect box(a.center().x() - side / 2, a.center().y() - side, side, side);
    painter.save();
    painter.setPen(QPen(kFailure, 3));
    painter.drawRect(box);
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
    QFont font = painter.font();
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(kText);
    const QRect text(a.left() + kMargin, box.bottom() + 16, a.width() - 2 * kMargin, 60);
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, failure_);
    painter.restore();
}

void PhotoView::paintStrips(QPainter& painter)
{
    painter.save();
    const QRect caption(0, 0, width(), kCaptionHeight);
    const QRect categories(0, height() - kCategoryHeight, width(), kCategoryHeight);
    painter.fillRect(caption, kStrip);
    painter.fillRect(categories, kStrip);

    QFont font = painter.font();
    font.setPixelSize(15);
    painter.setFont(font);
    const QRect text = caption.adjusted(kMargin, 0, -kMargin, 0);
    painter.setPen(kDimText);
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, place_);
    // The width taken at the right end so far, gap included. The burst text is set to the left of
    // it and adds its own width, and the file name is elided to what remains: with a text width of
    // 384 and 66 taken, it gets 318.
    int placeWidth = painter.fontMetrics().horizontalAdvance(place_) + 2 * kMargin;
    if (!burst_.isEmpty()) {
        painter.setPen(kTicked);
        painter.drawText(text.adjusted(0, 0, -placeWidth, 0), Qt::AlignRight | Qt::AlignVCenter, burst_);
        placeWidth += painter.fontMetrics().horizontalAdvance(burst_) + 2 * kMargin;
    }
    painter.setPen(kText);
    const QString name
        = painter.fontMetrics().elidedText(fileName_, Qt::ElideMiddle, text.width() - placeWidth);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, name);

    font.setPixelSize(13);
    painter.setFont(font);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // One margin is taken off first, as each of the six steps holds a chip and the gap after it. A
    // width of 608 gives steps of 100 and chips of 92, the last ending at 600.
    const qreal chipWidth = (width() - kMargin) / 6.0;
    for (int i = 0; i < 6; ++i) {
        const QRectF chip(
            kMargin + i * chipWidth, categories.top() + 5, chipWidth - kMargin, kCategoryHeight - 10);
        const bool ticked = ticks_[static_cast<std::size_t>(i)];
        QPainterPath outline;
        outline.addRoundedRect(chip, 4, 4);
        if (ticked)
            painter.fillPath(outline, kTicked);
        painter.setPen(QPen(ticked ? kTicked : kDimText, 1));
        painter.drawPath(outline);
        painter.setPen(ticked ? kTickedText : kDimText);
        const QString label = QString::number(i + 1) + "  " + names_[static_cast<std::size_t>(i)];
        const QRectF inside = chip.adjusted(6, 0, -4, 0);
        painter.drawText(inside, Qt::AlignLeft | Qt::AlignVCenter,
            painter.fontMetrics().elidedText(label, Qt::ElideRight, static_cast<int>(inside.width())));
    }
    painter.restore();
}

void PhotoView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (actual_) {
        // The photo's point at the centre stays at the centre.
        const QSize before = event->oldSize();
        // The first resize has no valid old size and moves nothing. Otherwise half the growth is
        // added: from 1000 to 1200 wide, the offset grows by 100. The clamp follows, since a
        // larger area may expose an edge.
        if (before.isValid())
            offset_
                += QPointF(event->size().width() - before.width(), event->size().height() - before.height())
                / 2;
        clampOffset();
    }
    emit targetChanged();
}

void PhotoView::keyPressEvent(QKeyEvent* event)
{
    // Keys with Shift, Ctrl or Alt go to the base class. The keypad flag is let through, so the
    // digits there work like those in the main row.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int digit = digitOf(*event);
    if (digit >= 0) {
        // A held digit would flip its category on and off with the key's repeat.
        if (!event->isAutoRepeat())
            emit categoryKeyPressed(digit);
        // A repeated digit is swallowed here too, rather than passed on to the base class.
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_PageUp:
        emit stepRequested(Step::Previous);
        return;
    case Qt::Key_Right:
    case Qt::Key_PageDown:
        emit stepRequested(Step::Next);
        return;
    case Qt::Key_Home:
        emit stepRequested(Step::First);
        return;
    case Qt::Key_End:
        emit stepRequested(Step::Last);
        return;
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit closeRequested();
        return;
    case Qt::Key_Z: {
        const QPointF pointer = mapFromGlobal(QCursor::pos());
        // With the pointer outside the picture area, the zoom is around the area's centre.
        toggleActualSize(area().contains(pointer.toPoint()) ? pointer : QPointF(area().center()));
        return;
    }
    default:
        QWidget::keyPressEvent(event);
    }
}

void PhotoView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton) {
        toggleActualSize(event->position());
        return;
    }
    if (event->button() == Qt::LeftButton && actual_) {
        dragging_ = true;
        dragStart_ = event->position();
        offsetAtDragStart_ = offset_;
        updateCursor();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PhotoView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Counted from the drag's start, not from the last move, so clamping loses nothing: a pointer
    // pulled past the limit has to come back to it before the photo moves again.
    offset_ = offsetAtDragStart_ + (event->position() - dragStart_);
    clampOffset();
    update(area());
}

void PhotoView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && dragging_) {
        dragging_ = false;
        updateCursor();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void PhotoView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Ends any drag begun at 100 % before the close request goes out.
        dragging_ = false;
        emit closeRequested();
        return;
    }
    // A second middle click comes as a double click: it toggles again.
    if (event->button() == Qt::MiddleButton) {
        toggleActualSize(event->position());
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace pelamira
