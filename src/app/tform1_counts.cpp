#include "app/tform1.h"

#include "app/category_marks.h"
#include "photos/category_flags.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

namespace pelamira {

namespace {

// Room kept between a count badge and its name box's edges, across and down.
constexpr int kBadgeInsetX = 2;
constexpr int kBadgeInsetY = 3;
// Room kept between the end of a name's text and its badge, so that a name cut off there does not
// look as if it ran on under the badge.
constexpr int kBadgeGap = 4;

} // namespace

void TForm1::buildCountLabels()
{
    const auto edits = categoryEdits();
    for (int n = 1; n <= kCategoryCount; ++n) {
        QLineEdit* edit = edits[static_cast<std::size_t>(n - 1)];
        auto* label = new QLabel(edit);
        // The name box keeps every click, and the badge never takes the focus.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setFocusPolicy(Qt::NoFocus);
        label->setAlignment(Qt::AlignCenter);
        QFont font = label->font();
        font.setPixelSize(10);
        label->setFont(font);
        const QColor fill = CategoryMarks::colour(n);
        label->setStyleSheet(
            QStringLiteral("QLabel { background: %1; color: %2; border-radius: 3px; padding: 0px 2px; }")
                .arg(fill.name(), CategoryMarks::inkOn(fill).name()));
        label->hide();
        edit->setToolTip(QString::fromUtf8("右端的色塊：這個分類有幾張照片（照片上的同色標記就是這個分類）"));
        countLabels_[static_cast<std::size_t>(n - 1)] = label;
    }
}

QLabel* TForm1::countLabel(int category) const
{
    if (category < 1 || category > kCategoryCount)
        return nullptr;
    return countLabels_[static_cast<std::size_t>(category - 1)];
}

void TForm1::fitNameBeside(QLineEdit* edit, int badgeWidth)
{
    const int room = edit->width() - badgeWidth - kBadgeInsetX - kBadgeGap - 8;
    const QFont normal = QApplication::font(edit);
    QFont font = normal;
    for (qreal size = normal.pointSizeF(); size >= 7.0; size -= 0.5) {
        font.setPointSizeF(size);
        if (QFontMetrics(font).horizontalAdvance(edit->text()) <= room)
            break;
    }
    if (font != edit->font())
        edit->setFont(font);
}

void TForm1::showCounts()
{
    const auto edits = categoryEdits();
    for (int n = 1; n <= kCategoryCount; ++n) {
        QLabel* label = countLabels_[static_cast<std::size_t>(n - 1)];
        QLineEdit* edit = edits[static_cast<std::size_t>(n - 1)];
        if (!session_->counts().known()) {
            label->hide();
            edit->setTextMargins(0, 0, 0, 0);
            continue;
        }
        const QString text = QString::number(session_->counts().count(n));
        if (label->text() != text || label->isHidden()) {
            label->setText(text);
            const int height = edit->height() - 2 * kBadgeInsetY;
            const int width = std::max(height, label->sizeHint().width());
            label->setGeometry(edit->width() - width - kBadgeInsetX, kBadgeInsetY, width, height);
            // The name's text stops short of the badge.
            edit->setTextMargins(0, 0, width + kBadgeInsetX + kBadgeGap, 0);
            label->show();
        }
        // A name that does not fit beside the badge is shown in a smaller type (down to a size
        // still read easily), so that its end (the default names' number) is not hidden; a longer
        // one shows its beginning.
        fitNameBeside(edit, label->width());
        if (!edit->hasFocus())
            edit->setCursorPosition(0);
    }
}

void TForm1::ticksChanged(const std::vector<long long>& photos)
{
    if (photos.empty())
        return;
    showCounts();
    showFilter();
    showBoxes();
    showViewCategories();
    // A mark on each photo of the page that changed; a big range repaints the page at once.
    const Page page = gridPage();
    int col = 0;
    int row = 0;
    if (photos.size() > 4) {
        DrawGrid1->update();
        return;
    }
    for (const long long photo : photos) {
        const long long position = session_->positionOf(photo);
        if (position >= 0 && page.cellOf(position, col, row))
            DrawGrid1->update(DrawGrid1->cellRect(col, row));
    }
}

} // namespace pelamira
