#pragma once

#include <QRect>
#include <QWidget>

#include <functional>

class QPainter;

namespace pelamira {

// A small draw grid: a fixed set of equally sized cells (no fixed rows or columns, no scroll
// bars) inside a one-pixel border, one current cell, range selection by dragging, and a
// draw-cell callback that paints each cell on the raw canvas.
class DrawGrid : public QWidget {
    Q_OBJECT
public:
    // Called for every painted cell after the grid has clipped the painter to the cell, set the
    // composition mode back to plain copy, given the painter the grid's font and filled the
    // background (base colour; selection colour for other cells of a swept range, with the
    // painter's pen set to the selection text colour). Grid lines are drawn after it.
    using DrawCellHandler = std::function<void(DrawGrid& grid, int col, int row, const QRect& rect,
                                               QPainter& canvas)>;
    using NotifyHandler = std::function<void()>;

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
    // The swept range (contains the current cell; one cell when nothing was swept).
    QRect selection() const;

    // The rectangle of cell (col, row) in widget coordinates: right and bottom are exclusive
    // (QRect::right() is rect.left() + width - 1 as usual in Qt).
    QRect cellRect(int col, int row) const;

    void setOnDrawCell(DrawCellHandler handler);
    // After a left click on a cell, and after a key moved the current cell.
    void setOnClick(NotifyHandler handler);

    // Invalidates and paints at once.
    void repaintNow();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // implementation detail: members added by the implementation
};

} // namespace pelamira
