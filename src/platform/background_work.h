#pragma once

#include <functional>

namespace pelamira {

// Work that runs away from the window's thread, one piece at a time, and whose ending is heard back
// on the window's thread. The window gets a worker thread; tests run the pieces when they say so.
class BackgroundWork {
public:
    virtual ~BackgroundWork() = default;
    // Starts `work` away from the caller's thread; `done` runs afterwards on the caller's thread,
    // from its event loop, unless finish() ran it first. Only when nothing is busy.
    virtual void run(std::function<void()> work, std::function<void()> done) = 0;
    // The piece started last has not been heard back yet.
    virtual bool busy() const = 0;
    // Waits until the busy piece's work is over and runs its `done` now (never again later).
    // Nothing when none is busy.
    virtual void finish() = 0;
};

} // namespace pelamira
