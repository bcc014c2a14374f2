#include "app/tform1.h"

#include "photos/page.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QWheelEvent>

#include <algorithm>

namespace pelamira {

void TForm1::BitBtn2Click()
{
    movePage(BitBtn2, -1);
}

void TForm1::BitBtn3Click()
{
    movePage(BitBtn3, +1);
}

void TForm1::wheelPages(const QWheelEvent& event)
{
    // A notch (120 eighths of a degree) pages once, as the page buttons do; the small steps of a
    // touchpad add up to one.
    wheelRest_ += event.angleDelta().y();
    while (wheelRest_ >= 120) {
        wheelRest_ -= 120;
        BitBtn2Click();
    }
    while (wheelRest_ <= -120) {
        wheelRest_ += 120;
        BitBtn3Click();
    }
}

void TForm1::writePageLabel()
{
    const Page page(PageStart, SpinEdit1->value(), SpinEdit2->value());
    Label1->setText(QString::fromStdString(page.label(session_->shownCount())));
    fitPageLabel();
}

void TForm1::movePage(QPushButton* button, int direction)
{
    // The digits and arrows that follow a page move are meant for the grid. It takes the keys
    // before the button is disabled, which would otherwise hand the focus to the next control (a
    // category name, all selected, where the next key press would overwrite it).
    keysToGrid();
    button->setEnabled(false);
    const Page page(PageStart, SpinEdit1->value(), SpinEdit2->value());
    if (direction < 0 ? page.hasPrevious() : page.hasNext(session_->shownCount()))
        showPage(page.moved(direction).start());
    button->setEnabled(true);
}

void TForm1::showPage(std::int32_t start)
{
    // Under a filter the new page shows the photos that match now: the page that holds the photo
    // that would have begun it (or the next one that still matches), so none is skipped.
    if (session_->filter().active()) {
        const long long photo = session_->photoAt(start);
        const long long from = photo >= 0 ? photo : static_cast<long long>(session_->photoList().size());
        session_->refreshShown();
        const long long per = std::max(1, SpinEdit1->value() * SpinEdit2->value());
        const long long last = std::max<long long>(0, static_cast<long long>(session_->shownCount()) - 1);
        start = static_cast<std::int32_t>(std::min(session_->positionFrom(from), last) / per * per);
        showFilter();
    }
    PageStart = start;
    writePageLabel();
    ClearThumbnails();
    DrawGrid1->repaintNow();
    DrawGrid1Click();
}

} // namespace pelamira
