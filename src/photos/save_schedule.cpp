/*
 * Gathers a run of changes into one delayed call of the save function, timed from the latest
 * change and the oldest unsaved one.
 */
#include "photos/save_schedule.h"

#include <algorithm>

namespace pelamira {

SaveSchedule::SaveSchedule(Timer& timer, std::function<void()> save)
    : timer_(timer)
    , save_(std::move(save))
{
}

SaveSchedule::~SaveSchedule()
{
    timer_.stop();
}

void SaveSchedule::changed()
{
    const std::int64_t now = timer_.nowMs();
    if (!firstChange_)
        firstChange_ = now;
    // Changes at 0 and 400 ms give min(900, 750): the save is due at 750.
    const std::int64_t due = std::min(now + kPauseMs, *firstChange_ + kLongestWaitMs);
    timer_.start(std::max<std::int64_t>(0, due - now), [this] { fire(); });
}

void SaveSchedule::cancel()
{
    timer_.stop();
    firstChange_.reset();
}

void SaveSchedule::fire()
{
    // Reset before the save, so that a change made during it starts a new wait.
    firstChange_.reset();
    save_();
}

} // namespace pelamira
