#include "app/tform1.h"

#include "photos/category_flags.h"
#include "platform/paths.h"

#include <QCheckBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QToolTip>

namespace pelamira {

namespace {

const char* const kGridKeys = "鍵盤（先在照片格上點一下）：\n"
                              "1～6：切換目前照片的分類 1～6；拖曳選了多格時，整個範圍一起設定或清除\n"
                              "0：清除目前照片（或選取範圍）的全部分類\n"
                              "方向鍵：移動；到了邊緣就接到下一列、上一列或別頁\n"
                              "Page Up / Page Down：到最上 / 最下一列，再按就換頁\n"
                              "Home / End：這一列的第一格 / 最後一格\n"
                              "Ctrl+Home / Ctrl+End：第一張 / 最後一張照片\n"
                              "Ctrl+1～Ctrl+6：只看這個分類的照片（可以同時選幾個分類），再按一次取消\n"
                              "Ctrl+0：只看還沒有分類的照片，再按一次取消\n"
                              "Ctrl+Z：復原上一個勾選或分類名稱的變更；Ctrl+Shift+Z 或 Ctrl+Y：重做\n"
                              "C：並排比較拖曳選取的 2～4 張照片（沒有選取時：目前照片和下一張）；"
                              "C 或 Esc 回到照片格\n"
                              "比較時：Tab / Shift+Tab 或點一下：選擇作用中的照片；1～6、0：設定它的分類；"
                              "← / →：換成前一張 / 下一張；Z 或滑鼠中鍵：全部 100%，再按一次看整張；"
                              "拖曳：一起移動；Shift+拖曳：只移動一張；Enter：放大看這一張（Esc 回到比較）\n"
                              "Ctrl+O：開啟來源目錄\n"
                              "滑鼠滾輪：上頁 / 下頁\n"
                              "B：選取目前照片所屬的整組連拍（只到這一頁的邊緣），再按數字就一起勾選\n"
                              "A：照片拉滿整格，或依拍攝方向轉正、完整顯示原比例（切換，會記住）\n"
                              "照片右下角的色塊：它所屬的分類編號\n"
                              "照片底邊的色帶與「2/5」：同一組連拍（相隔不到 %1 秒、畫面相近的照片）與它在組裡的位置；"
                              "相鄰兩組顏色不同\n"
                              "右上角的星號：這組連拍裡最清晰的一張";

} // namespace

QString TForm1::gridKeys() const
{
    const std::int64_t gapMs = burstScanner_ ? burstScanner_->settings().gapMs : BurstSettings {}.gapMs;
    return QString::fromUtf8(kGridKeys).arg(QString::number(static_cast<double>(gapMs) / 1000.0, 'g', 7));
}

void TForm1::buildKeyboard()
{
    DrawGrid1->setToolTip(gridKeys());
    DrawGrid1->setOnKeyDown([this](QKeyEvent& event) {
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
    // The caption may be cut off by the cell's edge: the tip names the whole file first.
    const std::string& path = session_->photoList()[static_cast<std::size_t>(photo)];
    return QString::fromStdString(afterLastSeparator(path)) + QStringLiteral("\n\n") + keys;
}

bool TForm1::showCellToolTip(const QHelpEvent& event)
{
    const QPoint at = event.pos();
    for (int row = 0; row < DrawGrid1->rowCount(); ++row)
        for (int col = 0; col < DrawGrid1->colCount(); ++col) {
            const QRect cell = DrawGrid1->cellRect(col, row);
            if (cell.contains(at)) {
                QToolTip::showText(event.globalPos(), cellToolTip(col, row), DrawGrid1, cell);
                return true;
            }
        }
    return false;
}

void TForm1::keysToGrid()
{
    if (photoViewOpen())
        photoView_->setFocus();
    else
        DrawGrid1->setFocus();
}

bool TForm1::gridKeyDown(QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const int key = event.key();
    if (modifiers == Qt::ControlModifier && (key == Qt::Key_Home || key == Qt::Key_End)) {
        walk(key == Qt::Key_Home ? PageWalk::Key::FirstPhoto : PageWalk::Key::LastPhoto);
        return true;
    }
    if (modifiers == Qt::NoModifier && key == Qt::Key_C) {
        if (!event.isAutoRepeat())
            openCompareView();
        return true;
    }
    if (modifiers == Qt::NoModifier && key == Qt::Key_B) {
        sweepBurst();
        return true;
    }
    if (modifiers == Qt::NoModifier && key == Qt::Key_A) {
        if (!event.isAutoRepeat())
            switchPictureForm();
        return true;
    }
    if (modifiers != Qt::NoModifier || key < Qt::Key_0 || key > Qt::Key_6)
        return false;
    // A held digit would flip its category on and off with the key's repeat.
    if (event.isAutoRepeat())
        return true;
    fileByKey(key - Qt::Key_0);
    return true;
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

void TForm1::walk(PageWalk::Key key)
{
    const auto target
        = PageWalk::step(gridPage(), session_->shownCount(), DrawGrid1->col(), DrawGrid1->row(), key);
    if (!target)
        return;
    DrawGrid1->setCurrentCell(target->col, target->row);
    if (target->start == PageStart)
        DrawGrid1Click();
    else
        showPage(target->start);
}

std::vector<long long> TForm1::selectedPhotos() const
{
    const QRect cells = DrawGrid1->selection();
    const long long current = cellPhoto(DrawGrid1->col(), DrawGrid1->row());
    std::vector<long long> photos;
    for (int row = cells.top(); row <= cells.bottom(); ++row)
        for (int col = cells.left(); col <= cells.right(); ++col) {
            const long long index = cellPhoto(col, row);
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
    if (photos.empty())
        return;
    ticksChanged(digit == 0 ? session_->clearPhotos(photos) : session_->toggleCategory(digit, photos));
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    // Keys that no control took (a name box keeps Ctrl+Z for its own text).
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    bool taken = true;
    if (modifiers == Qt::ControlModifier && key == Qt::Key_Z)
        runHandler([this] { undoChange(); });
    else if ((modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_Z)
        || (modifiers == Qt::ControlModifier && key == Qt::Key_Y))
        runHandler([this] { redoChange(); });
    else if (modifiers == Qt::ControlModifier && key >= Qt::Key_0 && key <= Qt::Key_6)
        runHandler([&] { toggleFilter(key - Qt::Key_0); });
    else if (modifiers == Qt::ControlModifier && key == Qt::Key_O)
        runHandler([this] { BitBtn1Click(); });
    else
        taken = false;
    if (taken)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

} // namespace pelamira
