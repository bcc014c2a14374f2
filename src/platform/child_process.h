#pragma once

#include "platform/file_descriptor.h"

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

namespace pelamira {

// One of the program's own helper programs, started without a shell and talked to over a socket
// on its standard input and output (its errors go nowhere). It is ended (SIGKILL) and waited for
// when the object goes, so that none is left behind.
class ChildProcess {
public:
    // Starts `program` (a path, no arguments); null when it cannot be started.
    static std::unique_ptr<ChildProcess> start(const std::string& program);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    enum class Outcome { Done, Ended, Cancelled, TimedOut };
    // Sends all the bytes; Ended when the child is gone (no SIGPIPE reaches this process).
    Outcome send(const void* data, std::size_t size);
    // Takes exactly `size` bytes: Ended when the child ends (or closes its output) first;
    // Cancelled when `cancelled` is seen set (looked at every few tens of milliseconds); TimedOut
    // when nothing came for `quietMs`.
    Outcome receive(void* data, std::size_t size, const std::atomic<bool>* cancelled, int quietMs);

    pid_t pid() const { return pid_; }

private:
    ChildProcess(pid_t pid, FileDescriptor socket);
    pid_t pid_;
    FileDescriptor socket_;
};

} // namespace pelamira
