// open_100k: opening a folder of 100,000 photos in the real window until its first page is
// painted, against listing and sorting the folder alone; then how late a 5 ms timer fires at worst
// while the window works through the folder behind the page (capture times, bursts, their store).
#include "bench_util.h"
#include "bench_window.h"
#include "photo_maker.h"

#include "photos/jpg_list.h"
#include "photos/select_list.h"
#include "platform/files.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>


#include <algorithm>
#include <cstdio>
#include <string>

namespace pelamira::bench {
namespace {

const int kPhotos = 100000;
const int kRuns = 7;
const int kStallMs = 2000;

struct OpenRun {
    double openMs = 0; // the first activation: listing, selection, counts, page label, first paint
    double worstLateMs = 0; // a 5 ms timer's worst lateness in the seconds after
    int fired = 0;
};

void lateness(OpenRun& run);

// A fresh window (and state folder) opening the folder; the activation paints the first page before
// it returns. Then the event loop runs for kStallMs with a 5 ms timer beside it.
OpenRun openOnce(const std::string& scratch, const std::string& folder, int serial)
{
    SilentDialogs dialogs;
    // Each run its own state folder: no burst facts or records kept from the run before.
    ::setenv("XDG_STATE_HOME", (scratch + "/state-" + std::to_string(serial)).c_str(), 1);
    auto form = makeWindow(dialogs, scratch, folder, 5, 4, 800, 470);
    OpenRun run;
    if (!form->session().photoList().empty())
        std::printf("  (the window opened the folder before it was timed)\n");
    run.openMs = timeMs([&] {
        form->FormActivate();
        QCoreApplication::processEvents(); // what the opening posted for right after it
    });
    lateness(run);
    form->hide();
    return run;
}

// Runs the event loop for kStallMs with a 5 ms timer, noting its worst lateness.
void lateness(OpenRun& run)
{
    QElapsedTimer clock;
    QTimer timer;
    qint64 last = 0;
    clock.start();
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        run.worstLateMs = std::max(run.worstLateMs, (now - last) / 1e6 - 5.0);
        last = now;
        ++run.fired;
    });
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(5);
    last = clock.nsecsElapsed();
    while (clock.elapsed() < kStallMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    timer.stop();
}

void measure(const std::string& scratch, bool selection, const char* figure)
{
    const std::string folder = scratch + (selection ? "/selected" : "/photos");
    std::printf("%s: making %d photos%s ...\n", figure, kPhotos, selection ? " and a full SELECT.TXT" : "");
    std::fflush(stdout);
    if (!makeLinkedFolder(scratch, folder, kPhotos, selection ? std::optional<unsigned>(23) : std::nullopt))
        return;
    PhotoList photos;
    SelectList list;
    const auto listing = [&] {
        loadJpgList(folder + "/*.JPG", photos);
        if (selection)
            list.loadFromFile(folder + "/SELECT.TXT");
    };
    listing(); // warm the directory and page caches for both sides alike
    openOnce(scratch, folder, 0);
    std::vector<double> ours;
    std::vector<double> ref;
    std::vector<double> late;
    std::vector<double> idleLate;
    for (int run = 0; run < kRuns; ++run) {
        // The same timer with no window: what the machine's load alone makes of it.
        OpenRun idle;
        lateness(idle);
        idleLate.push_back(idle.worstLateMs);
        const auto reference = [&] { ref.push_back(timeMs(listing)); };
        OpenRun opened;
        if (run % 2) {
            reference();
            opened = openOnce(scratch, folder, run + 1);
        } else {
            opened = openOnce(scratch, folder, run + 1);
            reference();
        }
        ours.push_back(opened.openMs);
        late.push_back(opened.worstLateMs);
        std::printf("  run %d: open %.1f ms, listing %.1f ms, timer late at worst %.1f ms (%d fired; "
                    "%.1f ms, %d fired without a window)\n",
            run + 1, ours.back(), ref.back(), late.back(), opened.fired, idle.worstLateMs, idle.fired);
        std::fflush(stdout);
    }
    char extra[160];
    std::snprintf(extra, sizeof extra, "photos=%d selection=%s worst_late_ms=%.1f idle_worst_late_ms=%.1f",
        kPhotos, selection ? "yes" : "no", median(late), median(idleLate));
    printResult(figure, median(ours), median(ref), extra);
}

Registration registration("open_100k", [] {
    ensureApplication();
    {
        ScratchDir scratch;
        measure(scratch.path(), false, "open_100k");
    }
    {
        ScratchDir scratch;
        measure(scratch.path(), true, "open_100k_selected");
    }
    return 0;
});

} // namespace
} // namespace pelamira::bench
