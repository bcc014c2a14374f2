#pragma once

#include "platform/timer.h"

#include <QElapsedTimer>
#include <QTimer>

namespace pelamira {

// The timer of the event loop: fires while the loop runs (modal boxes included).
class QtTimer : public Timer {
public:
    QtTimer();

    std::int64_t nowMs() const override;
    void start(std::int64_t delayMs, std::function<void()> fire) override;
    void stop() override;

private:
    QElapsedTimer clock_;
    QTimer timer_;
    std::function<void()> fire_;
};

} // namespace pelamira
