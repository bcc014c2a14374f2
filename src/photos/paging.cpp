#include "app/tform1.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace pelamira {

long long pageTotal(std::size_t count, int perPage)
{
    if (perPage <= 0)
        return 0;
    return static_cast<long long>((count + static_cast<std::size_t>(perPage) - 1) / static_cast<std::size_t>(perPage));
}

void TForm1::BitBtn2Click()
{
    movePage(BitBtn2, -1);
}

void TForm1::BitBtn3Click()
{
    movePage(BitBtn3, +1);
}

void TForm1::movePage(QPushButton* button, int direction)
{
    // Disabling the focused button would hand the focus to the next control (a category name,
    // all selected, where the next key press would overwrite it): give it back afterwards.
    const bool hadFocus = button->hasFocus();
    button->setEnabled(false);
    const long long perPage = static_cast<long long>(SpinEdit1->value()) * SpinEdit2->value();
    const long long count = static_cast<long long>(PhotoList.size());
    const bool possible = direction < 0 ? PageStart - perPage >= 0 : PageStart + perPage <= count - 1;
    if (possible) {
        PageStart = static_cast<std::int32_t>(PageStart + direction * perPage);
        const long long page = PageStart / perPage + 1;
        Label1->setText(QString::fromStdString("頁次 " + std::to_string(page) + " / "
                                               + std::to_string(pageTotal(PhotoList.size(), static_cast<int>(perPage)))));
        ClearThumbnails();
        DrawGrid1->repaintNow();
        DrawGrid1Click();
    }
    button->setEnabled(true);
    if (hadFocus)
        button->setFocus();
}

} // namespace pelamira
