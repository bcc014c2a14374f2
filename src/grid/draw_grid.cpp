#include "grid/draw_grid.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QtGlobal>

#include <algorithm>
#include <exception>

namespace pelamira {

namespace {

// Silver, the classic grid line colour: visible on the base colour and on the selection colour.
const QColor kGridLineColor(0xc0, 0xc0, 0xc0);

// How a swept cell shows over what its handler drew.
constexpr int kSweptVeilAlpha = 110;
constexpr int kSweptRimWidth = 4;

int clampIndex(int value, int count)
{
    return std::max(0, std::min(value, count - 1));
}

} // namespace

DrawGrid::DrawGrid(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Every pixel is painted by paintEvent: border, cells and the empty rest of the client area.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int DrawGrid::colCount() const
{
    return colCount_;
}

void DrawGrid::setColCount(int count)
{
    count = std::max(0, count);
    if (count == colCount_)
        return;
    colCount_ = count;
    col_ = clampIndex(col_, colCount_);
    anchorCol_ = clampIndex(anchorCol_, colCount_);
    runFirst_ = runLast_ = -1;
    update();
}

int DrawGrid::rowCount() const
{
    return rowCount_;
}

void DrawGrid::setRowCount(int count)
{
    count = std::max(0, count);
    if (count == rowCount_)
        return;
    rowCount_ = count;
    row_ = clampIndex(row_, rowCount_);
    anchorRow_ = clampIndex(anchorRow_, rowCount_);
    runFirst_ = runLast_ = -1;
    update();
}

int DrawGrid::defaultColWidth() const
{
    return colWidth_;
}

void DrawGrid::setDefaultColWidth(int width)
{
    width = std::max(0, width);
    if (width == colWidth_)
        return;
    colWidth_ = width;
    update();
}

int DrawGrid::defaultRowHeight() const
{
    return rowHeight_;
}

void DrawGrid::setDefaultRowHeight(int height)
{
    height = std::max(0, height);
    if (height == rowHeight_)
        return;
    rowHeight_ = height;
    update();
}

int DrawGrid::col() const
{
    return col_;
}

int DrawGrid::row() const
{
    return row_;
}

void DrawGrid::setCurrentCell(int col, int row)
{
    col = clampIndex(col, colCount_);
    row = clampIndex(row, rowCount_);
    moveTo(col, row, col, row);
}

void DrawGrid::setRange(int anchorCol, int anchorRow, int col, int row)
{
    moveTo(clampIndex(col, colCount_), clampIndex(row, rowCount_), clampIndex(anchorCol, colCount_),
        clampIndex(anchorRow, rowCount_));
}

QRect DrawGrid::selection() const
{
    if (runFirst_ >= 0) {
        const int cols = std::max(1, colCount_);
        const int top = runFirst_ / cols;
        const int bottom = runLast_ / cols;
        if (top == bottom)
            return QRect(QPoint(runFirst_ % cols, top), QPoint(runLast_ % cols, bottom));
        return QRect(QPoint(0, top), QPoint(cols - 1, bottom));
    }
    return QRect(QPoint(std::min(anchorCol_, col_), std::min(anchorRow_, row_)),
        QPoint(std::max(anchorCol_, col_), std::max(anchorRow_, row_)));
}

QRect DrawGrid::cellRect(int col, int row) const
{
    return QRect(1 + col * colWidth_, 1 + row * rowHeight_, colWidth_, rowHeight_);
}

void DrawGrid::setOnDrawCell(DrawCellHandler handler)
{
    onDrawCell_ = std::move(handler);
}

void DrawGrid::setOnClick(NotifyHandler handler)
{
    onClick_ = std::move(handler);
}

void DrawGrid::repaintNow()
{
    repaint();
}

bool DrawGrid::isCell(int col, int row) const
{
    return col >= 0 && col < colCount_ && row >= 0 && row < rowCount_;
}

QRect DrawGrid::clientRect() const
{
    return rect().adjusted(1, 1, -1, -1);
}

bool DrawGrid::cellAt(const QPoint& pos, int& col, int& row) const
{
    if (!clientRect().contains(pos) || colWidth_ <= 0 || rowHeight_ <= 0)
        return false;
    const int c = (pos.x() - 1) / colWidth_;
    const int r = (pos.y() - 1) / rowHeight_;
    if (!isCell(c, r))
        return false;
    col = c;
    row = r;
    return true;
}

void DrawGrid::nearestCell(const QPoint& pos, int& col, int& row) const
{
    // Only cells that can be seen may be reached, so the point is first pulled into the client area.
    const QRect client = clientRect();
    const int x = std::clamp(pos.x(), client.left(), std::max(client.left(), client.right()));
    const int y = std::clamp(pos.y(), client.top(), std::max(client.top(), client.bottom()));
    col = colWidth_ > 0 ? clampIndex((x - 1) / colWidth_, colCount_) : 0;
    row = rowHeight_ > 0 ? clampIndex((y - 1) / rowHeight_, rowCount_) : 0;
}

QRect DrawGrid::cellsPixelRect(const QRect& cells) const
{
    const QRect first = cellRect(cells.left(), cells.top());
    const QRect last = cellRect(cells.right(), cells.bottom());
    return QRect(first.topLeft(), last.bottomRight()) & clientRect();
}

void DrawGrid::selectRun(int first, int last)
{
    const int cells = colCount_ * rowCount_;
    first = std::clamp(first, 0, std::max(0, cells - 1));
    last = std::clamp(last, first, std::max(0, cells - 1));
    const int current = row_ * colCount_ + col_;
    if (current < first || current > last)
        return;
    update(cellsPixelRect(selection()));
    anchorCol_ = col_;
    anchorRow_ = row_;
    runFirst_ = first;
    runLast_ = last;
    update(cellsPixelRect(selection()));
}

bool DrawGrid::isSelected(int col, int row) const
{
    if (runFirst_ >= 0) {
        const int slot = row * colCount_ + col;
        return col >= 0 && col < colCount_ && slot >= runFirst_ && slot <= runLast_;
    }
    return selection().contains(col, row);
}

void DrawGrid::moveTo(int col, int row, int anchorCol, int anchorRow)
{
    if (runFirst_ >= 0) {
        update(cellsPixelRect(selection()));
        runFirst_ = runLast_ = -1;
    }
    if (col == col_ && row == row_ && anchorCol == anchorCol_ && anchorRow == anchorRow_)
        return;
    // The old range holds the old current cell and the new range the new one, so repainting both
    // ranges (and nothing between them) covers every cell whose look changed.
    const QRect before = cellsPixelRect(selection());
    col_ = col;
    row_ = row;
    anchorCol_ = anchorCol;
    anchorRow_ = anchorRow;
    update(before);
    update(cellsPixelRect(selection()));
}

void DrawGrid::runOnClick()
{
    if (onClick_)
        onClick_();
}

void DrawGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!painter.isActive())
        return;
    if (!painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes)) {
        static bool warned = false;
        if (!warned)
            qWarning("DrawGrid: the paint engine has no raster operations; masks will look wrong");
        warned = true;
    }

    const QRect client = clientRect();
    const QPalette& colours = palette();

    // A one-pixel sunken border: dark above and left, lighter below and right.
    const QRect outer = rect();
    painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), 1), colours.dark());
    painter.fillRect(QRect(outer.left(), outer.top(), 1, outer.height()), colours.dark());
    painter.fillRect(QRect(outer.left(), outer.bottom(), outer.width(), 1), colours.mid());
    painter.fillRect(QRect(outer.right(), outer.top(), 1, outer.height()), colours.mid());
    if (client.isEmpty())
        return;

    painter.setClipRect(client);
    const QRect cellsArea(1, 1, colCount_ * colWidth_, rowCount_ * rowHeight_);
    for (const QRect& part : QRegion(client).subtracted(QRegion(cellsArea)))
        painter.fillRect(part, colours.window());

    const QRegion& region = event->region();
    const QRect bound = region.boundingRect() & client & cellsArea;
    if (bound.isEmpty())
        return;
    const int firstCol = (bound.left() - 1) / colWidth_;
    const int lastCol = std::min(colCount_ - 1, (bound.right() - 1) / colWidth_);
    const int firstRow = (bound.top() - 1) / rowHeight_;
    const int lastRow = std::min(rowCount_ - 1, (bound.bottom() - 1) / rowHeight_);

    std::exception_ptr firstError;
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int c = firstCol; c <= lastCol; ++c) {
            const QRect visible = cellRect(c, r) & client;
            if (visible.isEmpty() || !region.intersects(visible))
                continue;
            std::exception_ptr error = paintCell(painter, c, r, visible);
            if (error && !firstError)
                firstError = error;
        }
    }

    if (onDrawOverlay_) {
        painter.save();
        painter.setClipRect(client);
        try {
            onDrawOverlay_(*this, painter);
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
        painter.restore();
    }

    // An exception must not unwind through Qt's painting code (built without exception support, it
    // would leave the backing store half-painted), so the first failure of this paint is raised again
    // from the event loop, where the application's handler shows it.
    if (firstError)
        QMetaObject::invokeMethod(
            this, [firstError] { std::rethrow_exception(firstError); }, Qt::QueuedConnection);
}

std::exception_ptr DrawGrid::paintCell(QPainter& painter, int col, int row, const QRect& clip)
{
    const QRect cell = cellRect(col, row);
    const QPalette& colours = palette();
    const bool current = col == col_ && row == row_;
    const bool swept = !current && isSelected(col, row);

    std::exception_ptr error;
    painter.save();
    painter.setClipRect(clip);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(swept ? colours.highlightedText().color() : colours.text().color()));
    painter.setBrush(swept ? colours.highlight() : colours.base());
    painter.setFont(font());
    painter.fillRect(cell, painter.brush());
    if (onDrawCell_) {
        try {
            onDrawCell_(*this, col, row, cell, painter);
        } catch (...) {
            error = std::current_exception();
        }
    }
    painter.restore();
    if (swept) {
        // The handler paints over the selection colour (a picture covers it whole), so the range
        // is shown again on top: a veil that lets the picture through, and a solid rim.
        painter.save();
        painter.setClipRect(clip);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        QColor veil = colours.highlight().color();
        veil.setAlpha(kSweptVeilAlpha);
        painter.fillRect(cell, veil);
        const QColor rim = colours.highlight().color();
        const int width = kSweptRimWidth;
        painter.fillRect(QRect(cell.left(), cell.top(), cell.width(), width), rim);
        painter.fillRect(QRect(cell.left(), cell.bottom() + 1 - width, cell.width(), width), rim);
        painter.fillRect(QRect(cell.left(), cell.top(), width, cell.height()), rim);
        painter.fillRect(QRect(cell.right() + 1 - width, cell.top(), width, cell.height()), rim);
        painter.restore();
    }

    painter.fillRect(QRect(cell.right(), cell.top(), 1, cell.height()), kGridLineColor);
    painter.fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), kGridLineColor);
    return error;
}

void DrawGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    int c = 0;
    int r = 0;
    dragging_ = cellAt(event->position().toPoint(), c, r) && maySelect(c, r);
    // Shift+click sweeps from where the range started (the current cell, unless a range is
    // being extended), as a drag from there would.
    const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
    if (dragging_)
        moveTo(c, r, extend ? anchorCol_ : c, extend ? anchorRow_ : r);
}

void DrawGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    int c = 0;
    int r = 0;
    nearestCell(event->position().toPoint(), c, r);
    if (maySelect(c, r))
        moveTo(c, r, anchorCol_, anchorRow_);
}

void DrawGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragging_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    int c = 0;
    int r = 0;
    nearestCell(event->position().toPoint(), c, r);
    if (maySelect(c, r))
        moveTo(c, r, anchorCol_, anchorRow_);
    // The drag is over before the handler runs, so a handler that fails leaves no drag behind.
    dragging_ = false;
    runOnClick();
}

void DrawGrid::keyPressEvent(QKeyEvent* event)
{
    if (onKeyDown_ && onKeyDown_(*event)) {
        event->accept();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Shift with a movement key sweeps the range from its anchor, as a drag does.
    const bool extend = modifiers == Qt::ShiftModifier;
    if (modifiers != Qt::NoModifier && !extend) {
        QWidget::keyPressEvent(event);
        return;
    }
    int c = col_;
    int r = row_;
    switch (event->key()) {
    case Qt::Key_Left:
        --c;
        break;
    case Qt::Key_Right:
        ++c;
        break;
    case Qt::Key_Up:
        --r;
        break;
    case Qt::Key_Down:
        ++r;
        break;
    case Qt::Key_Home:
        c = 0;
        break;
    case Qt::Key_End:
        c = colCount_ - 1;
        break;
    case Qt::Key_PageUp:
        r -= rowCount_;
        break;
    case Qt::Key_PageDown:
        r += rowCount_;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // The key is the grid's even when it cannot move, so it never reaches the window behind it.
    event->accept();
    c = clampIndex(c, colCount_);
    r = clampIndex(r, rowCount_);
    if (c == col_ && r == row_) {
        // A range ends at the page's edge: walking on to another page would drop it.
        if (onEdgeKey_ && !extend)
            onEdgeKey_(event->key());
        return;
    }
    if (!maySelect(c, r))
        return;
    moveTo(c, r, extend ? anchorCol_ : c, extend ? anchorRow_ : r);
    runOnClick();
}

void DrawGrid::setOnSelectCell(SelectCellHandler handler)
{
    onSelectCell_ = std::move(handler);
}

void DrawGrid::setOnKeyDown(KeyDownHandler handler)
{
    onKeyDown_ = std::move(handler);
}

void DrawGrid::setOnEdgeKey(EdgeKeyHandler handler)
{
    onEdgeKey_ = std::move(handler);
}

void DrawGrid::setOnDrawOverlay(OverlayHandler handler)
{
    onDrawOverlay_ = std::move(handler);
}

bool DrawGrid::maySelect(int col, int row)
{
    if (col == col_ && row == row_)
        return true;
    bool canSelect = true;
    if (onSelectCell_)
        onSelectCell_(col, row, canSelect);
    return canSelect;
}

} // namespace pelamira
