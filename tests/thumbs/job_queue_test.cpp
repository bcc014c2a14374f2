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

} // namespace
} // namespace pelamira
