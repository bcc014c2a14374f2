#include "platform/qt/qt_dialogs.h"

#include "platform/qt/folder_shower.h"
#include "platform/qt/message_fit.h"

#include <QFileDialog>
#include <QFontInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>

namespace pelamira {

namespace {

// Plain text in a box wide enough that a window manager's title bar shows the title whole. The
// width goes into the box's layout, not onto its label: a label with a minimum width of its own
// makes the box size itself by that width alone and cut off longer lines instead of wrapping them.
void prepareBox(QMessageBox& box, QWidget* owner)
{
    box.setTextFormat(Qt::PlainText);
    // A very long name or path in the text is shortened in its middle, so that the box fits on the
    // screen with its button.
    const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const int room = screen->availableGeometry().width() * 2 / 3;
        box.setText(fitMessage(box.text(), QFontMetrics(box.font()), room));
    }
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int width = 18 * QFontInfo(box.font()).pixelSize();
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(),
            0, 1, grid->columnCount());
    }
}

} // namespace

std::optional<std::string> QtDialogs::chooseFolder(const std::string& initialFolder)
{
    const QString folder = QFileDialog::getExistingDirectory(
        owner_, QString(), QString::fromStdString(initialFolder), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return std::nullopt;
    return folder.toStdString();
}

void QtDialogs::showMessage(const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("pelamira"), QString::fromStdString(text),
        QMessageBox::Ok, owner_);
    prepareBox(box, owner_);
    box.exec();
}

bool QtDialogs::askYesNo(const std::string& question)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("pelamira"), QString::fromStdString(question),
        QMessageBox::Yes | QMessageBox::No, owner_);
    box.button(QMessageBox::Yes)->setText(QString::fromUtf8("是"));
    box.button(QMessageBox::No)->setText(QString::fromUtf8("否"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    prepareBox(box, owner_);
    return box.exec() == QMessageBox::Yes;
}

bool QtDialogs::openInFileManager(const std::string& folder)
{
    return FolderShower().show(folder);
}

bool QtDialogs::canShowFolders()
{
    return FolderShower().canShow();
}

} // namespace pelamira
