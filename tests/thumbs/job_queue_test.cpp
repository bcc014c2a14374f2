#include "thumbs/job_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace pelamira::test {
namespace {

DecodeJob jobOf(int tier, bool side = false)
{
    DecodeJob job;
    job.tier = tier;
    if (side)
        job.task = [](const std::atomic<bool>&) {};
    return job;
}

// A thread with thumbnails to write waits while another makes a picture on screen, and writes them
// once it is done; work ahead or side work does not hold the writes back.
TEST(JobQueueTest, WritesWaitWhileAPictureOnScreenIsMade)
{
    using namespace std::chrono_literals;
    for (const auto& [tier, side, holds] : { std::tuple { 0, false, true }, { 1, false, false }, { 0, true, false } }) {
        SCOPED_TRACE("tier " + std::to_string(tier) + (side ? ", side work" : ""));
        JobQueue queue;
        queue.push(jobOf(tier, side));
        const auto running = queue.take(false);
        ASSERT_TRUE(running);
        auto writer = std::async(std::launch::async, [&queue] { return queue.take(true, true).has_value(); });
        EXPECT_EQ(writer.wait_for(50ms) == std::future_status::timeout, holds);
        queue.finished(*running);
        ASSERT_EQ(writer.wait_for(5s), std::future_status::ready);
        EXPECT_FALSE(writer.get()); // nothing to take: the writes go on
    }

    // A new job wakes a waiting writer at once.
    JobQueue queue;
    queue.push(jobOf(0));
    const auto running = queue.take(false);
    auto writer = std::async(std::launch::async, [&queue] { return queue.take(true, true).has_value(); });
    queue.push(jobOf(0));
    ASSERT_EQ(writer.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(writer.get());
}

} // namespace
} // namespace pelamira::test
