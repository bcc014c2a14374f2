#include "app/tform1.h"

#include "photos/category_flags.h"

#include <QCheckBox>

namespace pelamira {

void TForm1::applyCategoryKey(int digit)
{
    const int index = currentPhotoIndex();
    if (index < 0 || index >= static_cast<int>(PhotoList.size()))
        return;
    const auto boxes = categoryBoxes();
    // Through the boxes, so that a key stores exactly what a click on the box stores.
    if (digit >= 1 && digit <= kCategoryCount) {
        boxes[static_cast<std::size_t>(digit - 1)]->click();
    } else if (digit == 0) {
        for (QCheckBox* box : boxes)
            if (box->isChecked())
                box->click();
    }
}

} // namespace pelamira
