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

constexpr std::size_t kMostCompared = CompareLayout::kMaxPanes;

} // namespace

bool TForm1::compareViewOpen() const
{
    return compareView_ && compareView_->isVisible();
}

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
    if (compareViewOpen() || photoViewOpen())
        return;
    const std::vector<long long> photos = photosToCompare();
    if (photos.size() < 2)
        return;
    if (!compareView_) {
        compareView_ = new CompareView(this);
        connect(compareView_, &CompareView::closeRequested, this,
            [this] { runHandler([this] { closeCompareView(); }); });
        connect(compareView_, &CompareView::openRequested, this,
            [this] { runHandler([this] { openPhotoFromCompare(); }); });
        connect(compareView_, &CompareView::stepRequested, this,
            [this](int direction) { runHandler([&] { stepComparePane(direction); }); });
        connect(compareView_, &CompareView::categoryKeyPressed, this, [this](int digit) {
            runHandler([&] {
                // As the grid's digits file its current cell: the active photo alone.
                followActivePane();
                std::vector<long long> photo {
                    compared_[static_cast<std::size_t>(compareView_->activePane())]
                };
                if (!refuseVanished(photo))
                    return;
                ticksChanged(
                    digit == 0 ? session_->clearPhotos(photo) : session_->toggleCategory(digit, photo));
            });
        });
        connect(compareView_, &CompareView::activePaneChanged, this, [this] {
            runHandler([this] {
                followActivePane();
                requestComparePictures();
            });
        });
        connect(compareView_, &CompareView::targetChanged, this, [this] {
            if (compareViewOpen())
                runHandler([this] { requestComparePictures(); });
        });
    }
    rangeBeforeCompare_ = { PageStart, DrawGrid1->selection(), DrawGrid1->runFirst(), DrawGrid1->runLast() };
    const long long current = currentPhotoIndex();
    compared_ = photos;
    comparedPaths_.clear();
    for (const long long photo : photos)
        comparedPaths_.push_back(session_->photoList()[static_cast<std::size_t>(photo)]);

    compareView_->setGeometry(photoViewGeometry());
    compareView_->setPaneCount(static_cast<int>(photos.size()));
    // The view takes the focus before the grid goes (see openPhotoView).
    compareView_->show();
    compareView_->raise();
    compareView_->setFocus();
    Panel1->hide();
    DrawGrid1->hide();
    const auto active = std::find(photos.begin(), photos.end(), current);
    compareView_->setActivePane(active == photos.end() ? 0 : static_cast<int>(active - photos.begin()));
    for (int pane = 0; pane < compareView_->paneCount(); ++pane)
        showComparePane(pane);
    followActivePane();
    showCompareCategories();
    requestComparePictures();
    requestThumbnails();
}

void TForm1::closeCompareView()
{
    if (!compareViewOpen())
        return;
    followActivePane();
    // The grid takes the focus before the view goes (see openPhotoView).
    Panel1->show();
    DrawGrid1->show();
    DrawGrid1->setFocus();
    compareView_->hide();
    // The range swept before comes back when the active photo's cell can be its current cell: a corner.
    // A run comes back whenever the active photo lies in it.
    const QRect range = rangeBeforeCompare_.cells;
    const int col = DrawGrid1->col();
    const int row = DrawGrid1->row();
    if (PageStart != rangeBeforeCompare_.pageStart) {
        // The range belonged to another page.
    } else if (rangeBeforeCompare_.runFirst >= 0) {
        DrawGrid1->selectRun(rangeBeforeCompare_.runFirst, rangeBeforeCompare_.runLast);
    } else if (range.width() * range.height() > 1 && (col == range.left() || col == range.right())
        && (row == range.top() || row == range.bottom())) {
        DrawGrid1->setRange(col == range.left() ? range.right() : range.left(),
            row == range.top() ? range.bottom() : range.top(), col, row);
    }
    compared_.clear();
    comparedPaths_.clear();
    thumbLoader_->want(LoaderClient::View, session_->photoListId(), {});
    requestThumbnails();
    DrawGrid1->repaintNow();
    if (!pendingFailures_.empty())
        QTimer::singleShot(0, this, [this] { runHandler([this] { reportFailures(); }); });
}

void TForm1::followActivePane()
{
    if (compared_.empty())
        return;
    const long long photo = compared_[static_cast<std::size_t>(compareView_->activePane())];
    if (!session_->isPhoto(photo))
        return;
    // A photo that the filter no longer shows (ticked out of it while compared) leaves the grid
    // where it is: the filter stays as the user set it.
    if (const long long position = session_->positionOf(photo); position >= 0)
        showPhotoInGrid(position);
}

void TForm1::showComparePane(int pane)
{
    const long long photo = compared_[static_cast<std::size_t>(pane)];
    const std::string& path = comparedPaths_[static_cast<std::size_t>(pane)];
    compareView_->showPhoto(pane, QString::fromStdString(afterLastSeparator(path)), {});
    // What the cache has is shown at once, even at a scale short of the pane's.
    if (const ThumbEntry* preview = thumbLoader_->findPreview(path)) {
        comparePictureArrived(path, photo, *preview);
        return;
    }
    showCompareStandIn(pane);
}

void TForm1::showCompareStandIn(int pane)
{
    const ThumbEntry* thumb = thumbLoader_->find(comparedPaths_[static_cast<std::size_t>(pane)]);
    if (thumb && !thumb->picture.isNull() && !compareView_->showsPicture(pane)
        && compareView_->failure(pane).isEmpty())
        compareView_->setStandIn(pane,
            uprightStandIn(thumb->picture, thumb->orientation, thumb->photoSize, compareView_->pictureArea(pane)),
            thumb->photoSize);
}

void TForm1::compareThumbnailArrived(const std::string& path, long long position)
{
    for (int pane = 0; pane < static_cast<int>(compared_.size()); ++pane)
        if (compared_[static_cast<std::size_t>(pane)] == position
            && comparedPaths_[static_cast<std::size_t>(pane)] == path)
            showCompareStandIn(pane);
}

void TForm1::showCompareCategories()
{
    if (!compareViewOpen())
        return;
    std::array<QString, 6> names;
    const auto edits = categoryEdits();
    for (std::size_t n = 0; n < names.size(); ++n)
        names[n] = edits[n]->text();
    for (int pane = 0; pane < compareView_->paneCount(); ++pane) {
        const long long photo = compared_[static_cast<std::size_t>(pane)];
        const CategoryFlags flags = session_->flags(photo);
        std::array<bool, 6> ticks {};
        for (int n = 1; n <= kCategoryCount; ++n)
            ticks[static_cast<std::size_t>(n - 1)] = flags.has(n);
        compareView_->setCategories(pane, names, ticks);
        const long long position = session_->positionOf(photo);
        compareView_->setPlace(pane,
            position < 0 ? QString()
                         : QStringLiteral("%1 / %2").arg(position + 1).arg(session_->shownCount()));
        compareView_->setBurst(pane, burstText(photo));
    }
}

void TForm1::stepComparePane(int direction)
{
    const int pane = compareView_->activePane();
    const long long photo = compared_[static_cast<std::size_t>(pane)];
    // Through the photos the grid shows (those of the filter, when one is on).
    const long long position = session_->positionOf(photo);
    const long long target
        = position >= 0 ? position + direction : session_->positionFrom(photo) - (direction < 0 ? 1 : 0);
    if (target < 0 || target >= static_cast<long long>(session_->shownCount()))
        return;
    const long long next = session_->photoAt(target);
    if (!session_->isPhoto(next) || next == photo)
        return;
    compared_[static_cast<std::size_t>(pane)] = next;
    comparedPaths_[static_cast<std::size_t>(pane)] = session_->photoList()[static_cast<std::size_t>(next)];
    showComparePane(pane);
    followActivePane();
    showCompareCategories();
    requestComparePictures();
}

void TForm1::requestComparePictures()
{
    if (!compareViewOpen() || compared_.empty())
        return;
    const auto& photos = session_->photoList();
    const bool fullSize = compareView_->actualSize();
    const int active = compareView_->activePane();
    std::vector<ThumbWant> wanted;
    const auto add = [&](long long photo, int tier, int pane, bool full) {
        if (session_->isPhoto(photo))
            wanted.push_back({ photos[static_cast<std::size_t>(photo)], photo, tier, {}, PictureKind::Preview,
                { compareView_->pictureArea(pane), full } });
    };
    // Every pane's thumbnail to stand in (the grid's, when it has one), then every pane's picture
    // (the decoding threads share them out), the active one's first of all.
    for (int pane = 0; pane < compareView_->paneCount(); ++pane) {
        const long long photo = compared_[static_cast<std::size_t>(pane)];
        wanted.push_back({ photos[static_cast<std::size_t>(photo)], photo, 0, {}, PictureKind::Thumbnail });
    }
    add(compared_[static_cast<std::size_t>(active)], 0, active, fullSize);
    for (int pane = 0; pane < compareView_->paneCount(); ++pane)
        if (pane != active)
            add(compared_[static_cast<std::size_t>(pane)], 0, pane, fullSize);
    // Then the active photo's neighbours, where its pane steps to: fitted, also at 100 %, so that a
    // step shows them at once. Not when the panes' full pictures leave no room for them: the cache
    // would drop them as soon as they came.
    std::size_t fullBytes = 0;
    for (int pane = 0; pane < compareView_->paneCount(); ++pane) {
        const QSize photo = compareView_->layout().photoSize(pane);
        fullBytes += static_cast<std::size_t>(photo.width()) * static_cast<std::size_t>(photo.height()) * 4;
    }
    const bool room = !fullSize
        || fullBytes + fullBytes / static_cast<std::size_t>(compareView_->paneCount())
            < thumbLoader_->cache().budget();
    const long long position = session_->positionOf(compared_[static_cast<std::size_t>(active)]);
    if (position >= 0 && room) {
        add(session_->photoAt(position + 1), 1, active, false);
        if (position > 0)
            add(session_->photoAt(position - 1), 2, active, false);
    }
    thumbLoader_->want(LoaderClient::View, session_->photoListId(), std::move(wanted));
}

void TForm1::comparePictureArrived(const std::string& path, long long position, const ThumbEntry& preview)
{
    for (int pane = 0; pane < static_cast<int>(compared_.size()); ++pane) {
        if (compared_[static_cast<std::size_t>(pane)] != position
            || comparedPaths_[static_cast<std::size_t>(pane)] != path)
            continue;
        if (preview.failed())
            compareView_->setFailure(pane, QString::fromStdString(preview.error));
        else
            compareView_->setPicture(pane, preview.picture, preview.stretched, preview.photoSize);
    }
}

void TForm1::openPhotoFromCompare()
{
    followActivePane();
    compareUnderPhotoView_ = true;
    openPhotoView();
    if (!photoViewOpen()) {
        compareUnderPhotoView_ = false;
        return;
    }
    compareView_->hide();
}

void TForm1::backToCompare()
{
    compareUnderPhotoView_ = false;
    // The compare view takes the focus before the large view goes (see openPhotoView).
    compareView_->show();
    compareView_->raise();
    compareView_->setFocus();
    photoView_->hide();
    viewIndex_ = -1;
    viewPath_.clear();
    // The panes show what they showed; the large view may have stepped the grid elsewhere.
    followActivePane();
    for (int pane = 0; pane < compareView_->paneCount(); ++pane)
        if (!compareView_->showsPicture(pane) || compareView_->showsStandIn(pane))
            showComparePane(pane);
    showCompareCategories();
    requestComparePictures();
    requestThumbnails();
}

} // namespace pelamira
