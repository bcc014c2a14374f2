#include "thumbs/job_queue.h"

#include <algorithm>

namespace pelamira {

void JobQueue::push(DecodeJob job)
{
    {
        std::lock_guard lock(mutex_);
        const auto at = std::upper_bound(jobs_.begin(), jobs_.end(), job, runsBefore);
        jobs_.insert(at, std::move(job));
        noteShownWork();
    }
    // Threads of both kinds wait on the same condition: the one woken must be able to take it.
    ready_.notify_all();
}

void JobQueue::assign(std::vector<DecodeJob> jobs)
{
    std::stable_sort(jobs.begin(), jobs.end(), runsBefore);
    {
        std::lock_guard lock(mutex_);
        jobs_.assign(std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end()));
        noteShownWork();
    }
    ready_.notify_all();
}

std::vector<DecodeJob> JobQueue::drain()
{
    std::lock_guard lock(mutex_);
    std::vector<DecodeJob> jobs(std::make_move_iterator(jobs_.begin()), std::make_move_iterator(jobs_.end()));
    jobs_.clear();
    noteShownWork();
    return jobs;
}

std::optional<DecodeJob> JobQueue::take(bool wait)
{
    std::unique_lock lock(mutex_);
    if (wait)
        ready_.wait(lock, [this] { return closed_ || !jobs_.empty(); });
    if (closed_ || jobs_.empty())
        return std::nullopt;
    DecodeJob job = std::move(jobs_.front());
    jobs_.pop_front();
    noteShownWork();
    return job;
}

std::optional<DecodeJob> JobQueue::takeShown()
{
    std::unique_lock lock(mutex_);
    // Shown pictures sort first (rank and tier 0), so one waiting is at the front.
    ready_.wait(lock, [this] { return closed_ || (!jobs_.empty() && shown(jobs_.front())); });
    if (closed_)
        return std::nullopt;
    DecodeJob job = std::move(jobs_.front());
    jobs_.pop_front();
    ++shownRunning_;
    noteShownWork();
    return job;
}

std::optional<DecodeJob> JobQueue::takeOther(bool wait)
{
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this, wait] { return closed_ || (!shownWork() && (!wait || !jobs_.empty())); });
    if (closed_ || jobs_.empty())
        return std::nullopt;
    DecodeJob job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
}

void JobQueue::finished(const DecodeJob& job)
{
    if (!shown(job))
        return;
    {
        std::lock_guard lock(mutex_);
        --shownRunning_;
        noteShownWork();
    }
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
        jobs_.clear();
        noteShownWork();
    }
    ready_.notify_all();
}

bool JobQueue::closed() const
{
    std::lock_guard lock(mutex_);
    return closed_;
}

std::size_t JobQueue::size() const
{
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

std::vector<std::string> JobQueue::paths() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    for (const auto& job : jobs_)
        paths.push_back(job.path);
    return paths;
}

} // namespace pelamira
