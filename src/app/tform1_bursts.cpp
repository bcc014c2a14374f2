#include "app/tform1.h"

#include "bursts/burst_preferences.h"
#include "photos/page.h"
#include "platform/preferences.h"
#include "platform/state_folder.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace pelamira {

namespace {

// Neighbouring bursts take turns through these, so that where one burst ends and the next begins
// the band changes colour.
const QColor kBurstColours[] = { QColor(255, 150, 0), QColor(0, 170, 230), QColor(220, 60, 200) };
const QColor kStarColour(255, 210, 0);
// The caption (12 points, from 5 pixels below the cell's top) ends above this.
constexpr int kCaptionLine = 26;

} // namespace

QColor TForm1::burstColour(int burst)
{
    return kBurstColours[static_cast<std::size_t>(burst) % std::size(kBurstColours)];
}

QRect TForm1::burstBandRect(const QRect& cell)
{
    return QRect(cell.left(), cell.bottom() - kBurstBandHeight + 1, cell.width(), kBurstBandHeight);
}

QRect TForm1::sharpestStarRect(const QRect& cell)
{
    // Under the caption's line, which may run the cell's whole width.
    const int size = std::clamp(cell.height() / 6, 12, 22);
    return QRect(cell.right() - size - 6, cell.top() + kCaptionLine, size, size);
}

void TForm1::buildBursts()
{
    loadPreferences();
    burstScanner_
        = std::make_unique<BurstScanner>(*thumbLoader_, stateFolder(), burstSettingsFrom(*preferences_));
    DrawGrid1->setToolTip(gridKeys()); // tells the gap in use
    connect(burstScanner_.get(), &BurstScanner::changed, this, [this] {
        // The marks follow as the bursts and their scores arrive.
        DrawGrid1->update();
        if (panes_)
            panes_->showBursts();
    });
}

bool TForm1::openBurstList()
{
    if (!burstScanner_)
        return false;
    if (burstScanner_->list() != session_->photoListId()) {
        if (session_->photoList().empty() && burstScanner_->list() == 0)
            return false;
        burstScanner_->open(session_->photoListId(), session_->sourceDir(), session_->photoList());
    }
    return true;
}

void TForm1::followBursts()
{
    if (!openBurstList())
        return;
    const Page page = gridPage();
    const std::size_t count = session_->shownCount();
    std::vector<long long> shown;
    for (long long i = page.first(count); i < page.end(count); ++i)
        if (const long long photo = session_->photoAt(i); session_->isPhoto(photo))
            shown.push_back(photo);
    if (panes_)
        for (const long long photo : panes_->shownPhotos())
            shown.push_back(photo);
    burstScanner_->show(std::move(shown));
}

void TForm1::drawBurstSigns(long long photo, const QRect& cell, QPainter& canvas)
{
    const auto place = burstScanner_ ? burstScanner_->placeOf(photo) : std::nullopt;
    if (!place)
        return;
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    const QColor colour = burstColour(place->burst);
    // The band runs the cell's whole width, so that the bands of a burst's neighbouring cells
    // read as one line across the grid lines.
    canvas.fillRect(burstBandRect(cell), colour);

    QFont font = canvas.font();
    font.setPointSize(9);
    font.setBold(true);
    canvas.setFont(font);
    const QString text = QString::fromStdString(place->text());
    const QFontMetrics metrics(font);
    const QRect label(cell.left() + 6, cell.bottom() - kBurstBandHeight - metrics.height() - 3,
        metrics.horizontalAdvance(text) + 8, metrics.height() + 2);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(label), 4, 4);
    canvas.fillPath(pill, colour);
    canvas.setPen(colour.lightness() > 150 ? Qt::black : Qt::white);
    canvas.drawText(label, Qt::AlignCenter, text);

    if (burstScanner_->isSharpest(photo)) {
        const QRectF box(sharpestStarRect(cell));
        QPainterPath star;
        const QPointF centre = box.center();
        const double outer = box.width() / 2.0;
        const double inner = outer * 0.45;
        for (int i = 0; i < 10; ++i) {
            const double angle = -M_PI / 2 + i * M_PI / 5;
            const double radius = i % 2 == 0 ? outer : inner;
            const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
            if (i == 0)
                star.moveTo(point);
            else
                star.lineTo(point);
        }
        star.closeSubpath();
        canvas.setPen(QPen(QColor(60, 40, 0), 1.5));
        canvas.setBrush(kStarColour);
        canvas.drawPath(star);
    }
    canvas.restore();
}

void TForm1::sweepBurst()
{
    const long long current = cellPhoto(DrawGrid1->col(), DrawGrid1->row());
    if (!burstScanner_ || !session_->isPhoto(current))
        return;
    const std::vector<long long> burst = burstScanner_->burstPhotos(current);
    if (burst.empty())
        return;
    // The range is the grid's, so it holds the burst's photos on the page shown; a burst that runs
    // over the page's edge is swept as far as the page reaches. With a filter, the photos of the
    // burst that it hides are not on the page and stay out.
    const Page page = gridPage();
    const int cols = std::max(1, DrawGrid1->colCount());
    int low = -1;
    int high = -1;
    for (long long photo : burst) {
        int col = 0;
        int row = 0;
        const long long position = session_->positionOf(photo);
        if (position < 0 || !page.cellOf(position, col, row))
            continue;
        const int slot = row * cols + col;
        if (low < 0)
            low = slot;
        high = slot;
    }
    if (low >= 0)
        DrawGrid1->selectRun(low, high);
}

QString TForm1::burstText(long long photo) const
{
    QString text;
    if (!burstScanner_ || photo < 0)
        return text;
    if (const auto place = burstScanner_->placeOf(photo)) {
        text = QString::fromUtf8("連拍 ") + QString::fromStdString(place->text());
        if (burstScanner_->isSharpest(photo))
            text += QString::fromUtf8("  最清晰");
    }
    return text;
}


} // namespace pelamira
