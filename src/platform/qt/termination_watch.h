#pragma once

#include <QObject>

class QSocketNotifier;

namespace pelamira {

// Turns the signals that ask a program to end (SIGTERM from a logout or a shutdown, SIGHUP from a
// closed terminal, SIGINT from Ctrl+C) into a Qt signal on the thread that made the watch, so that
// the window can close as it does when the user closes it. The signal handler only writes a byte
// into a socket pair; everything else happens in the event loop. One watch at a time; the default
// handlers come back when it goes.
class TerminationWatch : public QObject {
    Q_OBJECT
public:
    explicit TerminationWatch(QObject* parent = nullptr);
    ~TerminationWatch() override;
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

signals:
    void requested(int signalNumber);

private:
    void readSignals();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace pelamira
