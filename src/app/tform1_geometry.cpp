#include "app/tform1.h"

#include <QSpinBox>

namespace pelamira {

void TForm1::ResizeGrid()
{
    const int cols = SpinEdit1->value();
    const int rows = SpinEdit2->value();
    DrawGrid1->setColCount(cols);
    DrawGrid1->setRowCount(rows);
    DrawGrid1->setDefaultColWidth(DrawGrid1->width() / DrawGrid1->colCount());
    DrawGrid1->setDefaultRowHeight(DrawGrid1->height() / DrawGrid1->rowCount());
}

void TForm1::FormPaint()
{
    ResizeGrid();
}

void TForm1::FormWindowStateChange()
{
    ResizeGrid();
}

void TForm1::SpinEdit1Change()
{
    ResizeGrid();
}

} // namespace pelamira
