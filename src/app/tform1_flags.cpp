#include "app/tform1.h"

#include "photos/category_flags.h"
#include "photos/page.h"

#include <QCheckBox>
#include <QSignalBlocker>

namespace pelamira {

int TForm1::currentPhotoIndex() const
{
    if (boxesPhoto_)
        return *boxesPhoto_;
    return static_cast<int>(gridPage().photoIndex(DrawGrid1->col(), DrawGrid1->row()));
}

Page TForm1::gridPage() const
{
    return Page(PageStart, DrawGrid1->colCount(), DrawGrid1->rowCount());
}

void TForm1::DrawGrid1Click()
{
    const int index = currentPhotoIndex();
    if (index < 0 || index > static_cast<int>(PhotoList.size()) - 1)
        return;
    const CategoryFlags flags = CategoryFlags::of(SelectList, index);
    const auto boxes = categoryBoxes();
    // Each box that changes state stores itself at once, before the next box is set.
    for (int n = 1; n <= kCategoryCount; ++n)
        boxes[static_cast<std::size_t>(n - 1)]->setChecked(flags.has(n));
}

void TForm1::storeBox(int category)
{
    const int index = currentPhotoIndex();
    QCheckBox* box = categoryBoxes()[static_cast<std::size_t>(category - 1)];
    if (index < 0 || index > static_cast<int>(PhotoList.size()) - 1) {
        // A tick under a cell without a photo would be inherited by whichever photo comes to
        // stand at that index later: the box goes back and nothing is stored.
        const QSignalBlocker quiet(box);
        box->setChecked(!box->isChecked());
        return;
    }
    CategoryFlags flags = CategoryFlags::of(SelectList, index);
    flags.set(category, box->isChecked());
    storeFlags(index, flags);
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
