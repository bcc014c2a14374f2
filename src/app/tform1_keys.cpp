/*
 * Turns key presses and tooltip requests on the photo grid into work for the session and the
 * views. Keys arrive by three routes: the grid's key callback and its edge callback, both
 * installed by buildKeyboard, and keyPressEvent, which takes the window-wide actions. The first
 * and the last look the key up with keyIn for a place, so the same key can mean different things
 * on different screens. Filing keys collect the selected photos and pass the changed ticks to
 * ticksChanged; movement goes through walk, which stays on the page or shows another one.
 * DrawGrid1 must exist before buildKeyboard runs.
 */
#include "app/tform1.h"

#include "photos/category_flags.h"
#include "platform/paths.h"
#include "view/key_table.h"

#include <QCheckBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QToolTip>

namespace pelamira {

namespace {

const char* const kGridSigns = "照片右下角的色塊：它所屬的分類編號\n"
                               "照片底邊的色帶與「2/5」：同一組連拍（相隔不到 %1 秒、畫面相近的照片）與它在組裡的位置；"
                               "相鄰兩組顏色不同\n"
                               "右上角的星號：這組連拍裡最清晰的一張";

} // namespace

QString TForm1::gridKeys() const
{
    // Without a scanner the default settings supply the gap.
    const std::int64_t gapMs = burstScanner_ ? burstScanner_->settings().gapMs : BurstSettings {}.gapMs;
    // The gap is shown in seconds without trailing zeros: 1500 ms reads 1.5 and 2000 ms reads 2.
    // The arg call binds to kGridSigns alone, so the text from keyTips is not searched for place
    // markers.
    return QStringLiteral("鍵盤（先在照片格上點一下）：\n") + keyTips() + QLatin1Char('\n')
        + QString::fromUtf8(kGridSigns).arg(QString::number(static_cast<double>(gapMs) / 1000.0, 'g', 7));
}

void TForm1::buildKeyboard()
{
    // This text is fixed when the keyboard is built; cellToolTip composes it anew for each request
    // and so follows the scanner's current gap.
    DrawGrid1->setToolTip(gridKeys());
    DrawGrid1->setOnKeyDown([this](QKeyEvent& event) {
        // The answer comes out through the captured variable, so it stays false unless gridKeyDown
        // returns true.
        bool taken = false;
        runHandler([&] { taken = gridKeyDown(event); });
        return taken;
    });
    DrawGrid1->setOnEdgeKey([this](int key) { runHandler([&] { gridEdgeKey(key); }); });
    DrawGrid1->setOnDrawOverlay(
        [this](DrawGrid& grid, QPainter& canvas) { drawEmptyGridHint(grid, canvas); });
}

QString TForm1::cellToolTip(int col, int row) const
{
    const QString keys = gridKeys();
    const long long photo = cellPhoto(col, row);
    if (!session_->isPhoto(photo))
        return keys;
    // The caption may be cut off by the cell's edge: the tip names the whole file first, then the
    // other files of its shot (raw files, sidecars).
    const std::string& path = session_->photoList()[static_cast<std::size_t>(photo)];
    std::string names = afterLastSeparator(path);
    // The index is checked against the shots separately, because isPhoto vouches for the photo
    // list and not for this second list. The photo's own path is skipped, as it already stands
    // first.
    if (static_cast<std::size_t>(photo) < session_->shots().size())
        for (const std::string& file : session_->shots()[static_cast<std::size_t>(photo)].files())
            if (file != path)
                names += "\n" + afterLastSeparator(file);
    return QString::fromStdString(names) + QStringLiteral("\n\n") + keys;
}

bool TForm1::showCellToolTip(const QHelpEvent& event)
{
    // The position is compared with cellRect directly, so the event must carry coordinates of
    // DrawGrid1, not of the window.
    const QPoint at = event.pos();
    for (int row = 0; row < DrawGrid1->rowCount(); ++row)
        for (int col = 0; col < DrawGrid1->colCount(); ++col) {
            const QRect cell = DrawGrid1->cellRect(col, row);
            if (cell.contains(at)) {
                // Passing the cell's rectangle makes Qt hide the tip once the mouse leaves that
                // cell, so a neighbour's file names don't linger.
                QToolTip::showText(event.globalPos(), cellToolTip(col, row), DrawGrid1, cell);
                return true;
            }
        }
    return false;
}

void TForm1::keysToGrid()
{
    switch (screen()) {
    case Screen::Grid:
        DrawGrid1->setFocus();
        break;
    case Screen::Photo:
    case Screen::PhotoOverCompare:
        photoView_->setFocus();
        break;
    case Screen::Compare:
        compareView_->setFocus();
        break;
    }
}

bool TForm1::gridKeyDown(QKeyEvent& event)
{
    const auto hit = keyIn(KeyPlace::Grid, event);
    if (!hit)
        return false;
    // A held key would flip a category on and off with the key's repeat, or switch to and fro.
    const bool once = !event.isAutoRepeat();
    // Actions guarded by once still return true on a repeat, which swallows the repeat instead of
    // handing it on to the grid. Walking and sweepBurst have no guard and run again while the key
    // is held.
    switch (hit->action) {
    case KeyAction::Tick:
        if (once)
            fileByKey(hit->argument);
        return true;
    case KeyAction::FirstPhoto:
        walk(PageWalk::Key::FirstPhoto);
        return true;
    case KeyAction::LastPhoto:
        walk(PageWalk::Key::LastPhoto);
        return true;
    case KeyAction::OpenPhoto:
        if (!session_->isPhoto(currentPhotoIndex()))
            return false;
        openPhotoView();
        return true;
    case KeyAction::Compare:
        if (once)
            openCompareView();
        return true;
    case KeyAction::Relist:
        if (once)
            relistFolder();
        return true;
    case KeyAction::SweepBurst:
        sweepBurst();
        return true;
    case KeyAction::PictureForm:
        if (once)
            switchPictureForm();
        return true;
    case KeyAction::MoveAside:
        if (once)
            popUpMoveMenu();
        return true;
    default:
        // The grid's own moves, and the window's keys.
        return false;
    }
}

void TForm1::gridEdgeKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
        walk(PageWalk::Key::Left);
        break;
    case Qt::Key_Right:
        walk(PageWalk::Key::Right);
        break;
    case Qt::Key_Up:
        walk(PageWalk::Key::Up);
        break;
    case Qt::Key_Down:
        walk(PageWalk::Key::Down);
        break;
    case Qt::Key_PageUp:
        walk(PageWalk::Key::PageUp);
        break;
    case Qt::Key_PageDown:
        walk(PageWalk::Key::PageDown);
        break;
    default:
        break; // Home and End stay within their row.
    }
}

// Moves the current cell to the target PageWalk finds; without a target nothing changes.
void TForm1::walk(PageWalk::Key key)
{
    const auto target
        = PageWalk::step(gridPage(), session_->shownCount(), DrawGrid1->col(), DrawGrid1->row(), key);
    if (!target)
        return;
    DrawGrid1->setCurrentCell(target->col, target->row);
    // On the same page the click handler is called directly, so that the category boxes follow the
    // new cell.
    if (target->start == PageStart)
        DrawGrid1Click();
    else
        showPage(target->start);
}

// Returns the selected photos row by row with the current one last, or an empty list if there are
// none. The current photo is left out of the loop and added afterwards, so it appears once, and
// even when its cell is not part of the selection. With photos 3, 4 and 5 selected and 4 current,
// the result is 3, 5, 4.
std::vector<long long> TForm1::selectedPhotos() const
{
    const QRect cells = DrawGrid1->selection();
    const long long current = cellPhoto(DrawGrid1->col(), DrawGrid1->row());
    std::vector<long long> photos;
    for (int row = cells.top(); row <= cells.bottom(); ++row)
        for (int col = cells.left(); col <= cells.right(); ++col) {
            const long long index = cellPhoto(col, row);
            // Cells inside the selection's rectangle are still tested one by one, and those past
            // the last photo are dropped.
            if (DrawGrid1->isSelected(col, row) && index != current && session_->isPhoto(index))
                photos.push_back(index);
        }
    if (session_->isPhoto(current))
        photos.push_back(current);
    return photos;
}

void TForm1::fileByKey(int digit)
{
    std::vector<long long> photos = selectedPhotos();
    refuseVanished(photos);
    // Checked after refuseVanished, so that neither an empty selection nor one with nothing left
    // to file reaches the session.
    if (photos.empty())
        return;
    // Digit 0 clears the photos; another digit is passed on as the category number to toggle.
    ticksChanged(digit == 0 ? session_->clearPhotos(photos) : session_->toggleCategory(digit, photos));
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    // Keys that no control took (a name box keeps Ctrl+Z for its own text).
    KeyPlace place = KeyPlace::Grid;
    if (screen() == Screen::Photo || screen() == Screen::PhotoOverCompare)
        place = KeyPlace::LargeView;
    else if (screen() == Screen::Compare)
        place = KeyPlace::Compare;
    const auto hit = keyIn(place, *event);
    bool taken = hit.has_value();
    if (taken) {
        switch (hit->action) {
        case KeyAction::Undo:
            runHandler([this] { undoChange(); });
            break;
        case KeyAction::Redo:
            runHandler([this] { redoChange(); });
            break;
        case KeyAction::Filter:
            runHandler([&] { toggleFilter(hit->argument); });
            break;
        case KeyAction::OpenFolder:
            runHandler([this] { BitBtn1Click(); });
            break;
        case KeyAction::CloseWindow:
            // As the window's close button: the closing handler saves and the window goes.
            close();
            break;
        default:
            // The key is known for this place but is not a window-wide action, so it goes to the
            // base class like an unknown one.
            taken = false;
            break;
        }
    }
    if (taken)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

} // namespace pelamira
