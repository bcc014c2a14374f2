#pragma once

#include "platform/timer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace pelamira::test {

// A timer on a clock that moves only when the test says so.
class ManualTimer : public Timer {
public:
    std::int64_t nowMs() const override { return now_; }
    void start(std::int64_t delayMs, std::function<void()> fire) override
    {
        due_ = now_ + delayMs;
        fire_ = std::move(fire);
        starts.push_back(delayMs);
    }
    void stop() override
    {
        due_.reset();
        fire_ = nullptr;
    }

    // Moves the clock on, firing the pending call when its moment is passed on the way.
    void advance(std::int64_t ms)
    {
        const std::int64_t until = now_ + ms;
        while (due_ && *due_ <= until) {
            now_ = *due_;
            due_.reset();
            auto fire = std::move(fire_);
            fire_ = nullptr;
            fire();
        }
        now_ = until;
    }
    bool pending() const { return due_.has_value(); }
    // The moment the pending call is due.
    std::optional<std::int64_t> due() const { return due_; }

    // Every delay the timer was started with.
    std::vector<std::int64_t> starts;

private:
    std::int64_t now_ = 1000;
    std::optional<std::int64_t> due_;
    std::function<void()> fire_;
};

} // namespace pelamira::test
