#pragma once

#include <QApplication>
#include <QTranslator>

#include <exception>
#include <functional>

namespace pelamira {

// The application object. An exception that escapes an event handler ends up in notify(), which
// hands it to the installed handler and lets the program run on.
class PelamiraApplication : public QApplication {
public:
    using ExceptionHandler = std::function<void(const std::exception&)>;

    // Loads Qt's own texts (dialog buttons, the folder dialog, context menus) in Traditional Chinese.
    PelamiraApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Without a handler an escaping exception is fatal, as it would be for a plain QApplication.
    void setExceptionHandler(ExceptionHandler handler);

    static PelamiraApplication* instance();

private:
    ExceptionHandler handler_;
    QTranslator qtTexts_;
};

} // namespace pelamira
