// The view of one photo: preview_open_24mp (a 24 MP photo shown in a 1920 x 1080 view from cold,
// against djpeg at the same scale), preview_step_prefetched (Right after resting on a photo, until
// the next one is painted) and preview_memory_24mp (peak memory while stepping through 50 photos
// of 24 MP).
#include "bench_util.h"
#include "bench_window.h"
#include "photo_maker.h"

#include "view/photo_panes.h"
#include "platform/files.h"
#include "thumbs/decode_job.h"
#include "thumbs/thumb_loader.h"

#include <QCoreApplication>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace pelamira::bench {
namespace {

constexpr int kRuns = 7;
// The window around a view whose picture area is 1920 x 1080: the view's two strips and the
// window's bottom bar.
constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;
constexpr int kWindowHeight = kViewHeight + 28 + 30 + 80;

// Counts the paints of the view that show a photo's own picture (not the grid's thumbnail standing
// in for it), and notes when the first paint of a stand-in came.
struct ViewPaints {
    explicit ViewPaints(TForm1& form)
        : counter([&form] { return !form.photoView()->photoRect().isEmpty() && !form.photoView()->showsStandIn(); },
            [this, &form] {
                if (!form.photoView()->photoRect().isEmpty() && !standInSeen)
                    standInSeen = std::chrono::steady_clock::now();
            })
    {
    }
    PaintCounter counter;
    std::optional<std::chrono::steady_clock::time_point> standInSeen;
};

// A window on the folder, its grid one cell per photo page of 3 x 2, the pictures of the grid
// decoded; sized so that the view's picture area is 1920 x 1080.
std::unique_ptr<TForm1> viewWindow(Dialogs& dialogs, const std::string& scratch, const std::string& folder)
{
    auto form = makeWindow(dialogs, scratch, folder, 3, 2, kViewWidth, kWindowHeight - 130);
    form->resize(kViewWidth, kWindowHeight);
    form->FormActivate();
    waitIdle(*form);
    return form;
}

// Runs the event loop until the view has painted a photo's picture once more.
struct OpenFigure {
    double oursMs;
    double refMs;
    int eighths;
    double standInMs; // until the grid's thumbnail was painted in its place, meanwhile
};

// Return on the grid until the view has painted the photo, in a fresh window each time (so the
// picture for the view is decoded from the file), against djpeg at the scale the view chose.
OpenFigure timeOpen(const std::string& scratch, const std::string& folder, const std::string& path)
{
    SilentDialogs dialogs;
    std::vector<double> ours, ref, standIn;
    int eighths = 0;
    for (int run = -1; run < kRuns; ++run) {
        auto form = viewWindow(dialogs, scratch, folder);
        ViewPaints painted(*form);
        std::chrono::steady_clock::time_point pressed;
        const double ms = timeMs([&] {
            pressed = std::chrono::steady_clock::now();
            press(form->DrawGrid1, Qt::Key_Return);
            painted.counter.watch(form->photoView());
            waitPainted(painted.counter);
        });
        if (run >= 0 && painted.standInSeen)
            standIn.push_back(
                std::chrono::duration<double, std::milli>(*painted.standInSeen - pressed).count());

        eighths = form->thumbLoader().findPreview(path)->eighths;
        const double refMs = timeMs([&] { shell(djpegLoop({ path }, eighths, false)); });
        if (run >= 0) { // the first pair warms the page cache and the libraries
            ours.push_back(ms);
            ref.push_back(refMs);
        }
        waitIdle(*form);
    }
    return { median(ours), median(ref), eighths, standIn.empty() ? -1.0 : median(standIn) };
}

// The decoding thread's part alone: decode, turn, and fit into the view, with fresh decoders.
double timeJob(const std::string& path)
{
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        JobReaders readers;
        DecodeJob job;
        job.path = path;
        job.kind = PictureKind::Preview;
        job.target = { QSize(kViewWidth, kViewHeight), false };
        times.push_back(timeMs([&] { runDecodeJob(job, readers); }));
    }
    return median(times);
}

void previewOpen24(const std::string& scratch)
{
    std::printf(
        "preview_open_24mp: making photos of 6000 x 4000 (baseline, baseline turned, progressive) ...\n");
    std::fflush(stdout);
    struct Kind {
        const char* name;
        bool progressive;
        int orientation;
    };
    const Kind kinds[] = { { "baseline", false, 1 }, { "turned", false, 6 }, { "progressive", true, 1 } };
    OpenFigure baseline {};
    std::string extra;
    for (const Kind& kind : kinds) {
        const std::string folder = scratch + "/open-" + kind.name;
        makePath(folder);
        const std::string path = folder + "/photo.jpg";
        writePhotoJpeg(path, 6000, 4000, kind.progressive, 7, kind.orientation);
        const OpenFigure figure = timeOpen(scratch, folder, path);
        const double job = timeJob(path);
        std::printf("  %s: shown in %.1f ms (decoded and turned upright on its thread in %.1f ms); djpeg "
                    "-scale %d/8 %.1f ms; "
                    "ratio %.3f; the thumbnail stood in after %.1f ms\n",
            kind.name, figure.oursMs, job, figure.eighths, figure.refMs,
            figure.refMs > 0 ? figure.oursMs / figure.refMs : 0.0, figure.standInMs);
        if (kind.orientation == 1 && !kind.progressive) {
            baseline = figure;
            extra += "eighths=" + std::to_string(figure.eighths) + " job_ms=" + std::to_string(job)
                + " stand_in_ms=" + std::to_string(figure.standInMs);
        } else {
            char text[96];
            std::snprintf(text, sizeof text, " %s_ms=%.2f %s_ref_ms=%.2f", kind.name, figure.oursMs,
                kind.name, figure.refMs);
            extra += text;
        }
    }
    printResult(
        "preview_open_24mp", baseline.oursMs, baseline.refMs, extra + " view=1920x1080 size=6000x4000");
}

void previewStepPrefetched(const std::string& scratch)
{
    std::printf(
        "preview_step_prefetched: making 5 baseline and 5 progressive photos of 6000 x 4000, linked as 20 "
        "...\n");
    std::fflush(stdout);
    const std::string folder = makeFolder24(scratch, "step", 2);
    SilentDialogs dialogs;
    auto form = viewWindow(dialogs, scratch, folder);
    press(form->DrawGrid1, Qt::Key_Return);
    ViewPaints painted(*form);
    PaintCounter& counter = painted.counter;
    counter.watch(form->photoView());
    std::vector<double> steps;
    for (int step = 0; step < 12; ++step) {
        waitIdle(*form); // resting on the photo: the next one is decoded ahead meanwhile
        const int before = counter.paints;
        steps.push_back(timeMs([&] {
            press(form->photoView(), Qt::Key_Right);
            waitPainted(counter, before);
        }));
    }
    std::printf("  steps:");
    for (double ms : steps)
        std::printf(" %.1f", ms);
    std::printf(" ms\n");
    printResult("preview_step_prefetched", median(steps), -1,
        "steps=" + std::to_string(steps.size())
            + " max_ms=" + std::to_string(*std::max_element(steps.begin(), steps.end())) + " view=1920x1080");
}

void previewMemory24(const std::string& scratch)
{
    std::printf(
        "preview_memory_24mp: making 5 baseline and 5 progressive photos of 6000 x 4000, linked as 50 ...\n");
    std::fflush(stdout);
    const std::string folder = makeFolder24(scratch, "memory", 5);
    ::malloc_trim(0);
    const double before = currentRssMiB();
    const bool reset = resetPeak();
    SilentDialogs dialogs;
    auto form = viewWindow(dialogs, scratch, folder);
    press(form->DrawGrid1, Qt::Key_Return);
    double cacheMiB = 0;
    for (int step = 0; step < 50; ++step) {
        waitIdle(*form);
        cacheMiB = std::max(cacheMiB, form->thumbLoader().cache().bytes() / 1048576.0);
        press(form->photoView(), Qt::Key_Right);
    }
    waitIdle(*form);
    const double peak = highWaterRssMiB();
    const double budget = ThumbCache::defaultBudget() / 1048576.0;
    printMemory(*form, before, peak, reset, cacheMiB);
    char extra[220];
    std::snprintf(extra, sizeof extra,
        "peak_rss_mib=%.1f budget_mib=%.0f cache_mib=%.1f rss_before_mib=%.1f within=%s photos=50 "
        "view=1920x1080",
        peak, budget, cacheMiB, before, peak - before <= budget ? "yes" : "no");
    printResult("preview_memory_24mp", 0, -1, extra);
}

static Registration regOpen = applicationFigure("preview_open_24mp", previewOpen24);
static Registration regStep = applicationFigure("preview_step_prefetched", previewStepPrefetched);
static Registration regMemory = applicationFigure("preview_memory_24mp", previewMemory24);

} // namespace
} // namespace pelamira::bench
