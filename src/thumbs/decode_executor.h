#pragma once

#include "thumbs/decode_job.h"

#include <functional>
#include <thread>
#include <vector>

namespace pelamira {

class JobQueue;

// Runs the jobs of a queue and hands each outcome to `deliver`, from whatever thread ran it.
class DecodeExecutor {
public:
    using Deliver = std::function<void(DecodeOutcome)>;
    virtual ~DecodeExecutor() = default;
    // Called once, before any job is queued.
    virtual void start(JobQueue& queue, Deliver deliver) = 0;
    // Returns when no job runs any more; the queue has been closed by then.
    virtual void stop() = 0;
    // How many jobs run at once, apart from the short overlap when a shown picture comes while
    // other work runs (paused at once).
    virtual int threadCount() const = 0;
    // Told on the loader's thread each time it has put pictures' jobs in the queue. Threads of
    // their own hear of them from the queue; an executor that works on the loader's thread may run
    // them here, as a thread might before the loader's thread goes on.
    virtual void queued() { }
};

// One thread per core (or as many as asked), each with its own decoders, at a lower priority than
// the window's, so that decoding never keeps the window from answering; and as many again, at the
// window's priority, for the pictures the view shows now, which the user waits for. While one of
// those waits or is being made, the other threads pause (their decodes where they look at their
// cancel flag) and start nothing: the shown pictures have the cores to themselves.
class ThreadPoolExecutor : public DecodeExecutor {
public:
    explicit ThreadPoolExecutor(int threads = 0);
    ~ThreadPoolExecutor() override;
    void start(JobQueue& queue, Deliver deliver) override;
    void stop() override;
    int threadCount() const override { return threadCount_; }

private:
    int threadCount_;
    std::vector<std::thread> threads_;
};

} // namespace pelamira
