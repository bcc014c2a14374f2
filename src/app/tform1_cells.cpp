#include "app/tform1.h"

#include "app/category_marks.h"
#include "photos/category_flags.h"
#include "photos/page.h"
#include "platform/app_error.h"
#include "platform/paths.h"
#include "thumbs/photo_failure_text.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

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

// Stands for a picture still being decoded: a faint panel a shade off the cell's background.
void drawPlaceholder(QPainter& canvas, const QRect& cell)
{
    const QColor background = canvas.brush().color();
    const QColor ink = canvas.pen().color();
    const auto mix = [](int a, int b) { return (a * 12 + b) / 13; };
    const QColor shade(mix(background.red(), ink.red()), mix(background.green(), ink.green()),
        mix(background.blue(), ink.blue()));
    const int dx = cell.width() / 10;
    const int dy = cell.height() / 8;
    canvas.fillRect(cell.adjusted(dx, dy + 16, -dx, -dy), shade);
}

} // namespace

void TForm1::DrawGrid1DrawCell(DrawGrid& sender, int aCol, int aRow, const QRect& aRect, QPainter& canvas)
{
    const long long photoIndex = cellPhoto(aCol, aRow);
    const std::string caption = cellCaption(aCol, aRow);
    const QPen textPen = canvas.pen();
    const auto& photos = session_->photoList();

    if (session_->isPhoto(photoIndex)) {
        const std::string& path = photos[static_cast<std::size_t>(photoIndex)];
        // The paint only asks: the picture comes from the cache or, later, from a decoding thread.
        const ThumbEntry* entry = thumbLoader_->find(path);
        const bool failed = entry && entry->failed();
        if (failed)
            noteFailure(photoIndex, path, entry->error);
        // Pictures are made for the screen's own pixels and drawn into the cell's logical size, so
        // that a scaled screen shows them sharp.
        const QSize devicePixels = pictureSize(aRect.size());
        const bool made
            = entry && !entry->stretched.isNull() && entry->cell == devicePixels && entry->fit == gridFit_;
        if ((!entry || (!failed && !made)) && !thumbLoader_->pending(path))
            thumbLoader_->wantAlso(session_->photoListId(),
                { .path = path, .position = photoIndex, .cell = devicePixels, .fit = gridFit_ });
        if (entry && !failed && !entry->picture.isNull() && entry->picture.width() > 0) {
            drawCellPicture(canvas, aRect, *entry, devicePixels);
        } else if (failed) {
            drawErrorMark(canvas, aRect);
        } else {
            drawPlaceholder(canvas, aRect);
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
        // On a near-black photo the masked band is black too: a light rim along its inner edge
        // keeps the current cell visible there (on a light photo the red band does it).
        QPen rim(QColor(255, 255, 255, 220));
        rim.setWidth(2);
        rim.setJoinStyle(Qt::MiterJoin);
        canvas.setPen(rim);
        const QBrush fill = canvas.brush();
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRect(QRectF(aRect).adjusted(6, 6, -6, -6));
        canvas.setBrush(fill);
        canvas.setPen(textPen);
    }

    if (session_->isPhoto(photoIndex)) {
        drawBurstSigns(photoIndex, aRect, canvas);
        drawRawSign(photoIndex, aRect, canvas);
        CategoryMarks::paint(canvas, aRect, session_->ticks(photoIndex));
    }

    QFont font = canvas.font();
    font.setPointSize(12);
    canvas.setFont(font);
    const QRect textRect(aRect.left() + 5, aRect.top() + 5, aRect.width() - 5, aRect.height() - 5);
    const int textFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    const QString text = QString::fromStdString(caption);
    // A one-pixel rim in the opposite shade keeps the caption readable on dark and busy photos.
    const QColor ink = canvas.pen().color();
    canvas.setPen(ink.lightness() < 128 ? QColor(255, 255, 255, 230) : QColor(0, 0, 0, 230));
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dy != 0)
                canvas.drawText(textRect.translated(dx, dy), textFlags, text);
    canvas.setPen(ink);
    canvas.drawText(textRect, textFlags, text);
}

QSize TForm1::pictureSize(QSize cell) const
{
    const qreal ratio = DrawGrid1->devicePixelRatioF();
    if (ratio <= 1.0)
        return cell;
    return QSize(qRound(cell.width() * ratio), qRound(cell.height() * ratio));
}

QString TForm1::emptyGridHint()
{
    return QString::fromUtf8("沒有可顯示的照片。\n請按上方的「開啟來源目錄」，選擇放照片的目錄。");
}

void TForm1::drawEmptyGridHint(DrawGrid& grid, QPainter& canvas)
{
    if (session_->shownCount() > 0 || grid.colCount() <= 0 || grid.rowCount() <= 0)
        return;
    QFont font = canvas.font();
    font.setPointSize(12);
    canvas.setFont(font);
    const QString text = emptyGridHint();
    const QRect client = grid.rect().adjusted(1, 1, -1, -1);
    const QRect textSize = canvas.fontMetrics().boundingRect(
        client.adjusted(24, 0, -24, 0), Qt::AlignCenter | Qt::TextWordWrap, text);
    QRect box(0, 0, std::min(client.width() - 8, textSize.width() + 32), textSize.height() + 20);

    // In the middle row, below its captions, when it fits there; centred on the grid otherwise.
    const int captionBottom = canvas.fontMetrics().height() + 12;
    const QRect middle = grid.cellRect(0, grid.rowCount() / 2);
    const QRect below(
        client.left(), middle.top() + captionBottom, client.width(), middle.height() - captionBottom - 6);
    box.moveCenter(box.height() <= below.height() ? below.center() : client.center());
    box.moveLeft(client.left() + (client.width() - box.width()) / 2);

    canvas.setRenderHint(QPainter::Antialiasing, true);
    const QPalette& colours = grid.palette();
    QColor panel = colours.color(QPalette::Window);
    panel.setAlpha(240);
    canvas.setPen(QPen(colours.color(QPalette::Mid), 1));
    canvas.setBrush(panel);
    canvas.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    canvas.setPen(colours.color(QPalette::WindowText));
    canvas.drawText(box.adjusted(16, 10, -16, -10), Qt::AlignCenter | Qt::TextWordWrap, text);
}

std::string TForm1::cellCaption(int col, int row) const
{
    const long long photoIndex = cellPhoto(col, row);
    // Past the photos that a filter shows, a cell has no index.
    if (photoIndex < 0 && session_->filter().active())
        return {};
    std::string caption = photoKey(static_cast<int>(photoIndex));
    if (session_->isPhoto(photoIndex))
        caption += "_" + afterLastSeparator(session_->photoList()[static_cast<std::size_t>(photoIndex)]);
    return caption;
}

void TForm1::DrawGrid1SelectCell(int, int, bool&)
{
}

void TForm1::ClearThumbnails()
{
    requestThumbnails();
}

void TForm1::requestThumbnails()
{
    thumbRequestScheduled_ = false;
    // Hidden behind the compare view, the page follows the active photo from page to page; the
    // compare view asks for the thumbnails it needs itself.
    if (screen() == Screen::Compare) {
        thumbLoader_->want(session_->photoListId(), {});
        return;
    }
    const Page page = gridPage();
    const QSize cell = pictureSize(QSize(DrawGrid1->defaultColWidth(), DrawGrid1->defaultRowHeight()));
    requestedCell_ = cell;
    const std::size_t count = session_->shownCount();
    const auto& photos = session_->photoList();
    // The cell is counted in the screen's own pixels already: pictures, stored thumbnails
    // included, are made to cover it there.
    std::vector<ThumbWant> wanted;
    const auto add = [&](const Page& from, int tier) {
        for (long long i = from.first(count); i < from.end(count); ++i) {
            const long long photo = session_->photoAt(i);
            if (session_->isPhoto(photo))
                wanted.push_back({ .path = photos[static_cast<std::size_t>(photo)],
                    .position = photo,
                    .tier = tier,
                    .cell = cell,
                    .fit = gridFit_ });
        }
    };
    add(page, 0);
    // Ahead of the user: the next page, then the previous one; not while the view of one photo is
    // open, where the pages follow the photo seen and its own pictures come first.
    if (screen() == Screen::Grid) {
        if (page.hasNext(count))
            add(page.moved(+1), 1);
        if (page.hasPrevious())
            add(page.moved(-1), 2);
    }
    // The bursts know the list before any decode of it asks whether its photo may be in one, and
    // hear of the shown photos after: a photo whose decode is pending is scored on its way.
    openBurstList();
    thumbLoader_->want(session_->photoListId(), std::move(wanted));
    followBursts();
}

void TForm1::scheduleThumbnailRequest()
{
    if (thumbRequestScheduled_)
        return;
    thumbRequestScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        if (thumbRequestScheduled_)
            runHandler([this] { requestThumbnails(); });
    });
}

const ThumbEntry* TForm1::cellPicture(int slot) const
{
    const int cols = std::max(1, DrawGrid1->colCount());
    const long long photo = cellPhoto(slot % cols, slot / cols);
    if (!session_->isPhoto(photo))
        return nullptr;
    return thumbLoader_->find(session_->photoList()[static_cast<std::size_t>(photo)]);
}

bool TForm1::cellOfPhoto(long long photo, const std::string& path, int& col, int& row) const
{
    const auto& photos = session_->photoList();
    if (!session_->isPhoto(photo) || photos[static_cast<std::size_t>(photo)] != path)
        return false;
    const long long position = session_->positionOf(photo);
    return position >= 0 && gridPage().cellOf(position, col, row);
}

void TForm1::pictureArrived(const std::string& path, long long position, const QImage&, const QImage&)
{
    int col = 0;
    int row = 0;
    if (cellOfPhoto(position, path, col, row))
        DrawGrid1->update(DrawGrid1->cellRect(col, row));
    panes_->thumbnailArrived(path, position);
}

void TForm1::pictureFailed(const std::string& path, long long position, const std::string& message)
{
    int col = 0;
    int row = 0;
    if (!cellOfPhoto(position, path, col, row))
        return;
    DrawGrid1->update(DrawGrid1->cellRect(col, row));
    noteFailure(position, path, message);
}

void TForm1::noteFailure(long long position, const std::string& path, const std::string& message)
{
    // Told once per opening of the folder: a page visited again stays silent.
    if (!reportedFailures_.insert(position).second)
        return;
    pendingFailures_.push_back({ position, afterLastSeparator(path), photoFailureText(path, message) });
    // Shown after the current paint has ended: a modal box must not open inside a paint.
    if (!reportScheduled_) {
        reportScheduled_ = true;
        QTimer::singleShot(0, this, [this] {
            reportScheduled_ = false;
            runHandler([this] { reportFailures(); });
        });
    }
}

void TForm1::reportFailures()
{
    // The photos of a page that fail together are told in one message, once the page is done; a
    // failure noticed while a message is open waits for it to close.
    // While the view of one photo is open they wait for the grid to be seen again.
    if (pendingFailures_.empty() || reporting_ || thumbLoader_->shownPending() > 0 || screen() != Screen::Grid)
        return;
    std::vector<Failure> failures = std::move(pendingFailures_);
    pendingFailures_.clear();
    // Named in the order of the page, whichever thread finished first.
    std::sort(failures.begin(), failures.end(),
        [](const Failure& a, const Failure& b) { return a.position < b.position; });
    // Each line names its file: a reason alone does not say which photo is broken.
    std::string message;
    for (const auto& failure : failures) {
        if (!message.empty())
            message += "\n";
        message += failure.fileName + ": " + failure.message;
    }
    reporting_ = true;
    ShowAppException(AppError(message));
    reporting_ = false;
    if (!pendingFailures_.empty())
        QTimer::singleShot(0, this, [this] { runHandler([this] { reportFailures(); }); });
}

} // namespace pelamira
