#include "app/tform1.h"

#include "app/bevel_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace pelamira {

namespace {

// How often a window that only looks asks whether the folder has been let go.
constexpr int kLockPollMs = 1000;

} // namespace

void TForm1::buildReadOnlyNotice()
{
    readOnlyNotice_ = new QLabel(Panel2);
    readOnlyNotice_->setObjectName(QStringLiteral("ReadOnlyNotice"));
    readOnlyNotice_->setText(QString::fromUtf8("這個資料夾正在另一個視窗中整理，這裡只能查看，不會儲存。"));
    readOnlyNotice_->setWordWrap(true);
    readOnlyNotice_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont font = readOnlyNotice_->font();
    font.setPixelSize(12);
    font.setBold(true);
    readOnlyNotice_->setFont(font);
    readOnlyNotice_->setStyleSheet(QStringLiteral("QLabel { color: #b00000; }"));
    readOnlyNotice_->hide();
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
    // Between the names and the copy button, which still works: copying only reads.
    const int left = Edit6->geometry().right() + 9;
    readOnlyNotice_->setGeometry(left, 4, std::max(40, BitBtn4->x() - 8 - left), Panel2->height() - 8);
    readOnlyNotice_->setVisible(looking);
    if (looking)
        lockPoll_->start();
    else
        lockPoll_->stop();
}

void TForm1::pollFolderLock()
{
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
