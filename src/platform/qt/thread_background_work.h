#pragma once

#include "platform/background_work.h"

#include <QObject>

#include <cstdint>
#include <thread>

namespace pelamira {

// Background work on a thread of its own; its ending is heard through the event loop of the thread
// that started it.
class ThreadBackgroundWork : public BackgroundWork {
public:
    ThreadBackgroundWork() = default;
    // Waits for the work; its `done` is not run any more.
    ~ThreadBackgroundWork() override;
    ThreadBackgroundWork(const ThreadBackgroundWork&) = delete;
    ThreadBackgroundWork& operator=(const ThreadBackgroundWork&) = delete;

    void run(std::function<void()> work, std::function<void()> done) override;
    bool busy() const override { return static_cast<bool>(done_); }
    void finish() override;

private:
    void heard(std::uint64_t piece);

    // Receives the ends of the work on the starting thread; gone with this object, so that an end
    // still queued is dropped.
    QObject receiver_;
    std::thread thread_;
    std::function<void()> done_;
    // Tells a queued end apart from the end of a piece that finish() has heard already.
    std::uint64_t piece_ = 0;
};

} // namespace pelamira
