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
// emptied by the threads; safe for both. Side work (DecodeJob::task) waits apart from the pictures,
// so that the pictures can be replaced at each change of what is wanted without touching it: in a
// big folder it can be hundreds of jobs.
//
// Threads may split the work: some take only the view's shown pictures (takeShown), the others
// everything else (takeOther), and those wait, with whatever they were doing, while a shown
// picture waits or is being made: the user waits for that one.
class JobQueue {
public:
    // Adds a job at its place by tier and order.
    void push(DecodeJob job);
    // Replaces every waiting job.
    void assign(std::vector<DecodeJob> jobs);
    // Takes every waiting job out, best first.
    std::vector<DecodeJob> drain();
    // The same for the pictures' jobs (and checks) alone; side work waits on.
    void assignPictures(std::vector<DecodeJob> jobs);
    std::vector<DecodeJob> drainPictures();
    // Takes the best job, whatever it is. With `wait`, blocks until there is one or the queue is
    // closed; with `orCalm` as well, returns (with none) once no picture on screen is being made
    // either. A job taken so that is on screen (onScreen()) must be handed back to finished().
    std::optional<DecodeJob> take(bool wait, bool orCalm = false);
    // Blocks until a job for the view's shown picture is first in line (or the queue is closed), and
    // takes it. Each job taken so must be handed back to finished().
    std::optional<DecodeJob> takeShown();
    // Takes the best job that is not for a shown picture, once no such picture waits or is being
    // made. With `wait`, blocks until there is one or the queue is closed (with `orCalm` as well,
    // returns with none once no picture on screen is being made either); without, it still waits
    // for the shown pictures first, then returns nothing when no job is left. A job taken so that
    // is on screen must be handed back to finished().
    std::optional<DecodeJob> takeOther(bool wait, bool orCalm = false);
    // A job taken has run (nothing for one that is not on screen).
    void finished(const DecodeJob& job);
    // Returns once no shown picture waits or is being made (or the queue is closed): where a job
    // of takeOther() pauses.
    void waitForShown();
    // Whether the job decodes a picture the view shows now (its own, not a neighbour's). The smooth
    // stretch that follows a decode is not one: the view draws the picture plainly scaled
    // meanwhile, and the stretch is better not drawing the cores away from that first paint.
    static bool shown(const DecodeJob& job)
    {
        return job.rank == 0 && job.tier == 0 && !job.task && job.source.isNull() && job.checks.empty();
    }
    // Whether the job makes a picture on screen now: the view's photo or the grid's page (not work
    // ahead, not side work, not a check).
    static bool onScreen(const DecodeJob& job) { return job.tier == 0 && !job.task && job.checks.empty(); }

    // Wakes every waiting thread for good; take() returns nothing from then on.
    void close();
    bool closed() const;

    std::size_t size() const;
    // The waiting jobs' paths, best first.
    std::vector<std::string> paths() const;

private:
    // With the lock held.
    bool none() const { return pictures_.empty() && side_.empty(); }
    // With the lock held: the queue whose first job is the best one waiting (one of them is not empty).
    std::deque<DecodeJob>& bestQueue();
    // With the lock held: a job can be taken now. A job that waits for calm (DecodeJob::whenCalm)
    // is not, while a picture on screen is being made.
    bool takeable();
    // Takes the best job, or the first of `from`, and lets the lock go.
    DecodeJob popBest(std::unique_lock<std::mutex>& lock);
    DecodeJob popFront(std::deque<DecodeJob>& from, std::unique_lock<std::mutex>& lock);
    void started(const DecodeJob& job);
    // With the lock held: a shown picture waits or is being made.
    bool shownWork() const { return shownRunning_ > 0 || (!pictures_.empty() && shown(pictures_.front())); }
    void noteShownWork() { shownBusy_.store(shownWork(), std::memory_order_relaxed); }

    // Wakes every waiting thread of both kinds.
    void wakeAll();

    mutable std::mutex mutex_;
    // Threads taking shown pictures wait on the one, all others on the other.
    std::condition_variable ready_;
    std::condition_variable shownReady_;
    std::deque<DecodeJob> pictures_;
    std::deque<DecodeJob> side_;
    bool closed_ = false;
    // Shown pictures being made, and other pictures on screen being made.
    int shownRunning_ = 0;
    int onScreenRunning_ = 0;
    // Whether a shown picture waits or is being made, read without the lock by waitForShown().
    std::atomic<bool> shownBusy_ { false };
};

} // namespace pelamira
