#include "thumbs/decode_executor.h"

#include "thumbs/job_queue.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <functional>

namespace pelamira {

namespace {

constexpr std::size_t kMaxWaitingStores = 16;

// On Linux the nice value belongs to each thread, so this lowers only the calling thread, by a few
// steps from where the program runs.
void lowerThisThreadsPriority()
{
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, thread, std::min(now + 5, 19));
}

} // namespace

ThreadPoolExecutor::ThreadPoolExecutor(int threads)
    : threadCount_(threads > 0 ? threads : std::max(1, static_cast<int>(std::thread::hardware_concurrency())))
{
}

ThreadPoolExecutor::~ThreadPoolExecutor()
{
    stop();
}

void ThreadPoolExecutor::start(JobQueue& queue, Deliver deliver)
{
    for (int i = 0; i < threadCount_; ++i) {
        threads_.emplace_back([&queue, deliver] {
            JobReaders readers;
            while (auto job = queue.takeShown()) {
                auto store = runDecodeJob(*job, readers, deliver);
                queue.finished(*job);
                // The failure entry of a broken photo that the view shows: rare, and tiny.
                if (store)
                    store();
            }
        });
    }
    for (int i = 0; i < threadCount_; ++i) {
        threads_.emplace_back([&queue, deliver] {
            lowerThisThreadsPriority();
            JobReaders readers;
            readers.thumbs.setCancelCheckHook([&queue] { queue.waitForShown(); });
            readers.previews.setCancelCheckHook([&queue] { queue.waitForShown(); });
            // Failure entries for the shared cache are written when no picture is waiting and none
            // on screen is being made on another thread, as the thumbnails' own writes (jobs that
            // wait for calm) are: a page's pictures, and those of the pages ahead, are not held up
            // by them. Those still unwritten when the loader goes are dropped (the next visit
            // writes them).
            std::deque<std::function<void()>> stores;
            for (;;) {
                if (auto job = queue.takeOther(true, !stores.empty())) {
                    auto store = runDecodeJob(*job, readers, deliver);
                    queue.finished(*job);
                    if (store)
                        stores.push_back(std::move(store));
                    // A few, never a folder's worth.
                    if (stores.size() > kMaxWaitingStores) {
                        stores.front()();
                        stores.pop_front();
                    }
                } else if (queue.closed()) {
                    break;
                } else if (!stores.empty()) {
                    stores.front()();
                    stores.pop_front();
                }
            }
        });
    }
}

void ThreadPoolExecutor::stop()
{
    for (auto& thread : threads_)
        if (thread.joinable())
            thread.join();
    threads_.clear();
}

} // namespace pelamira
