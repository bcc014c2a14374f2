#include "thumbs/job_queue.h"

#include <algorithm>

namespace pelamira {

void JobQueue::push(DecodeJob job)
{
    {
        std::lock_guard lock(mutex_);
        const auto at = std::upper_bound(jobs_.begin(), jobs_.end(), job, runsBefore);
        jobs_.insert(at, std::move(job));
    }
    ready_.notify_one();
}

void JobQueue::assign(std::vector<DecodeJob> jobs)
{
    std::stable_sort(jobs.begin(), jobs.end(), runsBefore);
    {
        std::lock_guard lock(mutex_);
        jobs_.assign(std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end()));
    }
    ready_.notify_all();
}

std::vector<DecodeJob> JobQueue::drain()
{
    std::lock_guard lock(mutex_);
    std::vector<DecodeJob> jobs(std::make_move_iterator(jobs_.begin()), std::make_move_iterator(jobs_.end()));
    jobs_.clear();
    return jobs;
}

namespace {

// A picture on screen now: the view's photo or the grid's page (not work ahead, not side work).
bool forShown(const DecodeJob& job)
{
    return job.tier == 0 && !job.task && job.checks.empty();
}

} // namespace

std::optional<DecodeJob> JobQueue::take(bool wait, bool orCalm)
{
    std::unique_lock lock(mutex_);
    if (wait)
        ready_.wait(lock, [this, orCalm] { return closed_ || !jobs_.empty() || (orCalm && shownRunning_ == 0); });
    if (closed_ || jobs_.empty())
        return std::nullopt;
    DecodeJob job = std::move(jobs_.front());
    jobs_.pop_front();
    if (forShown(job))
        ++shownRunning_;
    return job;
}

void JobQueue::finished(const DecodeJob& job)
{
    if (!forShown(job))
        return;
    {
        std::lock_guard lock(mutex_);
        --shownRunning_;
    }
    ready_.notify_all();
}


void JobQueue::close()
{
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        jobs_.clear();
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
