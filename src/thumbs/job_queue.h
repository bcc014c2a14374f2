#pragma once

#include "thumbs/decode_job.h"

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
class JobQueue {
public:
    // Adds a job at its place by tier and order.
    void push(DecodeJob job);
    // Replaces every waiting job (the list need not be sorted).
    void assign(std::vector<DecodeJob> jobs);
    // Takes every waiting job out, best first.
    std::vector<DecodeJob> drain();
    // The same for the pictures' jobs (and checks) alone; side work waits on.
    void assignPictures(std::vector<DecodeJob> jobs);
    std::vector<DecodeJob> drainPictures();
    // Takes the best job. With `wait`, blocks until there is one or the queue is closed; with
    // `orCalm` as well, returns (with none) once no shown picture is being made either.
    std::optional<DecodeJob> take(bool wait, bool orCalm = false);
    // A job taken has ended.
    void finished(const DecodeJob& job);
    // Wakes every waiting thread for good; take() returns nothing from then on.
    void close();
    bool closed() const;

    std::size_t size() const;
    // The waiting jobs' paths, best first.
    std::vector<std::string> paths() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<DecodeJob> pictures_;
    std::deque<DecodeJob> side_;
    bool closed_ = false;
    int shownRunning_ = 0;
};

} // namespace pelamira
