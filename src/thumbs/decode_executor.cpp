#include "thumbs/decode_executor.h"

#include "thumbs/job_queue.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pelamira {

namespace {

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
            lowerThisThreadsPriority();
            JobReaders readers;
            while (auto job = queue.take(true))
                runDecodeJob(*job, readers, deliver);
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
