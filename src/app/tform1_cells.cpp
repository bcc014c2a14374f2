#include "app/tform1.h"

#include "photos/page.h"
#include "platform/app_error.h"
#include "platform/paths.h"

#include <QPainter>

namespace pelamira {

namespace {

// Marks a cell whose photo could not be decoded: a crossed box.
void drawErrorMark(QPainter& canvas, const QRect& cell)
{
    const QRect box
        = cell.adjusted(cell.width() / 4, cell.height() / 4, -cell.width() / 4, -cell.height() / 4);
    canvas.save();
    canvas.setPen(QPen(QColor(200, 30, 30), 3));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(box);
    canvas.drawLine(box.topLeft(), box.bottomRight());
    canvas.drawLine(box.topRight(), box.bottomLeft());
    canvas.restore();
}

} // namespace

void TForm1::DrawGrid1DrawCell(DrawGrid& sender, int aCol, int aRow, const QRect& aRect, QPainter& canvas)
{
    const Page page(PageStart, sender.colCount(), sender.rowCount());
    const long long photoIndex = page.photoIndex(aCol, aRow);
    const long long slotIndex = page.slotIndex(aCol, aRow);
    const std::string caption = cellCaption(aCol, aRow);
    const QPen textPen = canvas.pen();

    if (photoIndex >= 0 && photoIndex < static_cast<long long>(PhotoList.size())) {
        const std::string& path = PhotoList[static_cast<std::size_t>(photoIndex)];
        if (slotIndex >= 0 && slotIndex < kThumbSlotCount) {
            ThumbSlot& slot = ThumbSlots[static_cast<std::size_t>(slotIndex)];
            if (slot.picture.isNull() && !slot.failed) {
                try {
                    ThumbReader.read(path, ThumbImage);
                    slot.picture = ThumbImage.convertToFormat(QImage::Format_RGB32);
                    slot.stretched = QPixmap();
                } catch (const AppError& error) {
                    // Reported once; until the page changes the cell shows the mark instead.
                    slot.failed = true;
                    reportLater(error.what());
                }
            }
            if (!slot.picture.isNull() && slot.picture.width() > 0) {
                if (slot.stretched.size() != aRect.size()) {
                    slot.stretched = QPixmap::fromImage(
                        slot.picture.scaled(aRect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
                }
                canvas.drawPixmap(aRect.topLeft(), slot.stretched);
            } else if (slot.failed) {
                drawErrorMark(canvas, aRect);
            }
        }
    }

    if (aCol == sender.col() && aRow == sender.row()) {
        // Mask mode: the band keeps only the red of what lies under it, the interior (drawn with
        // the cell's background brush, white) keeps its pixels.
        canvas.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        QPen pen(QColor(255, 0, 0));
        pen.setWidth(10);
        pen.setJoinStyle(Qt::MiterJoin);
        canvas.setPen(pen);
        canvas.drawRect(QRectF(aRect.left(), aRect.top(), aRect.width(), aRect.height()));
        canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
        canvas.setPen(textPen);
    }

    QFont font = canvas.font();
    font.setPointSize(12);
    canvas.setFont(font);
    const QRect textRect(aRect.left() + 5, aRect.top() + 5, aRect.width() - 5, aRect.height() - 5);
    canvas.drawText(
        textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromStdString(caption));
}

std::string TForm1::cellCaption(int col, int row) const
{
    const long long photoIndex = gridPage().photoIndex(col, row);
    std::string caption = photoKey(static_cast<int>(photoIndex));
    if (photoIndex >= 0 && photoIndex < static_cast<long long>(PhotoList.size()))
        caption += "_" + afterLastSeparator(PhotoList[static_cast<std::size_t>(photoIndex)]);
    return caption;
}

void TForm1::DrawGrid1SelectCell(int, int, bool&)
{
}

void TForm1::ClearThumbnails()
{
    for (auto& slot : ThumbSlots)
        slot = ThumbSlot {};
}

} // namespace pelamira
