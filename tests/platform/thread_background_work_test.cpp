/*
 * Runs work through ThreadBackgroundWork and checks on which thread the work and its end are
 * heard, and how often. The first test holds the work back with a flag, lets it go and hears the
 * end once through the event loop and once through finish(). The second starts a piece from the
 * end of another and then destroys the object while that piece is still unheard.
 */
#include "platform/qt/thread_background_work.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace pelamira {
namespace {

TEST(ThreadBackgroundWorkTest, WorkRunsOnAnotherThreadAndItsEndIsHeardOnceOnTheStartingThread)
{
    struct Way {
        const char* what;
        bool finishEarly; // heard through finish() rather than the event loop
    };
    for (const Way way : { Way { "through the event loop", false }, Way { "through finish()", true } }) {
        SCOPED_TRACE(way.what);
        ThreadBackgroundWork work;
        std::atomic<bool> release { false };
        std::thread::id workedOn;
        std::thread::id heardOn;
        int heard = 0;
        work.run(
            [&] {
                workedOn = std::this_thread::get_id();
                // Spinning until the flag is set keeps the work unfinished, so busy() must be true
                // and processEvents() can find no end to deliver.
                while (!release)
                    std::this_thread::yield();
            },
            [&] {
                heardOn = std::this_thread::get_id();
                ++heard;
            });
        EXPECT_TRUE(work.busy());
        QCoreApplication::processEvents();
        EXPECT_EQ(heard, 0);
        release = true;
        if (way.finishEarly)
            work.finish();
        else
            EXPECT_TRUE(QTest::qWaitFor([&] { return heard > 0; }, 10000));
        EXPECT_FALSE(work.busy());
        // The end queued for the event loop is not heard a second time.
        QTest::qWait(20);
        EXPECT_EQ(heard, 1);
        EXPECT_NE(workedOn, std::this_thread::get_id());
        EXPECT_EQ(heardOn, std::this_thread::get_id());
    }
}

TEST(ThreadBackgroundWorkTest, TheNextPieceMayStartFromTheEndOfTheLastAndGoingAwayWaitsWithoutHearing)
{
    int heard = 0;
    std::atomic<int> worked { 0 };
    {
        ThreadBackgroundWork work;
        work.run([&] { ++worked; },
            [&] {
                ++heard;
                // Starting from inside the end callback requires that the first piece no longer
                // counts as running by then.
                work.run([&] { ++worked; }, [&] { ++heard; });
            });
        EXPECT_TRUE(QTest::qWaitFor([&] { return heard == 1; }, 10000));
        EXPECT_TRUE(work.busy());
    }
    // Leaving the block waited for the second piece, so both ran, but its end is dropped: heard
    // stays 1 even after the event loop has had time to deliver it.
    EXPECT_EQ(worked, 2);
    QTest::qWait(20);
    EXPECT_EQ(heard, 1);
}

} // namespace
} // namespace pelamira
