#pragma once

#include "thumbs/decode_executor.h"
#include "thumbs/job_queue.h"

#include <optional>

namespace pelamira::test {

// Runs a loader's jobs only when the test says so, on the test's thread: take() starts the best
// waiting job, finish() completes it; outcomes reach the loader through the event loop as they
// would from a decoding thread.
class ManualExecutor : public DecodeExecutor {
public:
    void start(JobQueue& queue, Deliver deliver) override
    {
        queue_ = &queue;
        deliver_ = std::move(deliver);
    }
    void stop() override { }
    // With `eager`, every job waiting when the loader has queued pictures runs there and then, on
    // the loader's thread: as threads that take each job the instant it is queued, before the
    // loader's caller goes on.
    bool eager = false;
    void queued() override
    {
        while (eager && runNext()) {
        }
    }
    // Its one decoder works on the test's thread and holds nothing between jobs worth reserving.
    int threadCount() const override { return 0; }

    JobQueue& queue() { return *queue_; }
    std::optional<DecodeJob> take() { return queue_->take(false); }
    void finish(const DecodeJob& job)
    {
        // What is stored in the shared cache is stored at once.
        auto store = runDecodeJob(job, readers_, deliver_);
        queue_->finished(job);
        if (store)
            store();
    }
    // Takes and finishes the best job; false when none waits.
    bool runNext()
    {
        auto job = take();
        if (!job)
            return false;
        finish(*job);
        return true;
    }

private:
    JobQueue* queue_ = nullptr;
    Deliver deliver_;
    JobReaders readers_;
};

} // namespace pelamira::test
