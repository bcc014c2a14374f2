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
    // How many jobs may run at once.
    virtual int threadCount() const = 0;
};

// One thread per core (or as many as asked), each with its own decoders. The threads run at a
// lower priority than the window's, so that decoding never keeps the window from answering.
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
