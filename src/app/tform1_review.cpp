#include "app/tform1.h"

#include "app/bevel_panel.h"
#include "app/category_marks.h"
#include "photos/page.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QFontMetrics>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace pelamira {

namespace {

const char* const kAllPhotos = "全部";
const char* const kUnticked = "未分類";

QIcon swatch(const QColor& fill)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(fill);
    return QIcon(pixmap);
}

} // namespace

void TForm1::buildFilterButton()
{
    FilterButton = new QToolButton(Panel1);
    FilterButton->setObjectName(QStringLiteral("FilterButton"));
    FilterButton->setPopupMode(QToolButton::InstantPopup);
    FilterButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Reached by Tab in its place in the bar; a click leaves the keys where they were.
    FilterButton->setFocusPolicy(Qt::TabFocus);
    FilterButton->setToolTip(QString::fromUtf8(
        "篩選：只看某些分類的照片（Ctrl+1～Ctrl+6），或還沒有分類的照片（Ctrl+0）；括號裡是符合的張數"));
    auto* menu = new QMenu(FilterButton);
    QAction* all = menu->addAction(QString::fromUtf8(kAllPhotos));
    all->setCheckable(true);
    all->setData(-1);
    QAction* unticked = menu->addAction(QString::fromUtf8(kUnticked));
    unticked->setCheckable(true);
    unticked->setData(0);
    menu->addSeparator();
    for (int n = 1; n <= kCategoryCount; ++n) {
        QAction* action = menu->addAction(swatch(CategoryMarks::colour(n)), QString());
        action->setCheckable(true);
        action->setData(n);
    }
    connect(menu, &QMenu::triggered, this, [this](QAction* action) {
        const int part = action->data().toInt();
        runHandler([&] {
            if (part < 0)
                setFilter(PhotoFilter {});
            else
                toggleFilter(part);
        });
        keysToGrid();
    });
    FilterButton->setMenu(menu);
    placeFilterButton();
}

void TForm1::placeFilterButton()
{
    showFilter();
}

void TForm1::showFilter()
{
    if (!FilterButton)
        return;
    const PhotoFilter& filter = session_->filter();
    QStringList parts;
    if (filter.unticked)
        parts << QString::fromUtf8(kUnticked);
    const auto edits = categoryEdits();
    for (int n = 1; n <= kCategoryCount; ++n)
        if (filter.has(n))
            parts << QString::number(n);
    QString what = parts.isEmpty() ? QString::fromUtf8(kAllPhotos) : parts.join(QLatin1Char('+'));
    if (filter.categories != 0 && parts.size() == 1 && !filter.unticked)
        what = edits[static_cast<std::size_t>(__builtin_ctz(filter.categories))]->text();
    const std::size_t count = session_->counts().known() ? session_->matchingCount() : 0;
    const QString number = QStringLiteral(" (%1)").arg(count);
    const QString text = what + number;
    FilterButton->setAccessibleName(text);
    // In the top bar's free space, between the folder button and the page label (when the page
    // controls stand in a second row, at its start), as wide as its text needs.
    const bool secondRow = Label1->y() > BitBtn1->geometry().bottom();
    const int left = secondRow ? 8 : BitBtn1->geometry().right() + 6;
    const int free = std::max(80, Label1->x() - 8 - left);
    FilterButton->setGeometry(
        left, secondRow ? Label1->y() - 4 : 12, std::clamp(filterButtonWidth(text), 80, free), 26);
    // In a narrow window the text is set in a smaller type, down to 7 points, and then the name
    // gives way in its middle: the count always stays whole. The menu's arrow takes its room.
    const int room = FilterButton->width() - 10
        - FilterButton->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, FilterButton);
    QFont type = font();
    const qreal full = type.pointSizeF() > 0 ? type.pointSizeF() : 9.0;
    for (qreal size = full; size >= 7.0; size -= 0.5) {
        type.setPointSizeF(size);
        if (QFontMetrics(type).horizontalAdvance(text) <= room)
            break;
    }
    const QFontMetrics metrics(type);
    FilterButton->setFont(type);
    FilterButton->setText(
        metrics.elidedText(what, Qt::ElideMiddle, std::max(0, room - metrics.horizontalAdvance(number))) + number);
    // The menu ticks the parts of the filter and names the categories as their boxes do.
    for (QAction* action : FilterButton->menu()->actions()) {
        if (action->isSeparator())
            continue;
        const int part = action->data().toInt();
        if (part >= 1)
            action->setText(QStringLiteral("%1  %2").arg(part).arg(edits[static_cast<std::size_t>(part - 1)]->text()));
        action->setChecked(part < 0 ? !filter.active() : filter.has(part));
    }
}

void TForm1::setFilter(const PhotoFilter& filter)
{
    const long long current = currentPhotoIndex();
    session_->setFilter(filter);
    showFilter();
    // The photo the user was on stays current when the filter shows it; otherwise the first photo
    // that follows it.
    const long long position = session_->isPhoto(current) ? session_->positionFrom(current) : 0;
    const long long last = std::max<long long>(0, static_cast<long long>(session_->shownCount()) - 1);
    showPosition(std::min(position, last), true);
}

void TForm1::showPosition(long long position, bool newPage)
{
    const Page page = gridPage();
    int col = 0;
    int row = 0;
    if (!newPage && page.cellOf(position, col, row)) {
        DrawGrid1->setCurrentCell(col, row);
        DrawGrid1->update();
    } else {
        // The whole page that holds it, as a filtered list is paged.
        const long long per = std::max(1, page.perPage());
        const auto start = static_cast<std::int32_t>(position / per * per);
        Page(start, page.colCount(), page.rowCount()).cellOf(position, col, row);
        DrawGrid1->setCurrentCell(col, row);
        PageStart = start;
        writePageLabel();
        ClearThumbnails();
        DrawGrid1->repaintNow();
    }
    // Looking at other photos changes none: the boxes only show the current one.
    showBoxes();
    if (panes_)
        panes_->followGrid();
}

void TForm1::toggleFilter(int category)
{
    if (!session_->counts().known())
        return;
    setFilter(session_->filter().toggled(category));
}

void TForm1::bringPhotoBack(long long photo)
{
    if (!session_->isPhoto(photo))
        return;
    const bool hidden = session_->positionOf(photo) < 0;
    if (hidden) {
        // Not among the photos shown: shown again when the filter lets it through now, else the
        // filter goes.
        const PhotoFilter filter = session_->filter();
        session_->setFilter(filter.matches(session_->ticks(photo)) ? filter : PhotoFilter {});
        showFilter();
    }
    showPosition(session_->positionOf(photo), hidden);
}

void TForm1::undoChange()
{
    replayChange(false);
}

void TForm1::redoChange()
{
    replayChange(true);
}

void TForm1::replayChange(bool forward)
{
    // Shots moved aside or back change the list as a whole: the views, which hold photos by their
    // places, close first.
    // Only such a step lists the folder again: the place (a copy of the whole list) is kept for it alone.
    std::optional<WaitCursor> working;
    std::optional<ListedPlace> place;
    if (session_->nextStepMoves(forward)) {
        if (compareViewOpen())
            closeCompareView();
        if (photoViewOpen())
            closePhotoView();
        working.emplace();
        place = listedPlace();
    }
    const SortingSession::Replayed replayed = forward ? session_->redo() : session_->undo();
    working.reset();
    if (!replayed.done)
        return;
    if (replayed.relisted) {
        if (place)
            showListedAgain(*place);
        if (!replayed.photos.empty())
            bringPhotoBack(replayed.photos.back());
    } else if (replayed.message.empty()) {
        showReplayed(replayed);
    }
    if (!replayed.message.empty())
        dialogs_.showMessage(replayed.message);
}

void TForm1::showReplayed(const SortingSession::Replayed& replayed)
{
    if (replayed.renamed != 0) {
        QLineEdit* edit = categoryEdits()[static_cast<std::size_t>(replayed.renamed - 1)];
        const QSignalBlocker quiet(edit);
        edit->setText(QString::fromStdString(session_->categoryName(replayed.renamed)));
        edit->setCursorPosition(0);
        showFilter();
        showViewCategories();
        return;
    }
    if (replayed.photos.empty())
        return;
    // The photo the change was made on is shown where it is, so the user sees what came back.
    bringPhotoBack(replayed.photos.back());
    ticksChanged(replayed.photos);
    DrawGrid1->update();
}

} // namespace pelamira
