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
    // Pictures are stretched to the cell size on the decoding threads: a new size asks for them anew.
    if (pictureSize(QSize(DrawGrid1->defaultColWidth(), DrawGrid1->defaultRowHeight())) != requestedCell_)
        scheduleThumbnailRequest();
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
    // The page count depends on the counts: a label left as it was would name pages that do not exist.
    if (folderShown_)
        writePageLabel();
    scheduleThumbnailRequest();
    // A digit typed next would otherwise change the count again instead of ticking a photo.
    keysToGrid();
}

} // namespace pelamira
