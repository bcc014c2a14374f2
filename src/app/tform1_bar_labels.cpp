#include "app/tform1.h"

#include "photos/page.h"

#include <QFontMetrics>
#include <QLabel>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace pelamira {

namespace {

// The page label's designed width; it grows (to the left) only for a text that needs more.
constexpr int kPageLabelWidth = 80;

} // namespace

int TForm1::pageLabelWidth() const
{
    // Room for the widest label of the pages shown now, so that the label neither cuts a number off
    // nor moves as the pages are turned.
    const long long total = Page::total(session_->shownCount(), SpinEdit1->value() * SpinEdit2->value());
    const QString widest = QStringLiteral("%1 %2 / %2").arg(QString::fromUtf8("頁次")).arg(std::max(total, 1LL));
    const QFontMetrics metrics(Label1->font());
    return std::max({ kPageLabelWidth, metrics.horizontalAdvance(widest) + 2,
        metrics.horizontalAdvance(Label1->text()) + 2 });
}

void TForm1::fitPageLabel()
{
    const int width = pageLabelWidth();
    if (width == Label1->width())
        return;
    Label1->resize(width, Label1->height());
    placeRightAnchored();
}

int TForm1::filterButtonWidth(const QString& text) const
{
    // The text in the window's type, the room showFilter() leaves around it, and the menu's arrow.
    const int arrow = FilterButton->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, FilterButton);
    return QFontMetrics(font()).horizontalAdvance(text) + 10 + arrow + 8;
}

} // namespace pelamira
