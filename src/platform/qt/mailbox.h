#pragma once

#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <utility>

namespace pelamira {

// Where work on other threads hands its results to an object that lives on its own thread. Shared
// with that work, it outlives the object: results of work still running when the object goes (it
// closes the mailbox first) go nowhere, and results posted before reach it only while it exists.
template <class Owner> class Mailbox {
public:
    explicit Mailbox(Owner* owner)
        : owner_(owner)
    {
    }
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    // No result is posted from now on (the owner calls it as it goes).
    void close()
    {
        std::lock_guard lock(mutex_);
        owner_ = nullptr;
    }

    // Runs `deliver(owner)` on the owner's thread, from any thread, while the owner is there.
    template <class Deliver> void post(Deliver deliver)
    {
        std::lock_guard lock(mutex_);
        if (Owner* owner = owner_)
            QMetaObject::invokeMethod(
                owner, [owner, deliver = std::move(deliver)]() mutable { deliver(*owner); },
                Qt::QueuedConnection);
    }

private:
    std::mutex mutex_;
    Owner* owner_;
};

} // namespace pelamira
