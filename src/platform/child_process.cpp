/*
 * Starts a helper program on one end of a socket pair and exchanges raw bytes with it over the
 * other. start() hands this process's end and the pid to the object. send() blocks until all bytes
 * are taken, while receive() waits in short slices so that it can notice cancellation and silence.
 * The stream keeps no message boundaries, so callers must know how many bytes to ask for.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>

extern char** environ;

namespace pelamira {

namespace {

constexpr int kLookMs = 40;

} // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const std::string& program)
{
    int ends[2];
    // Close-on-exec: a helper started by another thread at the same moment inherits neither end.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return nullptr;
    FileDescriptor ours(ends[0]);
    // Closed here when start() returns: if this process kept it open, the child's exit would never
    // show as the end of the stream in receive().
    FileDescriptor theirs(ends[1]);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // dup2 clears close-on-exec on the copies the child keeps.
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Signals this process blocks or handles for itself are not the helper's.
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // An ignored signal would stay ignored across exec, so these are put back to their defaults
    // explicitly.
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string name = program;
    char* argv[] = { name.data(), nullptr };
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0)
        return nullptr;
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, std::move(ours)));
}

ChildProcess::ChildProcess(pid_t pid, FileDescriptor socket)
    : pid_(pid)
    , socket_(std::move(socket))
{
}

ChildProcess::~ChildProcess()
{
    socket_.close();
    ::kill(pid_, SIGKILL);
    // Without this wait the killed child would stay a zombie; a signal can interrupt the wait, so
    // it is repeated.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

ChildProcess::Outcome ChildProcess::send(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t sent = ::send(socket_.get(), bytes, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return Outcome::Ended;
        }
        // The socket may take only a part: with 10 bytes to go and 4 taken, the next round sends
        // the other 6.
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return Outcome::Done;
}

ChildProcess::Outcome ChildProcess::receive(
    void* data, std::size_t size, const std::atomic<bool>* cancelled, int quietMs)
{
    auto* bytes = static_cast<char*>(data);
    auto lastHeard = std::chrono::steady_clock::now();
    while (size > 0) {
        if (cancelled && cancelled->load())
            return Outcome::Cancelled;
        pollfd poller { socket_.get(), POLLIN, 0 };
        const int ready = ::poll(&poller, 1, kLookMs);
        if (ready < 0 && errno != EINTR)
            return Outcome::Ended;
        if (ready <= 0) {
            const auto quiet = std::chrono::steady_clock::now() - lastHeard;
            // Silence is measured after each slice, so with quietMs at 100 and nothing arriving,
            // the third look ends it at about 120 ms.
            if (std::chrono::duration_cast<std::chrono::milliseconds>(quiet).count() >= quietMs)
                return Outcome::TimedOut;
            continue;
        }
        const ssize_t got = ::recv(socket_.get(), bytes, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return Outcome::Ended;
        bytes += got;
        size -= static_cast<std::size_t>(got);
        // Arriving bytes restart the count, so quietMs limits the gap between arrivals, not the
        // whole transfer.
        lastHeard = std::chrono::steady_clock::now();
    }
    return Outcome::Done;
}

} // namespace pelamira
