#pragma once

#include "platform/background_work.h"

#include <functional>
#include <utility>

namespace pelamira::test {

// Background work that runs on the test's thread when the test says so: work() does the piece's
// work (it is then "running": done but not heard), hear() delivers its end as the event loop would.
// With `immediate`, a piece is worked and heard as soon as it is started.
class ManualBackgroundWork : public BackgroundWork {
public:
    explicit ManualBackgroundWork(bool immediate = false)
        : immediate_(immediate)
    {
    }

    void run(std::function<void()> work, std::function<void()> done) override
    {
        ++started;
        work_ = std::move(work);
        done_ = std::move(done);
        if (immediate_)
            finish();
    }
    bool busy() const override { return static_cast<bool>(done_); }
    void finish() override
    {
        work();
        hear();
    }

    // Does the busy piece's work (nothing when it is done already).
    void work()
    {
        if (auto work = std::exchange(work_, nullptr))
            work();
    }
    // Delivers the busy piece's end; its work must have run.
    void hear()
    {
        if (work_)
            return;
        if (auto done = std::exchange(done_, nullptr))
            done();
    }
    bool working() const { return static_cast<bool>(work_); }

    int started = 0;

private:
    bool immediate_;
    std::function<void()> work_;
    std::function<void()> done_;
};

} // namespace pelamira::test
