/*
 * Carries a termination signal from the handler to the event loop: the handler writes the signal's
 * number as one byte, a notifier wakes on the other end of the socket pair, and readSignals emits
 * the Qt signal. The descriptors are file-wide because a handler is given no object. The
 * constructor makes the pair and the notifier before it installs the handlers, and the destructor
 * undoes this in the opposite order.
 */
#include "platform/qt/termination_watch.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace pelamira {

namespace {

constexpr int kSignals[] = { SIGTERM, SIGHUP, SIGINT };

// The socket pair: the handler writes into [0], the event loop reads [1].
int pipeEnds[2] = { -1, -1 };

extern "C" void onTerminationSignal(int signalNumber)
{
    // write() may change errno while the interrupted code is about to look at its own.
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    // Only async-signal-safe calls here; a full pipe already holds a request.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationWatch::TerminationWatch(QObject* parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pipeEnds) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        return; // the default handlers stay: the program ends as it did
    }
    notifier_ = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readSignals(); });

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

TerminationWatch::~TerminationWatch()
{
    if (pipeEnds[0] < 0)
        return;
    // The default handlers return before the descriptors close, or a late signal would write into
    // a closed or reused one.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : kSignals)
        ::sigaction(signalNumber, &action, nullptr);
    delete notifier_;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void TerminationWatch::readSignals()
{
    unsigned char bytes[16];
    ssize_t count = 0;
    int last = 0;
    // Drains the non-blocking socket, so signals that wait together give one emit with the newest:
    // bytes 1 and 15 give requested(15).
    while ((count = ::read(pipeEnds[1], bytes, sizeof bytes)) > 0)
        last = bytes[count - 1];
    if (last != 0)
        emit requested(last);
}

} // namespace pelamira
