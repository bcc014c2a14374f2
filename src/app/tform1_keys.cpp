#include "app/tform1.h"

#include "photos/category_flags.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QSignalBlocker>

namespace pelamira {

namespace {

const char* const kGridKeys = "鍵盤（先在照片格上點一下）：\n"
                              "1～6：切換目前照片的分類 1～6；拖曳選了多格時，整個範圍一起設定或清除\n"
                              "0：清除目前照片（或選取範圍）的全部分類\n"
                              "方向鍵：移動；到了邊緣就接到下一列、上一列或別頁\n"
                              "Page Up / Page Down：到最上 / 最下一列，再按就換頁\n"
                              "Home / End：這一列的第一格 / 最後一格\n"
                              "Ctrl+Home / Ctrl+End：第一張 / 最後一張照片\n"
                              "照片右下角的色塊：它所屬的分類編號";

} // namespace

void TForm1::buildKeyboard()
{
    DrawGrid1->setToolTip(QString::fromUtf8(kGridKeys));
    DrawGrid1->setOnKeyDown([this](QKeyEvent& event) {
        bool taken = false;
        runHandler([&] { taken = gridKeyDown(event); });
        return taken;
    });
    DrawGrid1->setOnEdgeKey([this](int key) { runHandler([&] { gridEdgeKey(key); }); });
    DrawGrid1->setOnDrawOverlay(
        [this](DrawGrid& grid, QPainter& canvas) { drawEmptyGridHint(grid, canvas); });
}

bool TForm1::gridKeyDown(QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const int key = event.key();
    if (modifiers == Qt::ControlModifier && (key == Qt::Key_Home || key == Qt::Key_End)) {
        walk(key == Qt::Key_Home ? PageWalk::Key::FirstPhoto : PageWalk::Key::LastPhoto);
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
    const auto target = PageWalk::step(gridPage(), PhotoList.size(), DrawGrid1->col(), DrawGrid1->row(), key);
    if (!target)
        return;
    DrawGrid1->setCurrentCell(target->col, target->row);
    if (target->start == PageStart)
        DrawGrid1Click();
    else
        showPage(target->start);
}

std::vector<int> TForm1::selectedPhotos() const
{
    const Page page = gridPage();
    const QRect cells = DrawGrid1->selection();
    const long long current = page.photoIndex(DrawGrid1->col(), DrawGrid1->row());
    std::vector<int> photos;
    for (int row = cells.top(); row <= cells.bottom(); ++row)
        for (int col = cells.left(); col <= cells.right(); ++col) {
            const long long index = page.photoIndex(col, row);
            if (index != current && page.showsPhoto(col, row, PhotoList.size()))
                photos.push_back(static_cast<int>(index));
        }
    if (page.showsPhoto(DrawGrid1->col(), DrawGrid1->row(), PhotoList.size()))
        photos.push_back(static_cast<int>(current));
    return photos;
}

void TForm1::tickThroughBox(int category, bool ticked, const std::vector<int>& photos)
{
    QCheckBox* box = categoryBoxes()[static_cast<std::size_t>(category - 1)];
    for (const int photo : photos) {
        if (CategoryFlags::of(SelectList, photo).has(category) == ticked)
            continue;
        // The box acts on this photo, and first shows its tick as if its cell had been selected.
        // (Nothing escapes the box's handler: it reports its own errors.)
        boxesPhoto_ = photo;
        {
            const QSignalBlocker quiet(box);
            box->setChecked(!ticked);
        }
        box->setChecked(ticked);
        boxesPhoto_.reset();
    }
}

void TForm1::fileByKey(int digit)
{
    const std::vector<int> photos = selectedPhotos();
    if (photos.empty())
        return;
    const auto boxes = categoryBoxes();
    std::array<bool, kCategoryCount> shown {};
    for (std::size_t n = 0; n < shown.size(); ++n)
        shown[n] = boxes[n]->isChecked();

    if (digit == 0) {
        for (int n = 1; n <= kCategoryCount; ++n)
            tickThroughBox(n, false, photos);
    } else {
        // Set on all when any lacks it, so that a second press undoes the first.
        bool allHave = true;
        for (const int photo : photos)
            allHave = allHave && CategoryFlags::of(SelectList, photo).has(digit);
        tickThroughBox(digit, !allHave, photos);
    }

    // The boxes end showing the current photo; over a cell without a photo they keep what they
    // showed before.
    const int current = currentPhotoIndex();
    const bool onPhoto = current >= 0 && current < static_cast<int>(PhotoList.size());
    const CategoryFlags flags = onPhoto ? CategoryFlags::of(SelectList, current) : CategoryFlags();
    for (int n = 1; n <= kCategoryCount; ++n) {
        QCheckBox* box = boxes[static_cast<std::size_t>(n - 1)];
        const QSignalBlocker quiet(box);
        box->setChecked(onPhoto ? flags.has(n) : shown[static_cast<std::size_t>(n - 1)]);
    }
}

} // namespace pelamira
