#pragma once

#include "platform/timer.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace pelamira {

// When to save after changes: once the changes have paused for a moment, so that a burst of
// clicks or typed letters gives one write, and never later than three quarters of a second after
// the oldest change not saved yet, so that with the write itself every change is on the disk
// within a second, also while the changes never pause.
class SaveSchedule {
public:
    static constexpr std::int64_t kPauseMs = 500;
    static constexpr std::int64_t kLongestWaitMs = 750;

    SaveSchedule(Timer& timer, std::function<void()> save);
    ~SaveSchedule();
    SaveSchedule(const SaveSchedule&) = delete;
    SaveSchedule& operator=(const SaveSchedule&) = delete;

    // A change was made: the save is (re)set to come after the pause.
    void changed();
    // Saved another way (or nothing left to save): the pending save is dropped.
    void cancel();
    bool pending() const { return firstChange_.has_value(); }

private:
    void fire();

    Timer& timer_;
    std::function<void()> save_;
    // The first change that is not saved yet.
    std::optional<std::int64_t> firstChange_;
};

} // namespace pelamira
