#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace pelamira::test {

// Runs `work` on a thread of its own and waits at most `limit` for it. False when it did not end
// in time: the thread is then left behind (stuck in a system call, it cannot be ended), so that a
// test that would hang fails instead.
inline bool endsWithin(std::chrono::milliseconds limit, std::function<void()> work)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    std::thread([done, work = std::move(work)] {
        work();
        done->set_value();
    }).detach();
    return ended.wait_for(limit) == std::future_status::ready;
}

} // namespace pelamira::test
