#include "platform/qt/qt_dialogs.h"

#include "platform/qt/folder_shower.h"

#include <QFileDialog>
#include <QFontInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace pelamira {

namespace {

// Plain text in a box wide enough that a window manager's title bar shows the title whole. The
// width goes into the box's layout, not onto its label: a label with a minimum width of its own
// makes the box size itself by that width alone and cut off longer lines instead of wrapping them.
void prepareBox(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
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
    prepareBox(box);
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
    prepareBox(box);
    return box.exec() == QMessageBox::Yes;
}

bool QtDialogs::openInFileManager(const std::string& folder)
{
    return FolderShower().show(folder);
}

} // namespace pelamira
