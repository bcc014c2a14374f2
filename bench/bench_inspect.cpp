// The overlays of the large view: inspect_24mp (histogram, clipping and peaking of a 24 MP photo's
// picture as a 2560 x 1440 view shows it, against the decode of that picture), inspect_step (a step
// in the large view with all four toggles on and the next photo decoded ahead, until the new
// picture and its overlays are painted) and inspect_stall (how late a 5 ms timer fires at worst
// while the steps' overlays are measured, resting on each photo and stepping fast).
#include "bench_util.h"
#include "bench_window.h"
#include "photo_maker.h"

#include "platform/files.h"
#include "thumbs/decode_job.h"
#include "thumbs/preview_reader.h"
#include "view/photo_panes.h"
#include "view/picture_inspection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace pelamira::bench {
namespace {

constexpr int kRuns = 7;
constexpr int kViewWidth = 2560;
constexpr int kViewHeight = 1440;

void inspect24(const std::string& scratch)
{
    std::printf("inspect_24mp: making a baseline photo of 6000 x 4000 ...\n");
    std::fflush(stdout);
    const std::string path = scratch + "/inspect.jpg";
    writePhotoJpeg(path, 6000, 4000, false, 11);

    // The decoding thread's part: the picture for a 2560 x 1440 view, as the view asks for it.
    JobReaders readers;
    DecodeJob job;
    job.path = path;
    job.kind = PictureKind::Preview;
    job.target = { QSize(kViewWidth, kViewHeight), false };
    DecodeOutcome outcome = runDecodeJob(job, readers); // warm-up: the page cache, the libraries
    std::vector<double> decode, decodeCpu;
    for (int run = 0; run < kRuns; ++run) {
        const Timed t = timeWithCpu([&] { outcome = runDecodeJob(job, readers); });
        decode.push_back(t.ms);
        decodeCpu.push_back(t.cpuMs);
    }
    if (!outcome.error.empty()) {
        std::fprintf(stderr, "inspect_24mp: %s\n", outcome.error.c_str());
        return;
    }
    // The picture as the view shows it: fitted, as the stretch after the decode makes it.
    const QSize fitted = previewFit(outcome.photoSize, QSize(kViewWidth, kViewHeight));
    const QImage shown = outcome.picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    const auto medianOf = [&](InspectParts parts, const QImage& picture, double* cpu = nullptr) {
        std::vector<double> times, cpus;
        inspectPicture(picture, parts);
        for (int run = 0; run < kRuns; ++run) {
            const Timed t = timeWithCpu([&] { inspectPicture(picture, parts); });
            times.push_back(t.ms);
            cpus.push_back(t.cpuMs);
        }
        if (cpu)
            *cpu = median(cpus);
        return median(times);
    };
    double oursCpu = 0;
    const double ours = medianOf(inspect::kAll, shown, &oursCpu);
    const double histogram = medianOf(inspect::kHistogram, shown);
    const double clipping = medianOf(inspect::kClipping, shown);
    const double peaking = medianOf(inspect::kPeaking, shown);
    // At 100 %: the whole photo, decoded at full size.
    job.target.fullSize = true;
    const DecodeOutcome full = runDecodeJob(job, readers);
    const double whole = medianOf(inspect::kAll, full.picture);
    const double decodeMs = median(decode);
    std::printf("  decode for the view at %d/8 (%dx%d): %.1f ms (CPU %.1f ms); shown %dx%d\n", outcome.eighths,
        outcome.picture.width(), outcome.picture.height(), decodeMs, median(decodeCpu), fitted.width(),
        fitted.height());
    std::printf("  measured: all three %.1f ms (CPU %.1f ms); histogram %.1f, clipping %.1f, peaking %.1f ms; "
                "the whole photo at 100 %% %.1f ms\n",
        ours, oursCpu, histogram, clipping, peaking, whole);
    char extra[320];
    std::snprintf(extra, sizeof extra,
        "ours_cpu_ms=%.2f ref_cpu_ms=%.2f cpu_ratio=%.3f histogram_ms=%.2f clipping_ms=%.2f peaking_ms=%.2f "
        "full_size_ms=%.2f shown=%dx%d eighths=%d size=6000x4000 view=%dx%d",
        oursCpu, median(decodeCpu), median(decodeCpu) > 0 ? oursCpu / median(decodeCpu) : 0.0, histogram, clipping,
        peaking, whole, fitted.width(), fitted.height(), outcome.eighths, kViewWidth, kViewHeight);
    printResult("inspect_24mp", ours, decodeMs, extra);
}

// A window on the folder whose large view's picture area is 2560 x 1440, the grid's pictures decoded,
// the large view open on the first photo with all four toggles on.
std::unique_ptr<TForm1> inspectWindow(Dialogs& dialogs, const std::string& scratch, const std::string& folder)
{
    constexpr int kWindowHeight = kViewHeight + 28 + 30 + 80;
    auto form = makeWindow(dialogs, scratch, folder, 3, 2, kViewWidth, kWindowHeight - 130);
    form->resize(kViewWidth, kWindowHeight);
    form->FormActivate();
    waitIdle(*form);
    press(form->DrawGrid1, Qt::Key_Return);
    PhotoPanes* view = form->photoView();
    if (!view->inspectToggles().any())
        for (const int key : { Qt::Key_I, Qt::Key_H, Qt::Key_O, Qt::Key_P })
            press(view, key);
    waitIdle(*form);
    return form;
}

// Whether the view shows its photo's own picture with the overlays measured on it.
bool overlaysShown(PhotoPanes& view)
{
    const auto& inspection = view.inspection();
    const QImage shown = view.shownPicture(0);
    return !shown.isNull() && inspection && inspection->parts == inspect::kAll
        && inspection->marks.size() == shown.size();
}

// A 5 ms timer beside the event loop: how late it fires at worst.
class StallWatch {
public:
    StallWatch()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            worstMs = std::max(worstMs, (now - last_) / 1e6 - 5.0);
            last_ = now;
            ++ticks;
        });
        clock_.start();
        last_ = clock_.nsecsElapsed();
        timer_.start(5);
    }
    double worstMs = 0;
    int ticks = 0;

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
};

void inspectStep(const std::string& scratch)
{
    std::printf("inspect_step: making 5 baseline and 5 progressive photos of 6000 x 4000, linked as 20 ...\n");
    std::fflush(stdout);
    const std::string folder = makeFolder24(scratch, "inspect", 2);
    SilentDialogs dialogs;
    auto form = inspectWindow(dialogs, scratch, folder);
    PhotoPanes& view = *form->photoView();
    const QSize area = view.pictureArea(0);
    PaintCounter counter([&view] { return overlaysShown(view); });
    counter.watch(&view);
    std::vector<double> steps;
    double restingStall = 0;
    {
        StallWatch stall;
        for (int step = 0; step < 12; ++step) {
            waitIdle(*form); // resting on the photo: the next one is decoded and measured meanwhile
            const int before = counter.paints;
            steps.push_back(timeMs([&] {
                press(&view, Qt::Key_Right);
                waitPainted(counter, before);
            }));
        }
        waitIdle(*form);
        restingStall = stall.worstMs;
    }
    // Stepping faster than the photos decode: the overlays of photos passed are measured for
    // nothing and stopped; the window must answer throughout.
    double fastStall = 0;
    int fastTicks = 0;
    {
        StallWatch stall;
        for (int step = 0; step < 6; ++step) {
            press(&view, Qt::Key_Right);
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < 60)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        waitIdle(*form);
        fastStall = stall.worstMs;
        fastTicks = stall.ticks;
    }
    // What a paint of the view costs with the overlays and without them.
    const auto paintMs = [&] {
        view.repaint();
        return medianMs(kRuns, [&] { view.repaint(); });
    };
    const double paintOn = paintMs();
    for (const int key : { Qt::Key_I, Qt::Key_H, Qt::Key_O, Qt::Key_P })
        press(&view, key);
    const double paintOff = paintMs();
    std::printf("  a paint of the view: %.1f ms with the four on, %.1f ms with them off\n", paintOn, paintOff);
    std::printf("  view %dx%d; steps:", area.width(), area.height());
    for (double ms : steps)
        std::printf(" %.1f", ms);
    std::printf(" ms\n  worst lateness of a 5 ms timer: %.1f ms resting and stepping, %.1f ms stepping every "
                "60 ms (%d ticks)\n",
        restingStall, fastStall, fastTicks);
    printResult("inspect_step", median(steps), -1,
        "steps=" + std::to_string(steps.size())
            + " max_ms=" + std::to_string(*std::max_element(steps.begin(), steps.end()))
            + " paint_on_ms=" + std::to_string(paintOn) + " paint_off_ms=" + std::to_string(paintOff) + " view="
            + std::to_string(area.width()) + "x" + std::to_string(area.height()));
    char extra[160];
    std::snprintf(extra, sizeof extra, "resting_ms=%.2f fast_ms=%.2f view=%dx%d", restingStall, fastStall,
        area.width(), area.height());
    printResult("inspect_stall", std::max(restingStall, fastStall), -1, extra);
}

static Registration regInspect = applicationFigure("inspect_24mp", inspect24);
static Registration regStep = applicationFigure("inspect_step", inspectStep);

} // namespace
} // namespace pelamira::bench
