/*
 * Moves the window between the grid, one large photo and several compared photos, and fills the
 * panes for it. Opening or stepping sets the screen and the photo numbers and paths first, then
 * shows what the loader's cache holds, then asks the loader for pictures and the inspector for
 * measures. Results come back through previewArrived, thumbnailArrived and inspectionArrived,
 * which touch only panes still showing that photo or picture. The grid's current cell is the
 * shared position: the large view reads its photo from it, and the compare view moves it to the
 * active pane's photo.
 */
#include "view/panes_controller.h"

#include "photos/category_flags.h"
#include "platform/paths.h"
#include "session/sorting_session.h"
#include "thumbs/photo_failure_text.h"
#include "thumbs/preview_reader.h"
#include "thumbs/thumb_loader.h"
#include "view/inspector.h"
#include "view/panes_view.h"

#include <algorithm>

namespace pelamira {

PanesController::PanesController(
    PanesHost& host, PanesView& one, PanesView& several, SortingSession& session, ThumbLoader& loader)
    : host_(host)
    , one_(one)
    , several_(several)
    , session_(session)
    , loader_(loader)
    , inspector_(std::make_unique<Inspector>(loader))
{
    // The inspector is both sender and context object, so the connection ends when the inspector
    // is destroyed. The controller owns the inspector, which is what lets the lambda hold a plain
    // this.
    QObject::connect(inspector_.get(), &Inspector::inspected, inspector_.get(),
        [this](qint64 pictureKey) { inspectionArrived(pictureKey); });
}

// Defined here because the header only forward declares Inspector, and the unique_ptr needs the
// full type to delete it.
PanesController::~PanesController() = default;

void PanesController::setScreen(Screen screen)
{
    // Stored before the host is told, so that a host calling back from screenChanged already reads
    // the new screen.
    screen_ = screen;
    host_.screenChanged(screen);
}

QString PanesController::placeText(long long photo) const
{
    // A negative position means that the photo is not among those shown, and the text stays empty.
    // Positions count from 0 and the text from 1: position 4 of 30 shown reads "5 / 30".
    const long long position = session_.positionOf(photo);
    return position < 0 ? QString() : QStringLiteral("%1 / %2").arg(position + 1).arg(session_.shownCount());
}

std::vector<long long> PanesController::shownPhotos() const
{
    std::vector<long long> shown;
    if (photoShown() && session_.isPhoto(viewPhoto_))
        shown.push_back(viewPhoto_);
    // With the large view over the compare view only the large photo is listed, not the panes
    // beneath it.
    if (screen_ == Screen::Compare)
        for (const long long photo : compared_)
            if (session_.isPhoto(photo))
                shown.push_back(photo);
    return shown;
}

// --- The large view -----------------------------------------------------------------------------

void PanesController::openPhoto()
{
    if (photoShown() || !session_.isPhoto(host_.gridPhoto()))
        return;
    // The view files one photo: a range swept on the grid shrinks to its current cell.
    host_.collapseGridRange();
    // With no photo and no path remembered, showLargePhoto takes the photo as new and fills the
    // pane. Until then the -1 also makes showCategories, showBursts and requestPictures pass over
    // the large view, should they be called during the screen change.
    viewPhoto_ = -1;
    viewPath_.clear();
    setScreen(screen_ == Screen::Compare ? Screen::PhotoOverCompare : Screen::Photo);
    showLargePhoto();
    // While the view is open the grid asks for its own page only, after the view's pictures.
    host_.gridPicturesChanged();
}

void PanesController::closePhoto()
{
    // From over the compare view this goes back one level only, and the compared photos are kept.
    if (screen_ == Screen::PhotoOverCompare) {
        backToCompare();
        return;
    }
    if (screen_ != Screen::Photo)
        return;
    viewPhoto_ = -1;
    viewPath_.clear();
    setScreen(Screen::Grid);
    // The view now wants nothing, so its list at the loader is replaced by an empty one.
    loader_.want(LoaderClient::View, session_.photoListId(), {});
    inspectShown();
    host_.gridPicturesChanged();
}

void PanesController::step(PaneStep step)
{
    // Steps go through the photos the grid shows (those of the filter, when one is on).
    const long long count = static_cast<long long>(session_.shownCount());
    // With nothing shown the clamp below would get the bounds 0 and -1, which std::clamp does not
    // allow.
    if (count == 0)
        return;
    // The step starts from the grid's cell, not from viewPhoto_. If that photo is not shown the
    // position is -1: Next gives 0, and Previous gives -2, which the clamp also turns into 0.
    const long long position = session_.positionOf(host_.gridPhoto());
    long long target = position;
    switch (step) {
    case PaneStep::Previous:
        target = position - 1;
        break;
    case PaneStep::Next:
        target = position + 1;
        break;
    case PaneStep::First:
        target = 0;
        break;
    case PaneStep::Last:
        target = count - 1;
        break;
    }
    // At the ends a step stays put: on the last of 30 photos Next gives 30, clamped to 29, which
    // equals the position, so the grid is not moved.
    target = std::clamp<long long>(target, 0, count - 1);
    if (target != position)
        host_.showPositionInGrid(target);
    showLargePhoto();
}

void PanesController::followGrid()
{
    if (photoShown())
        showLargePhoto();
}

void PanesController::showLargePhoto()
{
    const long long photo = host_.gridPhoto();
    // The grid's cell may have become empty, for instance under a filter. The view then closes, to
    // the grid or to the compare view, whichever it was opened from.
    if (!session_.isPhoto(photo)) {
        closePhoto();
        return;
    }
    const std::string& path = session_.photoList()[static_cast<std::size_t>(photo)];
    // A photo number is an index into the list, so the same number can mean another file once the
    // list changes; hence the path is compared too. When both match, the pane keeps its picture
    // and only the texts, requests and measures below are renewed.
    if (photo != viewPhoto_ || path != viewPath_) {
        viewPhoto_ = photo;
        viewPath_ = path;
        one_.showPhoto(0, QString::fromStdString(afterLastSeparator(path)), placeText(photo));
        // What the cache has is shown at once, even at a scale short of the view's.
        if (const ThumbEntry* entry = loader_.findPreview(path))
            previewArrived(path, photo, *entry);
    }
    showCategories();
    showBursts();
    requestPictures();
    // Without a picture for the view yet, the grid's thumbnail stands in for it, turned upright
    // (after the picture was asked for: turning it takes a while).
    showLargeStandIn();
    inspectShown();
}

void PanesController::showLargeStandIn()
{
    if (one_.showsPicture(0) || !one_.failure(0).isEmpty())
        return;
    if (const ThumbEntry* thumb = loader_.find(viewPath_); thumb && !thumb->picture.isNull())
        one_.setStandIn(0, uprightStandIn(thumb->picture, thumb->orientation, thumb->photoSize, one_.pictureArea(0)),
            thumb->photoSize);
}

void PanesController::requestLargePictures()
{
    const QSize area = one_.pictureArea(0);
    const auto& photos = session_.photoList();
    std::vector<ThumbWant> wanted;
    const auto add = [&](long long photo, int tier, bool fullSize) {
        if (session_.isPhoto(photo))
            wanted.push_back({ photos[static_cast<std::size_t>(photo)], photo, tier, {}, PictureKind::Preview,
                { area, fullSize } });
    };
    // The photo seen, then the next one (the way a folder is read), then the one before: the
    // neighbours of the photos the grid shows.
    const long long position = session_.positionOf(viewPhoto_);
    // Only the photo seen is asked for in full size at 100 %. Its neighbours are asked for fitted
    // to the same area.
    add(viewPhoto_, 0, one_.actualSize());
    // For a photo that is not shown the position is -1, so this asks for position 0, the one that
    // Next leads to from there. At position 0 there is no photo before, and the check below leaves
    // it out.
    add(session_.photoAt(position + 1), 1, false);
    if (position > 0)
        add(session_.photoAt(position - 1), 2, false);
    loader_.want(LoaderClient::View, session_.photoListId(), std::move(wanted));
}

// --- The compare view ---------------------------------------------------------------------------

void PanesController::openCompare(const std::vector<long long>& photos, long long current)
{
    if (screen_ != Screen::Grid || photos.size() < 2)
        return;
    // Taken before followActivePane moves the grid's current cell, so that closeCompare can put
    // back the range as it was swept.
    rangeBeforeCompare_ = host_.gridRange();
    compared_ = photos;
    // The paths run parallel to compared_, one for each pane, and change together with it. Each
    // number indexes the photo list unchecked, so it must belong to the current list.
    comparedPaths_.clear();
    for (const long long photo : photos)
        comparedPaths_.push_back(session_.photoList()[static_cast<std::size_t>(photo)]);
    several_.setPaneCount(static_cast<int>(photos.size()));
    // The screen must be set before the panes are filled: showComparePane passes cached pictures
    // through previewArrived, which fills these panes only while the screen is Compare.
    setScreen(Screen::Compare);
    const auto active = std::find(photos.begin(), photos.end(), current);
    several_.setActivePane(active == photos.end() ? 0 : static_cast<int>(active - photos.begin()));
    for (int pane = 0; pane < several_.paneCount(); ++pane)
        showComparePane(pane);
    followActivePane();
    showCategories();
    requestPictures();
    inspectShown();
    host_.gridPicturesChanged();
}

void PanesController::closeCompare()
{
    if (screen_ != Screen::Compare)
        return;
    // Must run while compared_ is still filled, since it reads the active photo there, and before
    // the range is put back, since the host accepts the range only when the current cell allows
    // it.
    followActivePane();
    setScreen(Screen::Grid);
    host_.putBackGridRange(rangeBeforeCompare_);
    compared_.clear();
    comparedPaths_.clear();
    loader_.want(LoaderClient::View, session_.photoListId(), {});
    inspectShown();
    host_.gridPicturesChanged();
}

void PanesController::followActivePane()
{
    // Guards the index below: there is no active photo while nothing is compared.
    if (compared_.empty())
        return;
    const long long photo = compared_[static_cast<std::size_t>(several_.activePane())];
    if (!session_.isPhoto(photo))
        return;
    // A photo that the filter no longer shows (ticked out of it while compared) leaves the grid
    // where it is: the filter stays as the user set it.
    if (const long long position = session_.positionOf(photo); position >= 0)
        host_.showPositionInGrid(position);
}

void PanesController::activePaneChanged()
{
    if (screen_ != Screen::Compare)
        return;
    followActivePane();
    requestPictures();
    inspectShown();
}

void PanesController::showComparePane(int pane)
{
    const long long photo = compared_[static_cast<std::size_t>(pane)];
    const std::string& path = comparedPaths_[static_cast<std::size_t>(pane)];
    // The place text is left empty here. showCategories writes it together with the ticks and the
    // burst, so callers run it after filling panes.
    several_.showPhoto(pane, QString::fromStdString(afterLastSeparator(path)), {});
    // What the cache has is shown at once, even at a scale short of the pane's.
    if (const ThumbEntry* preview = loader_.findPreview(path)) {
        // A cached failure takes this way too, and its text is shown instead of a picture.
        previewArrived(path, photo, *preview);
        return;
    }
    showCompareStandIn(pane);
}

void PanesController::showCompareStandIn(int pane)
{
    const ThumbEntry* thumb = loader_.find(comparedPaths_[static_cast<std::size_t>(pane)]);
    if (thumb && !thumb->picture.isNull() && !several_.showsPicture(pane) && several_.failure(pane).isEmpty())
        several_.setStandIn(pane,
            uprightStandIn(thumb->picture, thumb->orientation, thumb->photoSize, several_.pictureArea(pane)),
            thumb->photoSize);
}

void PanesController::stepPane(int direction)
{
    const int pane = several_.activePane();
    const long long photo = compared_[static_cast<std::size_t>(pane)];
    // Through the photos the grid shows (those of the filter, when one is on).
    const long long position = session_.positionOf(photo);
    // A photo that the filter hides has no position of its own, so the step starts from the one
    // positionFrom gives. If that is 7, a step forward goes to 7 itself and a step back to 6.
    const long long target
        = position >= 0 ? position + direction : session_.positionFrom(photo) - (direction < 0 ? 1 : 0);
    // Unlike step, this does not clamp: beyond either end the pane keeps its photo and nothing is
    // asked for again.
    if (target < 0 || target >= static_cast<long long>(session_.shownCount()))
        return;
    const long long next = session_.photoAt(target);
    if (!session_.isPhoto(next) || next == photo)
        return;
    // Number and path are replaced together, because arriving pictures are matched on both.
    compared_[static_cast<std::size_t>(pane)] = next;
    comparedPaths_[static_cast<std::size_t>(pane)] = session_.photoList()[static_cast<std::size_t>(next)];
    showComparePane(pane);
    followActivePane();
    showCategories();
    requestPictures();
    inspectShown();
}

void PanesController::requestComparePictures()
{
    const auto& photos = session_.photoList();
    const bool fullSize = several_.actualSize();
    const int active = several_.activePane();
    const int panes = several_.paneCount();
    std::vector<ThumbWant> wanted;
    const auto add = [&](long long photo, int tier, int pane, bool full) {
        if (session_.isPhoto(photo))
            wanted.push_back({ photos[static_cast<std::size_t>(photo)], photo, tier, {}, PictureKind::Preview,
                { several_.pictureArea(pane), full } });
    };
    // Every pane's thumbnail to stand in (the grid's, when it has one), then every pane's picture
    // (the decoding threads share them out), the active one's first of all.
    for (int pane = 0; pane < panes; ++pane) {
        const long long photo = compared_[static_cast<std::size_t>(pane)];
        wanted.push_back({ photos[static_cast<std::size_t>(photo)], photo, 0, {}, PictureKind::Thumbnail });
    }
    add(compared_[static_cast<std::size_t>(active)], 0, active, fullSize);
    for (int pane = 0; pane < panes; ++pane)
        if (pane != active)
            add(compared_[static_cast<std::size_t>(pane)], 0, pane, fullSize);
    // Then the active photo's neighbours, where its pane steps to: fitted, also at 100 %, so that a
    // step shows them at once. Not when the panes' full pictures leave no room for them: the cache
    // would drop them as soon as they came.
    std::size_t fullBytes = 0;
    for (int pane = 0; pane < panes; ++pane) {
        const QSize photo = several_.photoSize(pane);
        // Four bytes for each pixel, widened before multiplying so that large photos do not
        // overflow an int.
        fullBytes += static_cast<std::size_t>(photo.width()) * static_cast<std::size_t>(photo.height()) * 4;
    }
    // At 100 % there must be room for the panes' full pictures and one more of average size. Two
    // panes of 6000 x 4000 take 192,000,000 bytes, the average adds 96,000,000, so the budget must
    // exceed 288,000,000. Fitted panes skip this test.
    const bool room
        = !fullSize || fullBytes + fullBytes / static_cast<std::size_t>(panes) < loader_.cache().budget();
    const long long position = session_.positionOf(compared_[static_cast<std::size_t>(active)]);
    if (position >= 0 && room) {
        add(session_.photoAt(position + 1), 1, active, false);
        if (position > 0)
            add(session_.photoAt(position - 1), 2, active, false);
    }
    loader_.want(LoaderClient::View, session_.photoListId(), std::move(wanted));
}

void PanesController::openFromCompare()
{
    // openPhoto takes its photo from the grid's current cell, so the cell has to be moved first.
    followActivePane();
    openPhoto();
}

void PanesController::backToCompare()
{
    viewPhoto_ = -1;
    viewPath_.clear();
    setScreen(Screen::Compare);
    // The panes show what they showed; the large view may have stepped the grid elsewhere.
    followActivePane();
    for (int pane = 0; pane < several_.paneCount(); ++pane)
        if (!several_.showsPicture(pane) || several_.showsStandIn(pane))
            showComparePane(pane);
    showCategories();
    requestPictures();
    inspectShown();
    host_.gridPicturesChanged();
}

// --- Both ---------------------------------------------------------------------------------------

void PanesController::toGrid()
{
    // From over the compare view this first call leads to Compare, the second then does nothing,
    // and closeCompare reaches the grid. From the plain large view the second call reaches the
    // grid and closeCompare does nothing.
    if (screen_ == Screen::PhotoOverCompare)
        closePhoto();
    closePhoto();
    closeCompare();
}

void PanesController::keyPressed(KeyAction action, int argument)
{
    switch (action) {
    case KeyAction::Tick:
        if (photoShown() && session_.isPhoto(viewPhoto_)) {
            host_.tickPhotos(argument, { viewPhoto_ });
        } else if (screen_ == Screen::Compare) {
            // As the grid's digits file its current cell: the active photo alone.
            followActivePane();
            host_.tickPhotos(argument, { compared_[static_cast<std::size_t>(several_.activePane())] });
        }
        return;
    case KeyAction::Step:
        if (photoShown())
            step(static_cast<PaneStep>(argument));
        else if (screen_ == Screen::Compare)
            stepPane(static_cast<PaneStep>(argument) == PaneStep::Previous ? -1 : +1);
        return;
    case KeyAction::Close:
        if (photoShown())
            closePhoto();
        else
            closeCompare();
        return;
    case KeyAction::OpenFromCompare:
        if (screen_ == Screen::Compare)
            openFromCompare();
        return;
    case KeyAction::Inspect: {
        // The argument is cast to an InspectToggle below, so numbers outside the range up to
        // Peaking are turned away first.
        if (screen_ == Screen::Grid || argument < 0 || argument > static_cast<int>(InspectToggle::Peaking))
            return;
        InspectToggles next = toggles_;
        next.flip(static_cast<InspectToggle>(argument));
        setInspectToggles(next);
        // The host is told here and not in setInspectToggles, so toggles that the window itself
        // sets are not reported back to it.
        host_.inspectTogglesChanged(toggles_);
        return;
    }
    default:
        return;
    }
}

void PanesController::doubleClicked()
{
    if (photoShown())
        closePhoto();
    else if (screen_ == Screen::Compare)
        openFromCompare();
}

void PanesController::targetChanged()
{
    if (screen_ == Screen::Grid)
        return;
    requestPictures();
    // Fitted and at 100 % the panes draw other pictures.
    inspectShown();
}

void PanesController::showCategories()
{
    if (screen_ == Screen::Grid)
        return;
    const std::array<QString, 6> names = host_.categoryNames();
    const auto ticksOf = [this](long long photo) {
        std::array<bool, 6> ticks {};
        const CategoryFlags flags = session_.flags(photo);
        // Categories count from 1 and the array from 0, so category 3 lands at index 2. The arrays
        // hold six, which kCategoryCount must not exceed.
        for (int n = 1; n <= kCategoryCount; ++n)
            ticks[static_cast<std::size_t>(n - 1)] = flags.has(n);
        return ticks;
    };
    if (photoShown() && viewPhoto_ >= 0)
        one_.setCategories(0, names, ticksOf(viewPhoto_));
    // The compare view under the large view follows too: it shows again as it is.
    if (screen_ == Screen::Compare || screen_ == Screen::PhotoOverCompare)
        for (int pane = 0; pane < several_.paneCount() && pane < static_cast<int>(compared_.size()); ++pane) {
            const long long photo = compared_[static_cast<std::size_t>(pane)];
            several_.setCategories(pane, names, ticksOf(photo));
            several_.setPlace(pane, placeText(photo));
            several_.setBurst(pane, host_.burstText(photo));
        }
}

void PanesController::showBursts()
{
    // showCategories gives the bursts of the compared panes but not that of the large view, which
    // is why showLargePhoto calls both.
    if (photoShown() && viewPhoto_ >= 0)
        one_.setBurst(0, host_.burstText(viewPhoto_));
    if (screen_ == Screen::Compare || screen_ == Screen::PhotoOverCompare)
        for (int pane = 0; pane < several_.paneCount() && pane < static_cast<int>(compared_.size()); ++pane)
            several_.setBurst(pane, host_.burstText(compared_[static_cast<std::size_t>(pane)]));
}

void PanesController::previewArrived(const std::string& path, long long photo, const ThumbEntry& preview)
{
    const auto show = [&](PanesView& view, int pane) {
        if (preview.failed()) {
            view.setFailure(pane, QString::fromStdString(photoFailureText(path, preview.error)));
            return;
        }
        view.setPicture(pane, preview.picture, preview.stretched, preview.photoSize);
        view.setShooting(pane, QString::fromStdString(shootingLine(preview.shooting)));
    };
    // Every pane is looked at, since after steps two of them can hold the same photo. With the
    // large view in front only that view is filled, and backToCompare catches up from the cache.
    if (screen_ == Screen::Compare) {
        for (int pane = 0; pane < static_cast<int>(compared_.size()); ++pane)
            if (compared_[static_cast<std::size_t>(pane)] == photo && comparedPaths_[static_cast<std::size_t>(pane)] == path)
                show(several_, pane);
    } else if (photoShown() && photo == viewPhoto_ && path == viewPath_) {
        show(one_, 0);
    }
    // A neighbour's picture arrives too: it is measured ahead of the step to it.
    inspectShown();
}

void PanesController::thumbnailArrived(const std::string& path, long long photo)
{
    if (screen_ != Screen::Compare)
        return;
    for (int pane = 0; pane < static_cast<int>(compared_.size()); ++pane)
        if (compared_[static_cast<std::size_t>(pane)] == photo && comparedPaths_[static_cast<std::size_t>(pane)] == path)
            showCompareStandIn(pane);
}

void PanesController::setInspectToggles(const InspectToggles& toggles)
{
    toggles_ = toggles;
    one_.setInspectToggles(toggles_);
    several_.setInspectToggles(toggles_);
    inspectShown();
}

QImage PanesController::aheadPicture(long long photo, QSize area) const
{
    if (!session_.isPhoto(photo))
        return {};
    // The cache alone is asked here. A neighbour not yet loaded gives a null picture and gets its
    // turn when previewArrived runs inspectShown again.
    const ThumbEntry* entry = loader_.findPreview(session_.photoList()[static_cast<std::size_t>(photo)]);
    if (!entry || entry->failed() || entry->picture.isNull())
        return {};
    // As the pane will draw it, fitted.
    return entry->stretched.size() == previewFit(entry->photoSize, area) ? entry->stretched : entry->picture;
}

void PanesController::inspectShown()
{
    const InspectParts parts = toggles_.parts();
    if (parts == 0 || screen_ == Screen::Grid) {
        // An empty list, so that nothing more is asked for the grid or with the toggles off.
        inspector_->want({});
        return;
    }
    std::vector<Inspector::Want> wanted;
    const auto offer = [&](PanesView& view, int pane) {
        const QImage picture = view.shownPicture(pane);
        if (picture.isNull())
            return;
        // A measure already known goes straight to the pane. Otherwise the picture is queued in
        // tier 0, ahead of the neighbours in tiers 1 and 2.
        if (auto known = inspector_->find(picture, parts))
            view.setInspection(pane, std::move(known));
        else
            wanted.push_back({ picture, parts, 0 });
    };
    const auto ahead = [&](long long position, QSize area) {
        // The next photo (the way a folder is read) before the one before.
        for (const auto& [step, tier] : { std::pair { +1, 1 }, std::pair { -1, 2 } })
            if (position + step >= 0)
                if (QImage picture = aheadPicture(session_.photoAt(position + step), area); !picture.isNull())
                    wanted.push_back({ std::move(picture), parts, tier });
    };
    if (photoShown()) {
        offer(one_, 0);
        if (const long long position = session_.positionOf(viewPhoto_); position >= 0)
            ahead(position, one_.pictureArea(0));
    } else if (screen_ == Screen::Compare) {
        for (int pane = 0; pane < several_.paneCount(); ++pane)
            offer(several_, pane);
        const int active = several_.activePane();
        // At 100 % a step shows its photo at 100 % too, decoded whole once it is there.
        if (!several_.actualSize() && active < static_cast<int>(compared_.size()))
            if (const long long position = session_.positionOf(compared_[static_cast<std::size_t>(active)]); position >= 0)
                ahead(position, several_.pictureArea(active));
    }
    // Handed over as one list, built afresh on each call, so wants from an earlier photo or toggle
    // are not carried along.
    inspector_->want(std::move(wanted));
}

void PanesController::inspectionArrived(qint64 pictureKey)
{
    const InspectParts parts = toggles_.parts();
    const auto show = [&](PanesView& view, int pane) {
        const QImage picture = view.shownPicture(pane);
        // Copies of a QImage share its cache key until one is changed, so the key tells whether
        // the pane still shows the picture that was measured. After a step the keys differ and the
        // result is not drawn.
        if (!picture.isNull() && picture.cacheKey() == pictureKey)
            if (auto known = inspector_->find(picture, parts))
                view.setInspection(pane, std::move(known));
    };
    if (photoShown())
        show(one_, 0);
    else if (screen_ == Screen::Compare)
        for (int pane = 0; pane < several_.paneCount(); ++pane)
            show(several_, pane);
}

void PanesController::requestPictures()
{
    // Before the large view has its photo neither branch applies, and nothing is asked for.
    if (photoShown() && viewPhoto_ >= 0)
        requestLargePictures();
    else if (screen_ == Screen::Compare && !compared_.empty())
        requestComparePictures();
}

} // namespace pelamira
