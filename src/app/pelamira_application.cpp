#include "app/pelamira_application.h"

#include <QLibraryInfo>

#include <malloc.h>

#include <cstdio>
#include <stdexcept>

namespace pelamira {

PelamiraApplication::PelamiraApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // Thumbnails and decoder buffers are large blocks allocated and freed all the time on several
    // threads. Left to itself, the allocator raises its threshold for mapping blocks of their size
    // and then keeps freed ones in its per-thread heaps, so the process grows far past what it
    // holds; blocks of a mebibyte and more are mapped (and returned at once) instead.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);

    // The window speaks Traditional Chinese by design, not by locale: Qt's dialogs and menus must
    // not answer in the language of LANG. Collation is left to the locale.
    if (qtTexts_.load(QStringLiteral("qtbase_zh_TW"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&qtTexts_);
    else
        std::fprintf(stderr,
            "pelamira: Qt's Traditional Chinese texts (qtbase_zh_TW.qm) were not found in %s\n",
            qPrintable(QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
}

bool PelamiraApplication::notify(QObject* receiver, QEvent* event)
{
    if (!handler_)
        return QApplication::notify(receiver, event);
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        handler_(error);
    } catch (...) {
        handler_(std::runtime_error("Unknown error"));
    }
    return false;
}

void PelamiraApplication::setExceptionHandler(ExceptionHandler handler)
{
    handler_ = std::move(handler);
}

PelamiraApplication* PelamiraApplication::instance()
{
    return dynamic_cast<PelamiraApplication*>(QCoreApplication::instance());
}

} // namespace pelamira
