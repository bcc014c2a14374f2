/*
 * Runs one piece of work at a time on a thread and reports its end once, either by a call queued
 * to the starting thread or directly from finish().
 */
#include "platform/qt/thread_background_work.h"

#include <QMetaObject>

#include <utility>

namespace pelamira {

ThreadBackgroundWork::~ThreadBackgroundWork()
{
    if (thread_.joinable())
        thread_.join();
}

void ThreadBackgroundWork::run(std::function<void()> work, std::function<void()> done)
{
    // Assigning to a std::thread that is still joinable would terminate the program.
    if (thread_.joinable())
        thread_.join();
    done_ = std::move(done);
    const std::uint64_t piece = ++piece_;
    thread_ = std::thread([this, piece, work = std::move(work)] {
        work();
        QMetaObject::invokeMethod(
            &receiver_, [this, piece] { heard(piece); }, Qt::QueuedConnection);
    });
}

void ThreadBackgroundWork::finish()
{
    if (!done_)
        return;
    thread_.join();
    heard(piece_);
}

void ThreadBackgroundWork::heard(std::uint64_t piece)
{
    // When finish() has heard piece 3, its queued call still arrives later: it finds done_ empty,
    // or piece_ at 4, and does nothing.
    if (piece != piece_ || !done_)
        return;
    // Not busy any more before `done` runs: it may start the next piece.
    std::exchange(done_, nullptr)();
}

} // namespace pelamira
