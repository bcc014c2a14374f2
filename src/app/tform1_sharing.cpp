#include "app/tform1.h"

#include "app/bevel_panel.h"
#include "platform/paths.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace pelamira {

namespace {

// How often a window that only looks asks whether the folder has been let go.
constexpr int kLockPollMs = 1000;
// The read-only notice in full, and as it is put where the bar leaves it little room (the full text
// stays in its tooltip).
const char* const kReadOnlyText = "這個資料夾正在另一個視窗中整理，這裡只能查看，不會儲存。";
const char* const kReadOnlyShortText = "另一個視窗正在整理，這裡只能查看。";

// How long a refused tick is told.
constexpr int kTickNoticeMs = 5000;

QLabel* noticeLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont font = label->font();
    font.setPixelSize(12);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("QLabel { color: #b00000; }"));
    label->hide();
    return label;
}

} // namespace

void TForm1::buildReadOnlyNotice()
{
    readOnlyNotice_ = noticeLabel(Panel2, "ReadOnlyNotice");
    readOnlyNotice_->setText(QString::fromUtf8(kReadOnlyText));
    readOnlyNotice_->setToolTip(QString::fromUtf8(kReadOnlyText));
    tickNotice_ = noticeLabel(Panel2, "TickNotice");
    tickNoticeTimer_ = new QTimer(this);
    tickNoticeTimer_->setSingleShot(true);
    tickNoticeTimer_->setInterval(kTickNoticeMs);
    connect(tickNoticeTimer_, &QTimer::timeout, tickNotice_, &QLabel::hide);
    lockPoll_ = new QTimer(this);
    lockPoll_->setInterval(kLockPollMs);
    connect(lockPoll_, &QTimer::timeout, this, [this] { runHandler([this] { pollFolderLock(); }); });
}

void TForm1::showReadOnly()
{
    const bool looking = session_->readOnly();
    for (QCheckBox* box : categoryBoxes())
        box->setEnabled(!looking);
    for (QLineEdit* edit : categoryEdits())
        edit->setReadOnly(looking);
    const QRect area = noticeArea();
    readOnlyNotice_->setGeometry(area);
    tickNotice_->setGeometry(area);
    // Beside the names at the designed width the full text would fill the bar in four lines.
    const QString full = QString::fromUtf8(kReadOnlyText);
    const int lines = readOnlyNotice_->fontMetrics().horizontalAdvance(full) / std::max(1, area.width()) + 1;
    readOnlyNotice_->setText(lines <= 2 ? full : QString::fromUtf8(kReadOnlyShortText));
    readOnlyNotice_->setVisible(looking);
    if (looking)
        lockPoll_->start();
    else
        lockPoll_->stop();
}

QRect TForm1::noticeArea() const
{
    // Between the names and the copy button, which still works: copying only reads. When the
    // copy button stands below the names, beside it.
    if (bottomBarTwoRows())
        return QRect(8, BitBtn4->y() - 4, std::max(40, BitBtn4->x() - 16), BitBtn4->height() + 8);
    const int left = Edit6->geometry().right() + 9;
    return QRect(left, 4, std::max(40, BitBtn4->x() - 8 - left), Panel2->height() - 8);
}

bool TForm1::refuseVanished(std::vector<long long>& photos)
{
    const std::vector<long long> gone = session_->vanishedPhotos(photos);
    if (gone.empty())
        return true;
    std::erase_if(
        photos, [&](long long photo) { return std::find(gone.begin(), gone.end(), photo) != gone.end(); });
    const QString name = QString::fromStdString(
        afterLastSeparator(session_->photoList()[static_cast<std::size_t>(gone.front())]));
    // Red: a tick was refused.
    showNotice(gone.size() == 1
            ? QString::fromUtf8("「%1」已不在資料夾中，不能勾選。").arg(name)
            : QString::fromUtf8("「%1」等 %2 張照片已不在資料夾中，不能勾選。").arg(name).arg(gone.size()),
        kRefusalColour);
    return false;
}

void TForm1::pollFolderLock()
{
    // Not inside an opening's question: the next poll comes a second later.
    if (opening_)
        return;
    if (!session_->readOnly() || !session_->takeLockIfFree()) {
        if (!session_->readOnly())
            lockPoll_->stop();
        return;
    }
    // The other window has saved and gone: its ticks and names are in the file now.
    // The photo looked at stays the current one.
    const long long photo = currentPhotoIndex();
    openSelectionAndShowFolder();
    if (session_->isPhoto(photo))
        showPhotoInGrid(photo);
}

} // namespace pelamira
