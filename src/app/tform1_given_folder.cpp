#include "app/tform1.h"

#include "platform/app_error.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace pelamira {

namespace {

const char kNoSuchFolder[] = "找不到資料夾「%s」，無法開啟。";
const char kNotAFolder[] = "「%s」不是資料夾，無法開啟。請選擇一個資料夾。";
const char kOneFolderOnly[] = "一次只能開啟一個資料夾。";

// Only local files and folders can be opened; a link to a web page is not even taken.
bool allLocal(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return false;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            return false;
    }
    return true;
}

} // namespace

void TForm1::openGivenFolder(const std::string& path)
{
    const std::string folder = absolutePath(path);
    if (!isDirectory(folder))
        throw AppError(formatMessage(isFile(folder) ? kNotAFolder : kNoSuchFolder, folder));
    openFolder(folder);
}

void TForm1::openFolderAtStart(const std::string& path)
{
    // Relative to the folder the program was started in, which may change later. The first
    // activation opens it in place of the remembered folder, so that only its own recovery copy
    // is offered and no other folder is half opened under a question.
    const std::string folder = absolutePath(path);
    if (ActivatedOnce) {
        QTimer::singleShot(0, this, [this, folder] { runHandler([&] { openGivenFolder(folder); }); });
        return;
    }
    folderAtStart_ = folder;
    QTimer::singleShot(0, this, [this] { runHandler([this] { FormActivate(); }); });
}

std::optional<std::string> TForm1::takeFolderAtStart(std::string& refusal)
{
    std::optional<std::string> given = std::move(folderAtStart_);
    folderAtStart_.reset();
    if (!given || isDirectory(*given))
        return given;
    refusal = formatMessage(isFile(*given) ? kNotAFolder : kNoSuchFolder, *given);
    return std::nullopt;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls() && allLocal(event->mimeData()->urls()))
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!allLocal(urls))
        return;
    event->acceptProposedAction();
    // The program that the folder was dragged from waits for the drop to end: open (and show any
    // message) only afterwards.
    if (urls.size() > 1) {
        QTimer::singleShot(0, this, [this] { ShowAppException(AppError(kOneFolderOnly)); });
        return;
    }
    const std::string path = urls.front().toLocalFile().toStdString();
    QTimer::singleShot(0, this, [this, path] { runHandler([this, &path] { openGivenFolder(path); }); });
}

} // namespace pelamira
