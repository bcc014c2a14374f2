#pragma once

#include <QRect>
#include <QWidget>

#include <exception>
#include <functional>

class QKeyEvent;
class QPainter;

namespace pelamira {

// A small draw grid: a fixed set of equally sized cells (no fixed rows or columns, no scroll
// bars) inside a one-pixel border, one current cell, range selection by dragging (or by Shift with
// a click or a movement key, from where the range began), and a
// draw-cell callback that paints each cell on the raw canvas.
class DrawGrid : public QWidget {
    Q_OBJECT
public:
    // Called for every painted cell after the grid has clipped the painter to the cell, set the
    // composition mode back to plain copy, given the painter the grid's font and filled the
    // background (base colour; selection colour for other cells of a swept range, with the
    // painter's pen set to the selection text colour). Grid lines are drawn after it; so is, on
    // the other cells of a swept range, a translucent veil and rim in the selection colour, which
    // keep the range visible over a picture.
    using DrawCellHandler
        = std::function<void(DrawGrid& grid, int col, int row, const QRect& rect, QPainter& canvas)>;
    using NotifyHandler = std::function<void()>;
    // Asked before the user makes a cell current; clearing canSelect keeps the current cell.
    using SelectCellHandler = std::function<void(int col, int row, bool& canSelect)>;
    // Asked first for every key pressed while the grid has the focus; true when it took the key.
    using KeyDownHandler = std::function<bool(QKeyEvent& event)>;
    // A movement key (Qt::Key_Left ... Qt::Key_PageDown, Home, End) that could not move the
    // current cell, which stands at the grid's edge in that direction.
    using EdgeKeyHandler = std::function<void(int key)>;
    // Paints over the finished cells and grid lines, clipped to the client area.
    using OverlayHandler = std::function<void(DrawGrid& grid, QPainter& canvas)>;

    explicit DrawGrid(QWidget* parent = nullptr);

    int colCount() const;
    void setColCount(int count);
    int rowCount() const;
    void setRowCount(int count);
    int defaultColWidth() const;
    void setDefaultColWidth(int width);
    int defaultRowHeight() const;
    void setDefaultRowHeight(int height);
    int gridLineWidth() const { return 1; }

    // The current cell.
    int col() const;
    int row() const;
    void setCurrentCell(int col, int row);
    // Makes (col, row) current with the range swept from (anchorCol, anchorRow) to it.
    void setRange(int anchorCol, int anchorRow, int col, int row);
    // The swept range (contains the current cell; one cell when nothing was swept); for a run
    // (selectRun) the rows it spans.
    QRect selection() const;
    // Selects the cells from slot `first` to slot `last` in reading order (slot = row * colCount
    // + col), which hold the current cell, as a range that may wrap from row to row; any move of
    // the current cell ends it.
    void selectRun(int first, int last);
    // The slots of the run selected by selectRun, -1 while the range is none.
    int runFirst() const { return runFirst_; }
    int runLast() const { return runLast_; }
    // Whether the cell lies in the range.
    bool isSelected(int col, int row) const;

    // The rectangle of cell (col, row) in widget coordinates: right and bottom are exclusive
    // (QRect::right() is rect.left() + width - 1 as usual in Qt).
    QRect cellRect(int col, int row) const;

    // An exception thrown by the handler ends that cell only: the grid restores the painter, paints
    // the other cells, and raises the first exception of the paint again from the event loop (a
    // queued call on the grid), where the application's handler catches it.
    void setOnDrawCell(DrawCellHandler handler);
    // After a left click on a cell, and after a key moved the current cell.
    void setOnClick(NotifyHandler handler);
    void setOnSelectCell(SelectCellHandler handler);
    void setOnKeyDown(KeyDownHandler handler);
    void setOnEdgeKey(EdgeKeyHandler handler);
    void setOnDrawOverlay(OverlayHandler handler);

    // Invalidates and paints at once.
    void repaintNow();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool isCell(int col, int row) const;
    // The cell under a widget point, or false when the point lies on the border or outside every cell.
    bool cellAt(const QPoint& pos, int& col, int& row) const;
    // The nearest cell to a widget point, for dragging past the cells.
    void nearestCell(const QPoint& pos, int& col, int& row) const;
    QRect clientRect() const;
    // The pixels of a block of cells (in cell coordinates), cut to the client area.
    QRect cellsPixelRect(const QRect& cells) const;
    // Makes (col, row) current with the range from the anchor to it, and repaints what changed.
    void moveTo(int col, int row, int anchorCol, int anchorRow);
    // Returns what the draw-cell handler threw, if anything.
    std::exception_ptr paintCell(QPainter& painter, int col, int row, const QRect& clip);
    void runOnClick();
    bool maySelect(int col, int row);

    int colCount_ = 5;
    int rowCount_ = 4;
    int colWidth_ = 150;
    int rowHeight_ = 120;
    int col_ = 0;
    int row_ = 0;
    int anchorCol_ = 0;
    int anchorRow_ = 0;
    bool dragging_ = false;
    int runFirst_ = -1; // a run's slots while there is one
    int runLast_ = -1;
    DrawCellHandler onDrawCell_;
    NotifyHandler onClick_;
    SelectCellHandler onSelectCell_;
    KeyDownHandler onKeyDown_;
    EdgeKeyHandler onEdgeKey_;
    OverlayHandler onDrawOverlay_;
};

} // namespace pelamira
