#include "thumbs/job_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace pelamira {
namespace {

using namespace std::chrono_literals;

DecodeJob jobOf(std::uint64_t id, int rank, int tier)
{
    DecodeJob job;
    job.id = id;
    job.path = "/p/" + std::to_string(id) + ".jpg";
    job.rank = rank;
    job.tier = tier;
    return job;
}

TEST(JobQueueTest, OtherWorkWaitsWhileAShownPictureWaitsOrIsMade)
{
    JobQueue queue;
    queue.push(jobOf(1, 1, 0)); // the grid's page
    queue.push(jobOf(2, 0, 1)); // the view's next photo
    queue.push(jobOf(3, 0, 0)); // the view's photo

    // Neither other work nor a pause point goes on while the shown picture waits ...
    auto other = std::async(std::launch::async, [&] { return queue.takeOther(true); });
    auto paused = std::async(std::launch::async, [&] { queue.waitForShown(); });
    EXPECT_EQ(other.wait_for(50ms), std::future_status::timeout);
    EXPECT_EQ(paused.wait_for(0ms), std::future_status::timeout);

    // ... nor while it is made.
    const auto shown = queue.takeShown();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->id, 3u);
    EXPECT_EQ(other.wait_for(50ms), std::future_status::timeout);
    EXPECT_EQ(paused.wait_for(0ms), std::future_status::timeout);

    queue.finished(*shown);
    const auto next = other.get();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->id, 2u); // the neighbour, then the grid, in their order
    paused.get();
    EXPECT_EQ(queue.takeOther(false)->id, 1u);
    EXPECT_FALSE(queue.takeOther(false)); // nothing left, and nothing shown to wait for

    // A closed queue lets every waiting thread go.
    auto shownTaker = std::async(std::launch::async, [&] { return queue.takeShown(); });
    queue.push(jobOf(4, 0, 0));
    const auto fourth = shownTaker.get();
    ASSERT_TRUE(fourth);
    auto blocked = std::async(std::launch::async, [&] { return queue.takeOther(false); });
    EXPECT_EQ(blocked.wait_for(50ms), std::future_status::timeout);
    queue.close();
    EXPECT_FALSE(blocked.get());
    EXPECT_FALSE(queue.takeShown());
    queue.waitForShown();
}

// A check of the cached files goes before everything; the view's photo waits behind it. Once another
// thread has taken the check, a thread that takes only shown pictures must get the photo.
TEST(JobQueueTest, AShownPictureBehindACheckReachesItsThread)
{
    JobQueue queue;
    auto shownTaker = std::async(std::launch::async, [&] { return queue.takeShown(); });
    DecodeJob check = jobOf(1, -1, 0);
    check.checks.push_back({});
    std::vector<DecodeJob> jobs;
    jobs.push_back(std::move(check));
    jobs.push_back(jobOf(2, 0, 0));
    queue.assignPictures(std::move(jobs));
    EXPECT_EQ(shownTaker.wait_for(50ms), std::future_status::timeout);
    const auto taken = queue.takeOther(false);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->id, 1u);
    ASSERT_EQ(shownTaker.wait_for(5s), std::future_status::ready);
    const auto shown = shownTaker.get();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->id, 2u);
    queue.close();
}

DecodeJob pictureOf(int rank, int tier, bool side = false)
{
    DecodeJob job;
    job.rank = rank;
    job.tier = tier;
    if (side)
        job.task = [](const std::atomic<bool>&) {};
    return job;
}

// Work running on another thread, and whether it holds back what waits for calm.
struct CalmCase {
    const char* what;
    int rank, tier;
    bool side, holds;
};
const CalmCase kCalmCases[] = { { "the view's photo", 0, 0, false, true }, { "the grid's page", 1, 0, false, true },
    { "the next page", 1, 1, false, false }, { "side work", 1, 0, true, false } };

// A thread with thumbnails to write waits while another makes a picture on screen (the view's or
// the grid page's), and writes them once it is done; work ahead or side work does not hold the
// writes back. The same whichever way the writing thread takes its work.
TEST(JobQueueTest, WritesWaitWhileAPictureOnScreenIsMade)
{
    const auto& cases = kCalmCases;
    for (const bool other : { false, true }) {
        const auto write = [other](JobQueue& queue) {
            return (other ? queue.takeOther(true, true) : queue.take(true, true)).has_value();
        };
        for (const CalmCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (other ? ", takeOther" : ", take"));
            JobQueue queue;
            queue.push(pictureOf(c.rank, c.tier, c.side));
            const auto running = queue.take(false);
            ASSERT_TRUE(running);
            auto writer = std::async(std::launch::async, [&] { return write(queue); });
            EXPECT_EQ(writer.wait_for(50ms) == std::future_status::timeout, c.holds);
            queue.finished(*running);
            ASSERT_EQ(writer.wait_for(5s), std::future_status::ready);
            EXPECT_FALSE(writer.get()); // nothing to take: the writes go on
        }

        // A new job wakes a waiting writer at once.
        JobQueue queue;
        queue.push(pictureOf(1, 0));
        const auto running = queue.take(false);
        auto writer = std::async(std::launch::async, [&] { return write(queue); });
        queue.push(pictureOf(1, 0));
        ASSERT_EQ(writer.wait_for(5s), std::future_status::ready);
        EXPECT_TRUE(writer.get());
    }
}

// A job that waits for calm (a thumbnail's write for the desktop's cache) is not handed out while
// a picture on screen is being made, by any way of taking work, even with no other job left; it is
// once that picture is done, and a thread waiting for work is woken for it.
TEST(JobQueueTest, AJobThatWaitsForCalmIsTakenOnlyOnceNothingOnScreenIsMade)
{
    const auto calm = [] {
        DecodeJob job = pictureOf(2, 0, true);
        job.whenCalm = true;
        return job;
    };
    for (const CalmCase& c : kCalmCases) {
        SCOPED_TRACE(c.what);
        JobQueue queue;
        queue.push(pictureOf(c.rank, c.tier, c.side));
        const auto running = queue.take(false);
        ASSERT_TRUE(running);
        queue.push(calm());
        EXPECT_EQ(queue.take(false).has_value(), !c.holds);
        if (!c.holds)
            continue;
        auto waiting = std::async(std::launch::async, [&] { return queue.takeOther(true); });
        EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
        queue.finished(*running);
        ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
        const auto taken = waiting.get();
        ASSERT_TRUE(taken);
        EXPECT_TRUE(taken->whenCalm);
    }
}

} // namespace
} // namespace pelamira
