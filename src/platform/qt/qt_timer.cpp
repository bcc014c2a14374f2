#include "platform/qt/qt_timer.h"

#include <algorithm>

namespace pelamira {

QtTimer::QtTimer()
{
    clock_.start();
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // The call may start the timer again; it must not find itself replaced under its feet.
        auto fire = std::move(fire_);
        fire_ = nullptr;
        if (fire)
            fire();
    });
}

std::int64_t QtTimer::nowMs() const
{
    return clock_.elapsed();
}

void QtTimer::start(std::int64_t delayMs, std::function<void()> fire)
{
    fire_ = std::move(fire);
    timer_.start(static_cast<int>(std::clamp<std::int64_t>(delayMs, 0, 24 * 3600 * 1000)));
}

void QtTimer::stop()
{
    timer_.stop();
    fire_ = nullptr;
}

} // namespace pelamira
