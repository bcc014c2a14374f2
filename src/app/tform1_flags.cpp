#include "app/tform1.h"

#include "photos/category_flags.h"
#include "photos/page.h"

#include <QCheckBox>
#include <QSignalBlocker>

namespace pelamira {

long long TForm1::cellPhoto(int col, int row) const
{
    return session_->photoAt(gridPage().photoIndex(col, row));
}

int TForm1::currentPhotoIndex() const
{
    return static_cast<int>(cellPhoto(DrawGrid1->col(), DrawGrid1->row()));
}

Page TForm1::gridPage() const
{
    return Page(PageStart, DrawGrid1->colCount(), DrawGrid1->rowCount());
}

void TForm1::DrawGrid1Click()
{
    const int index = currentPhotoIndex();
    if (!session_->isPhoto(index))
        return;
    std::array<bool, kCategoryCount> shown {};
    const auto boxes = categoryBoxes();
    for (std::size_t n = 0; n < shown.size(); ++n)
        shown[n] = boxes[n]->isChecked();
    // A box that changes stores its state: the session does what each box's own handler would.
    session_->showInBoxes(index, shown);
    showBoxes();
}

void TForm1::showBoxes()
{
    const int index = currentPhotoIndex();
    // Over a cell without a photo the boxes keep what they showed.
    if (!session_->isPhoto(index))
        return;
    const CategoryFlags flags = session_->flags(index);
    const auto boxes = categoryBoxes();
    for (int n = 1; n <= kCategoryCount; ++n) {
        QCheckBox* box = boxes[static_cast<std::size_t>(n - 1)];
        const QSignalBlocker quiet(box);
        box->setChecked(flags.has(n));
    }
}

void TForm1::clearBoxes()
{
    for (QCheckBox* box : categoryBoxes()) {
        const QSignalBlocker quiet(box);
        box->setChecked(false);
    }
}

void TForm1::storeBox(int category)
{
    const int index = currentPhotoIndex();
    QCheckBox* box = categoryBoxes()[static_cast<std::size_t>(category - 1)];
    std::vector<long long> photos { index };
    // A tick under a cell without a photo would be inherited by whichever photo comes to stand at
    // that index later, and so would one of a photo deleted while shown: the box goes back and
    // nothing is stored.
    if (!session_->isPhoto(index) || !refuseVanished(photos)) {
        const QSignalBlocker quiet(box);
        box->setChecked(!box->isChecked());
        return;
    }
    ticksChanged(session_->setCategory(category, box->isChecked(), photos));
}

void TForm1::CheckBox1Click()
{
    storeBox(1);
}

void TForm1::CheckBox2Click()
{
    storeBox(2);
}

void TForm1::CheckBox3Click()
{
    storeBox(3);
}

void TForm1::CheckBox4Click()
{
    storeBox(4);
}

void TForm1::CheckBox5Click()
{
    storeBox(5);
}

void TForm1::CheckBox6Click()
{
    storeBox(6);
}

} // namespace pelamira
