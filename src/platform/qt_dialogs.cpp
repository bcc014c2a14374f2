#include "platform/qt_dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace pelamira {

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
    box.setTextFormat(Qt::PlainText);
    // Wide enough that a window manager's title bar shows the title whole.
    box.setStyleSheet(QStringLiteral("QLabel { min-width: 18em; }"));
    box.exec();
}

bool QtDialogs::askYesNo(const std::string& question)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("pelamira"), QString::fromStdString(question),
        QMessageBox::Yes | QMessageBox::No, owner_);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Yes)->setText(QString::fromUtf8("是"));
    box.button(QMessageBox::No)->setText(QString::fromUtf8("否"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    box.setStyleSheet(QStringLiteral("QLabel { min-width: 18em; }"));
    return box.exec() == QMessageBox::Yes;
}

void QtDialogs::openInFileManager(const std::string& folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

} // namespace pelamira
