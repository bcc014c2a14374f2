#pragma once

#include "thumbs/decode_job.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace pelamira {

// The jobs waiting for a decoding thread, best first. Filled by the loader on the GUI thread and
// emptied by the threads; safe for both.
//
// Threads may split the work: some take only the view's shown pictures (takeShown), the others
// everything else (takeOther), and those wait, with whatever they were doing, while a shown
// picture waits or is being made: the user waits for that one.
class JobQueue {
public:
    // Adds a job at its place by tier and order.
    void push(DecodeJob job);
    // Replaces every waiting job (the list need not be sorted).
    void assign(std::vector<DecodeJob> jobs);
    // Takes every waiting job out, best first.
    std::vector<DecodeJob> drain();
    // Takes the best job. With `wait`, blocks until there is one or the queue is closed.
    std::optional<DecodeJob> take(bool wait);
    // Blocks until a job for the view's shown picture is first in line (or the queue is closed), and
    // takes it. Each job taken so must be handed back to finished().
    std::optional<DecodeJob> takeShown();
    // Takes the best job that is not for a shown picture, once no such picture waits or is being
    // made. With `wait`, blocks until there is one or the queue is closed; without, it still waits
    // for the shown pictures first, then returns nothing when no job is left.
    std::optional<DecodeJob> takeOther(bool wait);
    // A job from takeShown() has run.
    void finished(const DecodeJob& job);
    // Returns once no shown picture waits or is being made (or the queue is closed): where a job
    // of takeOther() pauses.
    void waitForShown();
    // Whether the job decodes a picture the view shows now (its own, not a neighbour's). The smooth
    // stretch that follows a decode is not one: the view draws the picture plainly scaled
    // meanwhile, and the stretch is better not drawing the cores away from that first paint.
    static bool shown(const DecodeJob& job)
    {
        return job.rank == 0 && job.tier == 0 && !job.task && job.source.isNull();
    }

    // Wakes every waiting thread for good; take() returns nothing from then on.
    void close();
    bool closed() const;

    std::size_t size() const;
    // The waiting jobs' paths, best first.
    std::vector<std::string> paths() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<DecodeJob> jobs_;
    bool closed_ = false;
    int shownRunning_ = 0;
    // Whether a shown picture waits or is being made, read without the lock by waitForShown().
    std::atomic<bool> shownBusy_ { false };
    // With the lock held: a shown picture waits or is being made.
    bool shownWork() const { return shownRunning_ > 0 || (!jobs_.empty() && shown(jobs_.front())); }
    void noteShownWork() { shownBusy_.store(shownWork(), std::memory_order_relaxed); }
};

} // namespace pelamira
