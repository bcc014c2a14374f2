#include "thumbs/job_queue.h"

#include <algorithm>
#include <iterator>

namespace pelamira {

void JobQueue::push(DecodeJob job)
{
    const bool isShown = shown(job);
    {
        std::lock_guard lock(mutex_);
        auto& jobs = job.task ? side_ : pictures_;
        const auto at = std::upper_bound(jobs.begin(), jobs.end(), job, runsBefore);
        jobs.insert(at, std::move(job));
        noteShownWork();
    }
    // One thread of the kind that can take it: a big folder pushes hundreds of side jobs at its
    // opening, and waking every thread for each would keep the window's thread waiting on the lock.
    // (Another kind of job cannot be taken while a shown picture waits or is made; the end of that
    // wakes every thread.)
    if (isShown)
        shownReady_.notify_one();
    else
        ready_.notify_one();
}

void JobQueue::assign(std::vector<DecodeJob> jobs)
{
    std::stable_sort(jobs.begin(), jobs.end(), runsBefore);
    {
        std::lock_guard lock(mutex_);
        pictures_.clear();
        side_.clear();
        for (auto& job : jobs)
            (job.task ? side_ : pictures_).push_back(std::move(job));
        noteShownWork();
    }
    wakeAll();
}

std::vector<DecodeJob> JobQueue::drain()
{
    std::lock_guard lock(mutex_);
    std::vector<DecodeJob> jobs;
    jobs.reserve(pictures_.size() + side_.size());
    std::merge(std::make_move_iterator(pictures_.begin()), std::make_move_iterator(pictures_.end()),
        std::make_move_iterator(side_.begin()), std::make_move_iterator(side_.end()), std::back_inserter(jobs),
        runsBefore);
    pictures_.clear();
    side_.clear();
    noteShownWork();
    return jobs;
}

void JobQueue::assignPictures(std::vector<DecodeJob> jobs)
{
    std::stable_sort(jobs.begin(), jobs.end(), runsBefore);
    {
        std::lock_guard lock(mutex_);
        pictures_.clear();
        for (auto& job : jobs) {
            if (!job.task) {
                pictures_.push_back(std::move(job));
            } else {
                const auto at = std::upper_bound(side_.begin(), side_.end(), job, runsBefore);
                side_.insert(at, std::move(job));
            }
        }
        noteShownWork();
    }
    wakeAll();
}

std::vector<DecodeJob> JobQueue::drainPictures()
{
    std::lock_guard lock(mutex_);
    std::vector<DecodeJob> jobs(std::make_move_iterator(pictures_.begin()), std::make_move_iterator(pictures_.end()));
    pictures_.clear();
    noteShownWork();
    return jobs;
}

std::deque<DecodeJob>& JobQueue::bestQueue()
{
    return side_.empty() || (!pictures_.empty() && !runsBefore(side_.front(), pictures_.front())) ? pictures_
                                                                                                  : side_;
}

bool JobQueue::takeable()
{
    if (none())
        return false;
    return !bestQueue().front().whenCalm || (shownRunning_ == 0 && onScreenRunning_ == 0);
}

DecodeJob JobQueue::popBest(std::unique_lock<std::mutex>& lock)
{
    return popFront(bestQueue(), lock);
}

DecodeJob JobQueue::popFront(std::deque<DecodeJob>& from, std::unique_lock<std::mutex>& lock)
{
    DecodeJob job = std::move(from.front());
    from.pop_front();
    started(job);
    // A shown picture that waited behind the job taken (a check of the cached files goes first, and
    // two photos of the compare view are shown at once) is now first in line: the threads that take
    // only those sleep until told.
    const bool shownNext = !pictures_.empty() && shown(pictures_.front());
    lock.unlock();
    if (shownNext)
        shownReady_.notify_all();
    return job;
}

void JobQueue::wakeAll()
{
    ready_.notify_all();
    shownReady_.notify_all();
}

void JobQueue::started(const DecodeJob& job)
{
    if (shown(job))
        ++shownRunning_;
    else if (onScreen(job))
        ++onScreenRunning_;
    noteShownWork();
}

std::optional<DecodeJob> JobQueue::take(bool wait, bool orCalm)
{
    std::unique_lock lock(mutex_);
    if (wait)
        ready_.wait(lock, [&] {
            return closed_ || takeable() || (orCalm && shownRunning_ == 0 && onScreenRunning_ == 0);
        });
    if (closed_ || !takeable())
        return std::nullopt;
    return popBest(lock);
}

std::optional<DecodeJob> JobQueue::takeShown()
{
    std::unique_lock lock(mutex_);
    // Shown pictures sort first (rank and tier 0), so one waiting is at the front.
    shownReady_.wait(lock, [this] { return closed_ || (!pictures_.empty() && shown(pictures_.front())); });
    if (closed_)
        return std::nullopt;
    return popFront(pictures_, lock);
}

std::optional<DecodeJob> JobQueue::takeOther(bool wait, bool orCalm)
{
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] {
        if (closed_)
            return true;
        if (shownWork())
            return false;
        return !wait || takeable() || (orCalm && onScreenRunning_ == 0);
    });
    if (closed_ || !takeable())
        return std::nullopt;
    return popBest(lock);
}

void JobQueue::finished(const DecodeJob& job)
{
    if (!onScreen(job))
        return;
    {
        std::lock_guard lock(mutex_);
        if (shown(job))
            --shownRunning_;
        else
            --onScreenRunning_;
        noteShownWork();
    }
    // The shown work may have ended: what waited for it goes on.
    ready_.notify_all();
}

void JobQueue::waitForShown()
{
    if (!shownBusy_.load(std::memory_order_relaxed))
        return;
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return closed_ || !shownWork(); });
}

void JobQueue::close()
{
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        pictures_.clear();
        side_.clear();
        noteShownWork();
    }
    wakeAll();
}

bool JobQueue::closed() const
{
    std::lock_guard lock(mutex_);
    return closed_;
}

std::size_t JobQueue::size() const
{
    std::lock_guard lock(mutex_);
    return pictures_.size() + side_.size();
}

std::vector<std::string> JobQueue::paths() const
{
    std::lock_guard lock(mutex_);
    std::vector<const DecodeJob*> jobs;
    for (const auto& job : pictures_)
        jobs.push_back(&job);
    for (const auto& job : side_)
        jobs.push_back(&job);
    std::stable_sort(jobs.begin(), jobs.end(), [](const DecodeJob* a, const DecodeJob* b) { return runsBefore(*a, *b); });
    std::vector<std::string> paths;
    for (const DecodeJob* job : jobs)
        paths.push_back(job->path);
    return paths;
}

} // namespace pelamira
