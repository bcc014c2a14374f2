#pragma once

#include "platform/timer.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace pelamira {

// When to save after changes: once the changes have paused for a moment, so that a burst of
// clicks or typed letters gives one write, and never later than a second after the last change.
// Changes that never pause still reach the disk every couple of seconds.
class SaveSchedule {
public:
    static constexpr std::int64_t kPauseMs = 500;
    static constexpr std::int64_t kLongestWaitMs = 2000;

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
