/*
 * Keeps one capture time slot per list position and tells from a photo's two neighbours whether it
 * can be in a burst. One mutex guards the members, and times come with their list's number, so
 * those of an earlier list never land in the open list's slots.
 */
#include "bursts/burst_candidates.h"

#include "bursts/capture_time_reader.h"

namespace pelamira {

void BurstCandidates::open(std::uint64_t list, std::shared_ptr<const std::vector<std::string>> paths)
{
    // Allocated before locking; after the swap the old slots are freed once the lock is gone.
    std::vector<std::int64_t> times(paths ? paths->size() : 0, kUnread);
    std::lock_guard lock(mutex_);
    list_ = list;
    paths_ = std::move(paths);
    times_.swap(times);
}

void BurstCandidates::setGap(std::int64_t gapMs)
{
    std::lock_guard lock(mutex_);
    gapMs_ = gapMs;
}

void BurstCandidates::known(
    std::uint64_t list, const std::vector<std::pair<long long, std::optional<std::int64_t>>>& times)
{
    std::lock_guard lock(mutex_);
    if (list != list_)
        return;
    for (const auto& [position, time] : times)
        if (position >= 0 && position < static_cast<long long>(times_.size()))
            times_[static_cast<std::size_t>(position)] = time.value_or(kNone);
}

bool BurstCandidates::mayBelong(std::uint64_t list, long long position, std::optional<std::int64_t> captureTime)
{
    if (!captureTime)
        return false;
    std::unique_lock lock(mutex_);
    if (list != list_ || position < 0 || position >= static_cast<long long>(times_.size()))
        return true;
    // Kept, so a neighbour asking later need not read this header.
    times_[static_cast<std::size_t>(position)] = *captureTime;
    for (const long long neighbour : { position - 1, position + 1 }) {
        if (neighbour < 0 || neighbour >= static_cast<long long>(times_.size()))
            continue;
        std::int64_t time = times_[static_cast<std::size_t>(neighbour)];
        if (time == kUnread) {
            // Read without the lock: the other threads' questions need not wait for a file.
            const std::shared_ptr<const std::vector<std::string>> paths = paths_;
            // The copied pointer keeps the paths alive if open() replaces them meanwhile, which is
            // why the list number is compared again.
            lock.unlock();
            thread_local CaptureTimeReader reader;
            time = reader.read((*paths)[static_cast<std::size_t>(neighbour)]).value_or(kNone);
            lock.lock();
            if (list != list_)
                return true;
            times_[static_cast<std::size_t>(neighbour)] = time;
        }
        // Either way: a counter that wraps puts the list's order against the clock's.
        if (time != kNone && (time > *captureTime ? time - *captureTime : *captureTime - time) <= gapMs_)
            return true;
    }
    // Neither neighbour is near enough: with a gap of 2000, times 5000 and 7000 belong, 5000 and
    // 7001 do not.
    return false;
}

} // namespace pelamira
