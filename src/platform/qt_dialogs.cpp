#include "platform/qt_dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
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
    // Wide enough that a window manager's title bar shows the title whole. A minimum width on the
    // label (a style sheet) would cut longer texts off: the box sizes itself from the label's hint.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(
            new QSpacerItem(18 * box.fontMetrics().height(), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
            grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
}

void QtDialogs::openInFileManager(const std::string& folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

} // namespace pelamira
