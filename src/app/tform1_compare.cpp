#include "app/tform1.h"

#include "app/bevel_panel.h"
#include "photos/category_flags.h"
#include "platform/paths.h"
#include "thumbs/burst_scanner.h"
#include "thumbs/preview_reader.h"

#include <QLineEdit>
#include <QTimer>

#include <algorithm>

namespace pelamira {

namespace {

constexpr std::size_t kMostCompared = PanesLayout::kMaxPanes;

} // namespace

std::vector<long long> TForm1::photosToCompare() const
{
    // The swept range in reading order, as the eye reads the grid; a run wraps from row to row.
    const QRect cells = DrawGrid1->selection();
    std::vector<long long> photos;
    for (int row = cells.top(); row <= cells.bottom(); ++row)
        for (int col = cells.left(); col <= cells.right(); ++col)
            if (const long long photo = cellPhoto(col, row);
                DrawGrid1->isSelected(col, row) && session_->isPhoto(photo))
                photos.push_back(photo);
    // A burst swept by B: its sharpest frames, as C shows a burst without a range.
    if (DrawGrid1->runFirst() >= 0 && photos.size() >= 2)
        return sharpestFrames(std::move(photos));
    if (photos.size() > kMostCompared)
        photos.resize(kMostCompared);
    if (photos.size() >= 2)
        return photos;
    return comparePhotosFor(currentPhotoIndex());
}

std::vector<long long> TForm1::sharpestFrames(std::vector<long long> frames) const
{
    const auto score = [this](long long photo) {
        const PhotoFacts* facts = burstScanner_->facts(photo);
        return facts && facts->sharpness ? *facts->sharpness : -1.0;
    };
    std::stable_sort(frames.begin(), frames.end(), [&](long long a, long long b) { return score(a) > score(b); });
    if (frames.size() > kMostCompared)
        frames.resize(kMostCompared);
    return frames;
}

std::vector<long long> TForm1::comparePhotosFor(long long current) const
{
    const long long position = session_->isPhoto(current) ? session_->positionOf(current) : -1;
    if (position < 0)
        return {};
    // The current photo's burst: its sharpest frames.
    std::vector<long long> burst;
    for (const long long photo : burstScanner_->burstPhotos(current))
        if (session_->positionOf(photo) >= 0)
            burst.push_back(photo);
    if (burst.size() >= 2)
        return sharpestFrames(std::move(burst));
    if (const long long next = session_->photoAt(position + 1); session_->isPhoto(next))
        return { current, next };
    if (const long long previous = position > 0 ? session_->photoAt(position - 1) : -1;
        session_->isPhoto(previous))
        return { previous, current };
    return { current };
}

void TForm1::openCompareView()
{
    if (screen() != Screen::Grid)
        return;
    panes_->openCompare(photosToCompare(), currentPhotoIndex());
}

void TForm1::closeCompareView()
{
    panes_->closeCompare();
}

GridRange TForm1::gridRange() const
{
    return { PageStart, DrawGrid1->selection(), DrawGrid1->runFirst(), DrawGrid1->runLast() };
}

void TForm1::putBackGridRange(const GridRange& range)
{
    // A swept block comes back when the active photo's cell can be its current cell: a corner. A
    // swept burst comes back whenever the active photo lies in it.
    const QRect cells = range.cells;
    const int col = DrawGrid1->col();
    const int row = DrawGrid1->row();
    if (PageStart != range.pageStart)
        return;
    if (range.runFirst >= 0) {
        DrawGrid1->selectRun(range.runFirst, range.runLast);
    } else if (cells.width() * cells.height() > 1 && (col == cells.left() || col == cells.right())
        && (row == cells.top() || row == cells.bottom())) {
        DrawGrid1->setRange(col == cells.left() ? cells.right() : cells.left(),
            row == cells.top() ? cells.bottom() : cells.top(), col, row);
    }
}

} // namespace pelamira
