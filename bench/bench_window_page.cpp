// window_page_24mp: the real window opening a folder of 20 photos of 24 MP (no camera thumbnails,
// an empty desktop thumbnail cache) at 5 x 4, from the opening until the last cell has been painted
// with its own picture, against the djpeg loop over the same files; beside it the loader alone on
// the same page (what the window adds is the difference).
#include "bench_util.h"
#include "bench_window.h"
#include "photo_maker.h"

#include "grid/draw_grid.h"
#include "platform/files.h"
#include "thumbs/thumb_loader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelamira::bench {
namespace {

constexpr int kRuns = 7;
constexpr int kPage = 20;

// Notes the first paint of the grid that shows every cell's own picture (seen as the paint
// begins: what it paints is what the cells hold then).
class PagePainted : public QObject {
public:
    explicit PagePainted(TForm1& form)
        : form_(form)
    {
        form.DrawGrid1->installEventFilter(this);
    }
    bool done = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !done && pageShown(form_))
            done = true;
        return false;
    }

private:
    TForm1& form_;
};

struct WindowRun {
    double ms = 0;
    double activateMs = 0; // the opening itself (listing, selection, first paint of captions)
    double lastArrivalMs = 0; // the last picture handed to the window
    double cpuMs = 0; // the process's CPU time until then (every thread)
    long decodes = 0;
    QSize cell;
};

// Chooses the given folder when asked for one.
class ChoosingDialogs : public SilentDialogs {
public:
    explicit ChoosingDialogs(std::string folder)
        : folder_(std::move(folder))
    {
    }
    std::optional<std::string> chooseFolder(const std::string&) override { return folder_; }

private:
    std::string folder_;
};

// A fresh window (its own empty thumbnail cache and state folder), started on an empty folder,
// opening the folder through its button, until the paint that shows the whole page has run.
WindowRun windowPage(const std::string& scratch, const std::string& folder, int serial)
{
    ChoosingDialogs dialogs(folder);
    const std::string run = scratch + "/run-" + std::to_string(serial);
    ::setenv("XDG_STATE_HOME", (run + "/state").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (run + "/cache").c_str(), 1);
    makePath(run + "/empty");
    auto form = makeWindow(dialogs, scratch, run + "/empty", 5, 4, 1600, 1000);
    form->FormActivate();
    QCoreApplication::processEvents();
    // A first visit as a user has it: the desktop's cache is there, and empty.
    form->thumbLoader().setSharedThumbnails(SharedThumbnails::fromEnvironment());
    PagePainted painted(*form);
    WindowRun result;
    QElapsedTimer clock;
    QObject::connect(&form->thumbLoader(), &ThumbLoader::pictureReady, &painted,
        [&] { result.lastArrivalMs = clock.nsecsElapsed() / 1e6; });
    const double cpuBefore = processCpuMs();
    clock.start();
    form->BitBtn1->click();
    result.activateMs = clock.nsecsElapsed() / 1e6;
    while (!painted.done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    result.ms = clock.nsecsElapsed() / 1e6;
    result.cpuMs = processCpuMs() - cpuBefore;
    result.decodes = form->thumbLoader().decodeCount();
    result.cell = QSize(form->DrawGrid1->defaultColWidth(), form->DrawGrid1->defaultRowHeight());
    waitIdle(*form); // the thumbnails' stores, the bursts' side work
    form->hide();
    return result;
}

// The same page through a fresh loader alone (no window, no shared cache): wall and CPU time.
std::pair<double, double> loaderPage(const std::vector<std::string>& paths, QSize cell)
{
    ThumbLoader loader;
    loader.setSharedThumbnails(nullptr);
    std::vector<ThumbWant> wanted;
    for (std::size_t i = 0; i < paths.size(); ++i)
        wanted.push_back({ paths[i], static_cast<long long>(i), 0, cell });
    const double cpuBefore = processCpuMs();
    const double ms = timeMs([&] {
        loader.want(1, wanted);
        while (!loader.idle())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
    return { ms, processCpuMs() - cpuBefore };
}

void measure(const std::string& scratch)
{
    const std::string folder = scratch + "/photos";
    makePath(folder);
    std::printf("window_page_24mp: making %d photos of 6000 x 4000 ...\n", kPage);
    std::fflush(stdout);
    const auto paths = makePhotos(kPage, folder, "photo", 6000, 4000, false);
    const std::string command = djpegLoop(paths);
    const QSize cell = windowPage(scratch, folder, 0).cell; // warm-up: page cache, fonts, threads
    shell(command);
    std::vector<double> ours, ref, alone, activate, tail, oursCpu, refCpu, aloneCpu;
    for (int run = 0; run < kRuns; ++run) {
        // Each side first in turn, so that neither always follows the other.
        WindowRun window;
        const auto reference = [&] {
            const double cpuBefore = childrenCpuMs();
            ref.push_back(timeMs([&] { shell(command); }));
            refCpu.push_back(childrenCpuMs() - cpuBefore);
        };
        if (run % 2) {
            reference();
            window = windowPage(scratch, folder, run + 1);
        } else {
            window = windowPage(scratch, folder, run + 1);
            reference();
        }
        oursCpu.push_back(window.cpuMs);
        ours.push_back(window.ms);
        activate.push_back(window.activateMs);
        tail.push_back(window.ms - window.lastArrivalMs);
        const auto [aloneMs, aloneCpuMs] = loaderPage(paths, cell);
        alone.push_back(aloneMs);
        aloneCpu.push_back(aloneCpuMs);
        std::printf("  run %d: window %.1f ms (opening %.1f, last picture in at %.1f, %ld decodes, CPU %.0f ms), "
                    "djpeg loop %.1f ms (CPU %.0f ms): %.3f; loader alone %.1f ms (CPU %.0f ms): %.3f\n",
            run + 1, ours.back(), window.activateMs, window.lastArrivalMs, window.decodes, oursCpu.back(),
            ref.back(), refCpu.back(), ours.back() / ref.back(), alone.back(), aloneCpu.back(),
            alone.back() / ref.back());
        std::fflush(stdout);
    }
    // The CPU times say what the wall clock cannot on a machine shared with other work: how much
    // work each side does (the window's every thread, the loader's, djpeg's processes).
    char extra[400];
    std::snprintf(extra, sizeof extra,
        "loader_ms=%.1f loader_ratio=%.3f ours_cpu_ms=%.0f loader_cpu_ms=%.0f ref_cpu_ms=%.0f cpu_ratio=%.3f "
        "loader_cpu_ratio=%.3f opening_ms=%.1f last_paint_after_ms=%.1f photos=%d size=6000x4000 cell=%dx%d",
        median(alone), median(alone) / median(ref), median(oursCpu), median(aloneCpu), median(refCpu),
        median(oursCpu) / median(refCpu), median(aloneCpu) / median(refCpu), median(activate), median(tail),
        kPage, cell.width(), cell.height());
    printResult("window_page_24mp", median(ours), median(ref), extra);
}

Registration registration("window_page_24mp", [] {
    ensureApplication();
    ScratchDir scratch;
    measure(scratch.path());
    return 0;
});

} // namespace
} // namespace pelamira::bench
