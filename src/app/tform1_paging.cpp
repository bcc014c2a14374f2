#include "app/tform1.h"

#include "photos/page.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace pelamira {

void TForm1::BitBtn2Click()
{
    movePage(BitBtn2, -1);
}

void TForm1::BitBtn3Click()
{
    movePage(BitBtn3, +1);
}

void TForm1::writePageLabel()
{
    const Page page(PageStart, SpinEdit1->value(), SpinEdit2->value());
    Label1->setText(QString::fromStdString(page.label(PhotoList.size())));
}

void TForm1::movePage(QPushButton* button, int direction)
{
    // Disabling the focused button would hand the focus to the next control (a category name,
    // all selected, where the next key press would overwrite it): give it back afterwards.
    const bool hadFocus = button->hasFocus();
    button->setEnabled(false);
    const Page page(PageStart, SpinEdit1->value(), SpinEdit2->value());
    if (direction < 0 ? page.hasPrevious() : page.hasNext(PhotoList.size()))
        showPage(page.moved(direction).start());
    button->setEnabled(true);
    if (hadFocus)
        button->setFocus();
}

void TForm1::showPage(std::int32_t start)
{
    PageStart = start;
    writePageLabel();
    ClearThumbnails();
    DrawGrid1->repaintNow();
    DrawGrid1Click();
}

} // namespace pelamira
