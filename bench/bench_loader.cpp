// Thumbnails decoded off the GUI thread: decode_page_parallel (a page through the loader
// against the djpeg loop), page_flip_prefetched (a page move onto a page decoded ahead),
// event_loop_stall (how late a 5 ms timer fires while a page of 24 MP photos decodes) and
// page_memory_24mp (peak memory while paging through 24 MP photos).
#include "bench_util.h"
#include "bench_window.h"
#include "photo_maker.h"

#include "platform/files.h"
#include "thumbs/thumb_loader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace pelamira::bench {
namespace {

constexpr int kRuns = 5;
constexpr int kPage = 20;

// A page of 12 MP photos through a fresh loader (one thread per core) until every picture is in.
double loaderPageMs(const std::vector<std::string>& paths)
{
    ThumbLoader loader;
    // This figure is the decode's: the shared cache would serve every run after the first.
    loader.setSharedThumbnails(nullptr);
    std::vector<ThumbWant> wanted;
    for (std::size_t i = 0; i < paths.size(); ++i)
        wanted.push_back({ paths[i], static_cast<long long>(i), 0, QSize(320, 250) });
    return timeMs([&] {
        loader.want(1, wanted);
        while (!loader.idle())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
}

void decodePageParallel(const std::string& scratch)
{
    const std::string folder = scratch + "/p12";
    makePath(folder);
    std::printf("decode_page_parallel: making %d photos of 4000 x 3000 ...\n", kPage);
    std::fflush(stdout);
    const auto paths = makePhotos(kPage, folder, "photo", 4000, 3000, false);
    const std::string command = djpegLoop(paths);
    loaderPageMs(paths); // warm-up: page cache, thread start
    shell(command);
    std::vector<double> ours, ref;
    for (int run = 0; run < kRuns; ++run) {
        ours.push_back(loaderPageMs(paths));
        ref.push_back(timeMs([&] { shell(command); }));
    }
    const int threads = ThreadPoolExecutor().threadCount();
    std::printf(
        "  page of %d through the loader (%d threads, stretched to 320 x 250): %.1f ms; djpeg loop %.1f ms\n",
        kPage, threads, median(ours), median(ref));
    printResult("decode_page_parallel", median(ours), median(ref),
        "threads=" + std::to_string(threads) + " photos=20 size=4000x3000");
}

// 100 photos of 12 MP (5 pages at 5 x 4, grid 1600 x 1000): four page moves forward, four back,
// each after the page ahead has been decoded; time from the click until the new page is painted.
void pageFlipPrefetched(const std::string& scratch)
{
    const std::string source = scratch + "/flip-source";
    const std::string folder = scratch + "/flip";
    makePath(source);
    makePath(folder);
    std::printf("page_flip_prefetched: making 20 photos of 4000 x 3000, linked as 100 ...\n");
    std::fflush(stdout);
    linkCopies(makePhotos(kPage, source, "photo", 4000, 3000, false), folder, 5);
    SilentDialogs dialogs;
    auto form = makeWindow(dialogs, scratch, folder, 5, 4, 1600, 1000);
    form->FormActivate();
    waitIdle(*form);
    std::vector<double> flips;
    int readyAtOnce = 0;
    for (QPushButton* button : { form->BitBtn3, form->BitBtn3, form->BitBtn3, form->BitBtn3, form->BitBtn2,
             form->BitBtn2, form->BitBtn2, form->BitBtn2 }) {
        waitIdle(*form);
        bool atOnce = false;
        flips.push_back(timeMs([&] {
            button->click(); // paints the new page before it returns
            atOnce = pageShown(*form);
            waitPageShown(*form);
        }));
        readyAtOnce += atOnce;
    }
    std::printf("  page moves:");
    for (double ms : flips)
        std::printf(" %.1f", ms);
    std::printf(" ms (%d of %zu pages complete at the first paint)\n", readyAtOnce, flips.size());
    printResult("page_flip_prefetched", median(flips), -1,
        "flips=" + std::to_string(flips.size())
            + " max_ms=" + std::to_string(*std::max_element(flips.begin(), flips.end())));
}

struct StallRun {
    double worstLateMs = 0;
    double fullMs = 0;
    int ticks = 0;
};

// Opens a window on the folder while a 5 ms timer runs; measures how late the timer fires at worst
// until the page is complete.
StallRun stallRun(const std::string& scratch, const std::string& folder)
{
    SilentDialogs dialogs;
    auto form = makeWindow(dialogs, scratch, folder, 5, 4, 1600, 1000);
    QCoreApplication::processEvents();
    StallRun result;
    QElapsedTimer clock;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    qint64 last = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        result.worstLateMs = std::max(result.worstLateMs, (now - last) / 1e6 - 5.0);
        last = now;
        ++result.ticks;
    });
    clock.start();
    timer.start(5);
    last = clock.nsecsElapsed();
    QTimer::singleShot(0, form.get(), [&form] { form->FormActivate(); });
    QCoreApplication::processEvents();
    waitPageShown(*form);
    result.fullMs = clock.nsecsElapsed() / 1e6;
    timer.stop();
    return result;
}

void eventLoopStall(const std::string& scratch)
{
    const std::string folder = scratch + "/stall";
    makePath(folder);
    std::printf("event_loop_stall: making 10 baseline and 10 progressive photos of 6000 x 4000 ...\n");
    std::fflush(stdout);
    std::vector<std::string> paths = makePhotos(10, folder, "base", 6000, 4000, false);
    for (const auto& path : makePhotos(10, folder, "prog", 6000, 4000, true))
        paths.push_back(path);
    std::sort(paths.begin(), paths.end());
    const std::string command = djpegLoop(paths);
    shell(command); // warm-up
    std::vector<double> late, full, ref;
    for (int run = 0; run < kRuns; ++run) {
        const StallRun r = stallRun(scratch, folder);
        late.push_back(r.worstLateMs);
        full.push_back(r.fullMs);
        ref.push_back(timeMs([&] { shell(command); }));
        std::printf("  run %d: worst lateness %.1f ms over %d ticks, page complete after %.0f ms (djpeg loop "
                    "%.0f ms)\n",
            run + 1, r.worstLateMs, r.ticks, r.fullMs, ref.back());
    }
    char extra[160];
    std::snprintf(extra, sizeof extra, "page_full_ms=%.0f djpeg_loop_ms=%.0f full_ratio=%.3f", median(full),
        median(ref), median(full) / median(ref));
    printResult("event_loop_stall", median(late), -1, extra);
}

// 100 photos of 24 MP (half progressive; 20 files linked five times), 5 x 4: from the first page
// to the fifth and back again, each page move after the page ahead is decoded.
void pageMemory24(const std::string& scratch)
{
    const std::string source = scratch + "/mem-source";
    const std::string folder = scratch + "/mem";
    makePath(source);
    makePath(folder);
    std::printf(
        "page_memory_24mp: making 10 baseline and 10 progressive photos of 6000 x 4000, linked as 100 ...\n");
    std::fflush(stdout);
    std::vector<std::string> photos = makePhotos(10, source, "base", 6000, 4000, false);
    for (const auto& path : makePhotos(10, source, "prog", 6000, 4000, true))
        photos.push_back(path);
    linkCopies(photos, folder, 5);

    ::malloc_trim(0);
    const double before = currentRssMiB();
    const bool reset = resetPeak();
    SilentDialogs dialogs;
    auto form = makeWindow(dialogs, scratch, folder, 5, 4, 1600, 1000);
    form->FormActivate();
    waitIdle(*form);
    double cacheMiB = 0;
    for (QPushButton* button : { form->BitBtn3, form->BitBtn3, form->BitBtn3, form->BitBtn3, form->BitBtn2,
             form->BitBtn2, form->BitBtn2, form->BitBtn2 }) {
        button->click();
        waitIdle(*form);
        cacheMiB = std::max(cacheMiB, form->thumbLoader().cache().bytes() / 1048576.0);
    }
    const double peak = highWaterRssMiB();
    const double budget = ThumbCache::defaultBudget() / 1048576.0;
    printMemory(*form, before, peak, reset, cacheMiB);
    char extra[200];
    std::snprintf(extra, sizeof extra,
        "peak_rss_mib=%.1f budget_mib=%.0f cache_mib=%.1f rss_before_mib=%.1f within=%s", peak, budget,
        cacheMiB, before, peak <= budget + 100 ? "yes" : "no");
    printResult("page_memory_24mp", 0, -1, extra);
}

static Registration regParallel = applicationFigure("decode_page_parallel", decodePageParallel);
static Registration regFlip = applicationFigure("page_flip_prefetched", pageFlipPrefetched);
static Registration regStall = applicationFigure("event_loop_stall", eventLoopStall);
static Registration regMemory = applicationFigure("page_memory_24mp", pageMemory24);

} // namespace
} // namespace pelamira::bench
