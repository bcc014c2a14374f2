#include "app/pelamira_application.h"

#include <malloc.h>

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
