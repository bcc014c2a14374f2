#pragma once

#include <cstdint>
#include <functional>

namespace pelamira {

// A one-shot timer on a clock that only goes forward. The window gets the real one (on the event
// loop); tests give it a manual clock, so that no test has to wait for time to pass.
class Timer {
public:
    virtual ~Timer() = default;
    // Milliseconds since some fixed moment of this run.
    virtual std::int64_t nowMs() const = 0;
    // Calls `fire` once, on the GUI thread, `delayMs` from now; replaces a call still pending.
    virtual void start(std::int64_t delayMs, std::function<void()> fire) = 0;
    // Drops the pending call, if any.
    virtual void stop() = 0;
};

} // namespace pelamira
