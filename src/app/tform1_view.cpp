#include "app/tform1.h"

#include "app/bevel_panel.h"
#include "photos/category_flags.h"
#include "photos/page.h"
#include "thumbs/preview_reader.h"
#include "platform/paths.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>

namespace pelamira {

bool TForm1::photoViewOpen() const
{
    return photoView_ && photoView_->isVisible();
}

bool TForm1::opensPhotoView(QEvent* event)
{
    if (!session_->isPhoto(currentPhotoIndex()))
        return false;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter && key->key() != Qt::Key_Space)
            return false;
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        // The first click of the two has made the cell current.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton
            || !DrawGrid1->cellRect(DrawGrid1->col(), DrawGrid1->row()).contains(mouse->position().toPoint()))
            return false;
    } else {
        return false;
    }
    runHandler([this] { openPhotoView(); });
    return true;
}

void TForm1::openPhotoView()
{
    const int index = currentPhotoIndex();
    if (photoViewOpen() || !session_->isPhoto(index))
        return;
    if (!photoView_) {
        photoView_ = new PhotoView(this);
        connect(photoView_, &PhotoView::stepRequested, this,
            [this](PhotoView::Step step) { runHandler([&] { stepPhotoView(step); }); });
        connect(photoView_, &PhotoView::closeRequested, this,
            [this] { runHandler([this] { closePhotoView(); }); });
        connect(photoView_, &PhotoView::categoryKeyPressed, this,
            [this](int digit) { runHandler([&] { fileByKey(digit); }); });
        connect(photoView_, &PhotoView::targetChanged, this, [this] {
            if (photoViewOpen())
                runHandler([this] { requestPreviews(); });
        });
    }
    photoView_->setGeometry(photoViewGeometry());
    // The view files one photo: a range swept on the grid shrinks to its current cell.
    DrawGrid1->setCurrentCell(DrawGrid1->col(), DrawGrid1->row());
    viewIndex_ = -1;
    viewPath_.clear();
    // The view takes the focus before the grid goes: a hidden focus widget hands the focus on to
    // the next one in the chain, and a name box given the focus that way selects its text and
    // scrolls to its end.
    photoView_->show();
    photoView_->raise();
    photoView_->setFocus();
    // The top bar goes with the grid: its page buttons and counts would move the photo seen.
    Panel1->hide();
    DrawGrid1->hide();
    refreshPhotoView();
    // While the view is open the grid asks for its own page only, after the view's pictures.
    requestThumbnails();
}

void TForm1::closePhotoView()
{
    if (!photoViewOpen())
        return;
    if (compareUnderPhotoView_) {
        backToCompare();
        return;
    }
    // The grid takes the focus before the view goes (see openPhotoView).
    Panel1->show();
    DrawGrid1->show();
    DrawGrid1->setFocus();
    photoView_->hide();
    viewIndex_ = -1;
    viewPath_.clear();
    thumbLoader_->want(LoaderClient::View, session_->photoListId(), {});
    requestThumbnails();
    // Broken photos of the page waited for the grid to be seen; painted now, the cells name those
    // already known, and all are told together.
    DrawGrid1->repaintNow();
    if (!pendingFailures_.empty())
        QTimer::singleShot(0, this, [this] { runHandler([this] { reportFailures(); }); });
}

void TForm1::stepPhotoView(PhotoView::Step step)
{
    // Steps go through the photos the grid shows (those of the filter, when one is on).
    const long long count = static_cast<long long>(session_->shownCount());
    const long long index = gridPage().photoIndex(DrawGrid1->col(), DrawGrid1->row());
    if (count == 0)
        return;
    long long target = index;
    switch (step) {
    case PhotoView::Step::Previous:
        target = index - 1;
        break;
    case PhotoView::Step::Next:
        target = index + 1;
        break;
    case PhotoView::Step::First:
        target = 0;
        break;
    case PhotoView::Step::Last:
        target = count - 1;
        break;
    }
    target = std::clamp<long long>(target, 0, count - 1);
    if (target != index)
        showPhotoInGrid(target);
    refreshPhotoView();
}

void TForm1::showPhotoInGrid(long long index)
{
    const Page page = gridPage();
    int col = 0;
    int row = 0;
    std::int32_t start = PageStart;
    if (!page.cellOf(index, col, row)) {
        // By whole pages from where the page stands, as the page buttons move it; a start before the
        // first photo (after the counts changed) becomes the first photo.
        const long long per = page.perPage();
        const long long offset = index - PageStart;
        const long long pages = offset >= 0 ? offset / per : -((-offset + per - 1) / per);
        start = static_cast<std::int32_t>(std::max<long long>(0, PageStart + pages * per));
        Page(start, page.colCount(), page.rowCount()).cellOf(index, col, row);
    }
    const long long photo = session_->photoAt(index);
    DrawGrid1->setCurrentCell(col, row);
    if (start == PageStart) {
        DrawGrid1Click();
        return;
    }
    showPage(start);
    // Under a filter the new page is made of the photos that match now: a photo ticked out of it
    // meanwhile moves the others' places, and the cell chosen above may hold another photo.
    const long long now = session_->positionOf(photo);
    if (session_->isPhoto(photo) && now >= 0 && currentPhotoIndex() != photo
        && gridPage().cellOf(now, col, row)) {
        DrawGrid1->setCurrentCell(col, row);
        DrawGrid1Click();
    }
}

void TForm1::refreshPhotoView()
{
    if (!photoViewOpen())
        return;
    const int index = currentPhotoIndex();
    if (!session_->isPhoto(index)) {
        closePhotoView();
        return;
    }
    const std::string& path = session_->photoList()[static_cast<std::size_t>(index)];
    if (index != viewIndex_ || path != viewPath_) {
        viewIndex_ = index;
        viewPath_ = path;
        photoView_->showPhoto(QString::fromStdString(afterLastSeparator(path)),
            QStringLiteral("%1 / %2").arg(session_->positionOf(index) + 1).arg(session_->shownCount()));
        // What the cache has is shown at once, even at a scale short of the view's.
        if (const ThumbEntry* entry = thumbLoader_->findPreview(path))
            previewArrived(path, index, *entry);
    }
    showViewCategories();
    showViewBurst();
    requestPreviews();
    // Without a picture for the view yet, the grid's thumbnail stands in for it, turned upright
    // (after the picture was asked for: turning it takes a while).
    if (!photoView_->photoRect().isEmpty() || !photoView_->failure().isEmpty())
        return;
    if (const ThumbEntry* thumb = thumbLoader_->find(path); thumb && !thumb->picture.isNull())
        photoView_->setStandIn(
            uprightStandIn(thumb->picture, thumb->orientation, thumb->photoSize, photoView_->pictureArea()),
            thumb->photoSize);
}

void TForm1::showViewCategories()
{
    showCompareCategories();
    if (!photoViewOpen() || viewIndex_ < 0)
        return;
    std::array<QString, 6> names;
    std::array<bool, 6> ticks {};
    const CategoryFlags flags = session_->flags(viewIndex_);
    const auto edits = categoryEdits();
    for (int n = 1; n <= kCategoryCount; ++n) {
        names[static_cast<std::size_t>(n - 1)] = edits[static_cast<std::size_t>(n - 1)]->text();
        ticks[static_cast<std::size_t>(n - 1)] = flags.has(n);
    }
    photoView_->setCategories(names, ticks);
}

void TForm1::requestPreviews()
{
    if (!photoViewOpen() || viewIndex_ < 0)
        return;
    const QSize area = photoView_->pictureArea();
    const auto& photos = session_->photoList();
    std::vector<ThumbWant> wanted;
    const auto add = [&](long long index, int tier, bool fullSize) {
        if (session_->isPhoto(index))
            wanted.push_back({ photos[static_cast<std::size_t>(index)], index, tier, {}, PictureKind::Preview,
                { area, fullSize } });
    };
    // The photo seen, then the next one (the way a folder is read), then the one before: the
    // neighbours of the photos the grid shows.
    const long long position = session_->positionOf(viewIndex_);
    add(viewIndex_, 0, photoView_->actualSize());
    add(session_->photoAt(position + 1), 1, false);
    if (position > 0)
        add(session_->photoAt(position - 1), 2, false);
    thumbLoader_->want(LoaderClient::View, session_->photoListId(), std::move(wanted));
}

void TForm1::previewArrived(const std::string& path, long long position, const ThumbEntry& preview)
{
    if (compareViewOpen()) {
        comparePictureArrived(path, position, preview);
        return;
    }
    if (!photoViewOpen() || position != viewIndex_ || path != viewPath_)
        return;
    if (preview.failed())
        photoView_->setFailure(QString::fromStdString(preview.error));
    else
        photoView_->setPicture(preview.picture, preview.stretched, preview.photoSize);
}

} // namespace pelamira
