#include "thumbs/job_queue.h"

#include <algorithm>
#include <iterator>

namespace pelamira {

void JobQueue::push(DecodeJob job)
{
    {
        std::lock_guard lock(mutex_);
        auto& jobs = job.task ? side_ : pictures_;
        const auto at = std::upper_bound(jobs.begin(), jobs.end(), job, runsBefore);
        jobs.insert(at, std::move(job));
    }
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
    }
    ready_.notify_all();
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
    }
    ready_.notify_all();
}

std::vector<DecodeJob> JobQueue::drainPictures()
{
    std::lock_guard lock(mutex_);
    std::vector<DecodeJob> jobs(std::make_move_iterator(pictures_.begin()), std::make_move_iterator(pictures_.end()));
    pictures_.clear();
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
    const auto none = [this] { return pictures_.empty() && side_.empty(); };
    if (wait)
        ready_.wait(lock, [&] { return closed_ || !none() || (orCalm && shownRunning_ == 0); });
    if (closed_ || none())
        return std::nullopt;
    auto& from = side_.empty() || (!pictures_.empty() && !runsBefore(side_.front(), pictures_.front()))
        ? pictures_
        : side_;
    DecodeJob job = std::move(from.front());
    from.pop_front();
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
        pictures_.clear();
        side_.clear();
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
