// The compare view: compare_open_2x24mp (C on the grid until both panes show their own pictures of
// two 24 MP photos, against djpeg of both at the same scales one after the other),
// compare_step_prefetched (Right in the active pane onto a photo decoded ahead, until it is painted)
// and compare_memory_4x24mp (peak memory while four panes at 100 % step through 20 photos of 24 MP).
#include "bench_util.h"
#include "bench_window.h"
#include "photo_maker.h"

#include "platform/files.h"
#include "thumbs/decode_job.h"
#include "thumbs/thumb_loader.h"
#include "view/photo_panes.h"

#include <QCoreApplication>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace pelamira::bench {
namespace {

constexpr int kRuns = 7;
// A window whose compare view is 1920 x 1080 and more: two panes of about 952 x 1022 pixels.
constexpr int kWindowWidth = 1920;
constexpr int kWindowHeight = 1080 + 80;

// The paints of the compare view in which the panes all show their own pictures (no thumbnail
// standing in).
PaintCounter panesPainted(TForm1& form, std::vector<int> panes)
{
    return PaintCounter([&form, panes] {
        return std::all_of(panes.begin(), panes.end(), [&form](int pane) {
            return form.compareView()->showsPicture(pane) && !form.compareView()->showsStandIn(pane);
        });
    });
}

std::unique_ptr<TForm1> compareWindow(Dialogs& dialogs, const std::string& scratch, const std::string& folder)
{
    auto form = makeWindow(dialogs, scratch, folder, 3, 2, kWindowWidth, kWindowHeight - 130);
    form->resize(kWindowWidth, kWindowHeight);
    form->FormActivate();
    waitIdle(*form);
    return form;
}

// The decoding threads' part alone: both photos decoded for their panes, at once on two threads of
// their own or one after the other on one, with fresh decoders (not lowered in priority as the
// loader's threads are).
double timeJobs(const std::vector<std::string>& photos, QSize pane, bool atOnce)
{
    const auto decode = [pane](const std::string& path) {
        JobReaders readers;
        DecodeJob job;
        job.path = path;
        job.kind = PictureKind::Preview;
        job.target = { pane, false };
        runDecodeJob(job, readers);
    };
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        times.push_back(timeMs([&] {
            std::vector<std::thread> threads;
            for (const auto& path : photos) {
                if (atOnce)
                    threads.emplace_back([&decode, &path] { decode(path); });
                else
                    decode(path);
            }
            for (auto& thread : threads)
                thread.join();
        }));
    }
    return median(times);
}

void compareOpen2x24(const std::string& scratch)
{
    std::printf("compare_open_2x24mp: making two baseline photos of 6000 x 4000 ...\n");
    std::fflush(stdout);
    const std::string folder = scratch + "/compare-open";
    makePath(folder);
    const std::vector<std::string> photos = makePhotos(2, folder, "open", 6000, 4000, false);
    SilentDialogs dialogs;
    std::vector<double> ours, ref;
    int eighths = 0;
    QSize pane;
    for (int run = -1; run < kRuns; ++run) {
        // A fresh window each time: the pictures for the panes are decoded from the files.
        auto form = compareWindow(dialogs, scratch, folder);
        PaintCounter counter = panesPainted(*form, { 0, 1 });
        const double ms = timeMs([&] {
            press(form->DrawGrid1, Qt::Key_C);
            counter.watch(form->compareView());
            waitPainted(counter);
        });
        eighths = form->thumbLoader().findPreview(photos[0])->eighths;
        pane = form->compareView()->pictureArea(0);
        const int eighths1 = form->thumbLoader().findPreview(photos[1])->eighths;
        const double refMs = timeMs([&] {
            shell(djpegLoop({ photos[0] }, eighths, false));
            shell(djpegLoop({ photos[1] }, eighths1, false));
        });
        if (run >= 0) { // the first pair warms the page cache and the libraries
            ours.push_back(ms);
            ref.push_back(refMs);
        }
        waitIdle(*form);
    }
    std::printf("  runs (ours / djpeg ms):");
    for (std::size_t i = 0; i < ours.size(); ++i)
        std::printf(" %.0f/%.0f", ours[i], ref[i]);
    const double jobs = timeJobs(photos, pane, true);
    const double oneByOne = timeJobs(photos, pane, false);
    std::printf(
        "\n  both decoded at once on two threads of their own: %.1f ms; one after the other: %.1f ms\n", jobs,
        oneByOne);
    printResult("compare_open_2x24mp", median(ours), median(ref),
        "eighths=" + std::to_string(eighths) + " jobs_ms=" + std::to_string(jobs)
            + " jobs_one_by_one_ms=" + std::to_string(oneByOne) + " pane=" + std::to_string(pane.width())
            + "x" + std::to_string(pane.height())
            + " panes=2 size=6000x4000 threads=" + std::to_string(std::thread::hardware_concurrency()));
}

void compareStepPrefetched(const std::string& scratch)
{
    std::printf("compare_step_prefetched: making 5 baseline and 5 progressive photos of 6000 x 4000, linked "
                "as 20 ...\n");
    std::fflush(stdout);
    const std::string folder = makeFolder24(scratch, "compare-step", 2);
    SilentDialogs dialogs;
    auto form = compareWindow(dialogs, scratch, folder);
    press(form->DrawGrid1, Qt::Key_C);
    PhotoPanes* view = form->compareView();
    int activePane = 0;
    PaintCounter counter([&] {
        return view->showsPicture(activePane) && !view->showsStandIn(activePane);
    });
    counter.watch(view);
    std::vector<double> steps;
    for (int step = 0; step < 12; ++step) {
        waitIdle(*form); // resting on the photos: the active one's neighbour is decoded ahead meanwhile
        activePane = view->activePane();
        const int before = counter.paints;
        steps.push_back(timeMs([&] {
            press(view, Qt::Key_Right);
            waitPainted(counter, before);
        }));
    }
    std::printf("  steps:");
    for (double ms : steps)
        std::printf(" %.1f", ms);
    std::printf(" ms\n");
    printResult("compare_step_prefetched", median(steps), -1,
        "steps=" + std::to_string(steps.size())
            + " max_ms=" + std::to_string(*std::max_element(steps.begin(), steps.end())) + " panes=2");
}

void compareMemory4x24(const std::string& scratch)
{
    std::printf("compare_memory_4x24mp: making 5 baseline and 5 progressive photos of 6000 x 4000, linked as "
                "20 ...\n");
    std::fflush(stdout);
    const std::string folder = makeFolder24(scratch, "compare-memory", 2);
    ::malloc_trim(0);
    const double before = currentRssMiB();
    const bool reset = resetPeak();
    SilentDialogs dialogs;
    auto form = compareWindow(dialogs, scratch, folder);
    // Four photos swept, all at 100 %; the active pane then steps on, and the next pane, in turn.
    form->DrawGrid1->setRange(0, 0, 1, 1);
    press(form->DrawGrid1, Qt::Key_C);
    PhotoPanes* view = form->compareView();
    waitIdle(*form);
    press(view, Qt::Key_Z);
    double cacheMiB = 0;
    for (int step = 0; step < 20; ++step) {
        waitIdle(*form);
        cacheMiB = std::max(cacheMiB, form->thumbLoader().cache().bytes() / 1048576.0);
        press(view, Qt::Key_Right);
        press(view, Qt::Key_Tab);
    }
    waitIdle(*form);
    const double peak = highWaterRssMiB();
    const double budget = ThumbCache::defaultBudget() / 1048576.0;
    printMemory(*form, before, peak, reset, cacheMiB);
    std::printf("  decoded %ld files; 100 %%: %s\n", form->thumbLoader().decodeCount(),
        view->actualSize() ? "yes" : "no");
    char extra[220];
    std::snprintf(extra, sizeof extra,
        "peak_rss_mib=%.1f budget_mib=%.0f cache_mib=%.1f rss_before_mib=%.1f within=%s panes=4 photos=20",
        peak, budget, cacheMiB, before, peak - before <= budget + 100 ? "yes" : "no");
    printResult("compare_memory_4x24mp", 0, -1, extra);
}

static Registration regOpen = applicationFigure("compare_open_2x24mp", compareOpen2x24);
static Registration regStep = applicationFigure("compare_step_prefetched", compareStepPrefetched);
static Registration regMemory = applicationFigure("compare_memory_4x24mp", compareMemory4x24);

} // namespace
} // namespace pelamira::bench
