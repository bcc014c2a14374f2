#include "app/tform1.h"

#include <QCheckBox>

namespace pelamira {

namespace {

constexpr std::size_t kFlagsLength = 10;
constexpr std::size_t kCategoryCount = 6;

} // namespace

int TForm1::currentPhotoIndex() const
{
    return DrawGrid1->colCount() * DrawGrid1->row() + PageStart + DrawGrid1->col();
}

void TForm1::DrawGrid1Click()
{
    const int index = currentPhotoIndex();
    if (index < 0 || index > static_cast<int>(PhotoList.size()) - 1)
        return;
    const std::string flags = categoryFlags(SelectList, index);
    const auto boxes = categoryBoxes();
    // Each box that changes state stores itself at once, before the next box is set.
    for (std::size_t n = 0; n < boxes.size(); ++n)
        boxes[n]->setChecked(n < flags.size() && flags[n] == '1');
}

void TForm1::storeBox(int category)
{
    const int index = currentPhotoIndex();
    std::string flags = categoryFlags(SelectList, index);
    // A hand-edited value shorter than the six categories is padded, never written past its end.
    if (flags.size() < kCategoryCount)
        flags.append(kFlagsLength - flags.size(), '0');
    flags[static_cast<std::size_t>(category - 1)] = categoryBoxes()[static_cast<std::size_t>(category - 1)]->isChecked() ? '1' : '0';
    SelectList.setValue(photoKey(index), flags);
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
