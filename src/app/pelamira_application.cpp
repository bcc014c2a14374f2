#include "app/pelamira_application.h"

#include <stdexcept>

namespace pelamira {

PelamiraApplication::PelamiraApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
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
