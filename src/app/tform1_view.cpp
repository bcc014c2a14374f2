#include "app/tform1.h"

#include "app/bevel_panel.h"
#include "photos/page.h"
#include "platform/preferences.h"
#include "view/inspect_toggles.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

namespace pelamira {

void TForm1::buildPanes()
{
    photoView_ = new PhotoPanes(PhotoPanes::Role::One, this);
    compareView_ = new PhotoPanes(PhotoPanes::Role::Several, this);
    photoView_->hide();
    compareView_->hide();
    panes_ = std::make_unique<PanesController>(static_cast<PanesHost&>(*this), *photoView_, *compareView_, *session_, *thumbLoader_);
    for (PhotoPanes* panes : { photoView_, compareView_ }) {
        connect(panes, &PhotoPanes::keyPressed, this,
            [this](KeyAction action, int argument) { runHandler([&] { panes_->keyPressed(action, argument); }); });
        connect(panes, &PhotoPanes::doubleClicked, this, [this] { runHandler([this] { panes_->doubleClicked(); }); });
        connect(panes, &PhotoPanes::targetChanged, this, [this] { runHandler([this] { panes_->targetChanged(); }); });
    }
    connect(compareView_, &PhotoPanes::activePaneChanged, this,
        [this] { runHandler([this] { panes_->activePaneChanged(); }); });
    connect(thumbLoader_.get(), &ThumbLoader::previewReady, this,
        [this](const std::string& path, long long photo, const ThumbEntry& preview) {
            runHandler([&] { panes_->previewArrived(path, photo, preview); });
        });
    // What the views showed over their pictures when the program last ran.
    loadPreferences();
    panes_->setInspectToggles(inspectTogglesFrom(*preferences_));
}

void TForm1::inspectTogglesChanged(const InspectToggles& toggles)
{
    keepInspectToggles(*preferences_, toggles);
    savePreferences();
}

bool TForm1::opensPhotoView(QEvent* event)
{
    // Return and Space come as the grid's keys; the double click on the current cell comes here.
    if (event->type() != QEvent::MouseButtonDblClick || !session_->isPhoto(currentPhotoIndex()))
        return false;
    // The first click of the two has made the cell current.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton
        || !DrawGrid1->cellRect(DrawGrid1->col(), DrawGrid1->row()).contains(mouse->position().toPoint()))
        return false;
    runHandler([this] { openPhotoView(); });
    return true;
}

void TForm1::openPhotoView()
{
    panes_->openPhoto();
}

void TForm1::closePhotoView()
{
    panes_->closePhoto();
}

void TForm1::screenChanged(Screen screen)
{
    // What comes in front takes the focus before what it covers goes: a hidden focus widget hands
    // the focus on to the next one in the chain, and a name box given the focus that way selects its
    // text and scrolls to its end.
    QWidget* front = DrawGrid1;
    if (screen == Screen::Photo || screen == Screen::PhotoOverCompare)
        front = photoView_;
    else if (screen == Screen::Compare)
        front = compareView_;
    if (front != DrawGrid1) {
        front->setGeometry(photoViewGeometry());
        front->show();
        front->raise();
    } else {
        Panel1->show();
        DrawGrid1->show();
    }
    front->setFocus();
    for (QWidget* widget : { static_cast<QWidget*>(photoView_), static_cast<QWidget*>(compareView_) })
        if (widget != front)
            widget->hide();
    if (front != DrawGrid1) {
        // The top bar goes with the grid: its page buttons and counts would move the photos seen.
        Panel1->hide();
        DrawGrid1->hide();
        return;
    }
    // Broken photos of the page waited for the grid to be seen; painted now, the cells name those
    // already known, and all are told together.
    DrawGrid1->repaintNow();
    if (!pendingFailures_.empty())
        QTimer::singleShot(0, this, [this] { runHandler([this] { reportFailures(); }); });
}

void TForm1::collapseGridRange()
{
    DrawGrid1->setCurrentCell(DrawGrid1->col(), DrawGrid1->row());
}

std::array<QString, 6> TForm1::categoryNames() const
{
    std::array<QString, 6> names;
    const auto edits = categoryEdits();
    for (std::size_t n = 0; n < names.size(); ++n)
        names[n] = edits[n]->text();
    return names;
}

void TForm1::tickPhotos(int digit, std::vector<long long> photos)
{
    if (!refuseVanished(photos))
        return;
    ticksChanged(digit == 0 ? session_->clearPhotos(photos) : session_->toggleCategory(digit, photos));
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

} // namespace pelamira
