// window_page_fullscreen_24mp and revisit_fullscreen_24mp: the real window on 20 photos of 24 MP
// (with a camera's capture time, no camera thumbnail) at 5 x 4, started at its designed size and made 1920 x
// 1080 right after it has opened its folder (as a window manager maximises a window that remembers being
// maximised), from the window's creation until every cell of the page holds its photo's own picture made for
// the full screen's cells and has been painted with it. The first figure is a first visit (an empty desktop
// thumbnail cache); the second visits the page again in a fresh window after such a first visit,
// which must decode nothing. Against both, in turns, the djpeg loop over the same files.
#include "bench_util.h"
#include "bench_window.h"
#include "photo_maker.h"

#include "grid/draw_grid.h"
#include "platform/files.h"
#include "thumbs/shared_thumbnails.h"
#include "thumbs/thumb_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pelamira::bench {
namespace {

constexpr int kRuns = 7;

// PELAMIRA_BENCH_DECODERS=N holds the window's decoding threads to N of each kind (the program
// itself takes one per core), for the table of threads against time and CPU in bench/README.md.
int decoders()
{
    const char* text = std::getenv("PELAMIRA_BENCH_DECODERS");
    const int count = text ? std::atoi(text) : 0;
    return count > 0 && count <= 256 ? count : 0;
}
constexpr int kPhotos = 20;
const QSize kFullScreen(1920, 1080);

// Whether every cell of the shown page holds its photo's own picture (no camera stand-in) made for
// the cell as it is now, or the photo's failure.
bool decodedPageShown(TForm1& form)
{
    const Page page = form.gridPage();
    const std::size_t count = form.session().photoList().size();
    const QSize cell(form.DrawGrid1->defaultColWidth(), form.DrawGrid1->defaultRowHeight());
    if (page.first(count) >= page.end(count))
        return false;
    for (long long i = page.first(count); i < page.end(count); ++i) {
        const ThumbEntry* entry = form.cellPicture(static_cast<int>(i - page.start()));
        if (!entry)
            return false;
        if (entry->failed())
            continue;
        if (entry->provisional() || entry->stretched.isNull() || entry->cell != cell
            || entry->fit != form.gridPictureFit())
            return false;
    }
    return true;
}

// Notes the first paint of the grid that begins with every cell's own picture in place.
class DecodedPagePainted : public QObject {
public:
    explicit DecodedPagePainted(TForm1& form)
        : form_(form)
    {
        form.DrawGrid1->installEventFilter(this);
    }
    bool done = false;
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (!done && decodedPageShown(form_))
                done = true;
        }
        return false;
    }

private:
    TForm1& form_;
};

struct VisitRun {
    double ms = 0; // until the paint that shows every cell's own picture
    double cpuMs = 0; // the process's CPU time over the same span (every thread)
    double idleMs = 0; // until nothing is left to do (the thumbnails for the desktop's cache written)
    double idleCpuMs = 0;
    double decodeCpuMs = 0; // the decoding threads' CPU time in the decodes themselves, over the first span
    long decodes = 0;
    int paints = 0; // of the grid, until the page was shown
    QSize cell;
};

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one;
    file >> one;
    return one.empty() ? "-" : one;
}

// How many thumbnails of each size the cache folder holds.
std::map<int, int> storedSizes(const std::string& cache)
{
    std::map<int, int> sizes;
    for (const int size : SharedThumbnails::kSizes) {
        const QDir folder(
            QString::fromStdString(cache + "/thumbnails/" + SharedThumbnails::sizeFolder(size)));
        const auto count
            = static_cast<int>(folder.entryList({ QStringLiteral("*.png") }, QDir::Files).size());
        if (count > 0)
            sizes[size] = count;
    }
    return sizes;
}

std::string describe(const std::map<int, int>& sizes)
{
    std::string text;
    for (const auto& [size, count] : sizes) {
        if (!text.empty())
            text += ",";
        text += std::to_string(count) + "x" + std::to_string(size);
    }
    return text.empty() ? "none" : text;
}

int storedCount(const std::string& cache)
{
    int count = 0;
    for (const auto& [size, n] : storedSizes(cache))
        count += n;
    return count;
}

// One visit of the folder in a fresh window (its own state folder) with the desktop's cache in
// `cache`. With `awaitStores`, it waits before the window goes until the cache holds a thumbnail of
// every photo (or none more comes for a few seconds), so that a revisit finds what this visit wrote.
VisitRun visit(const std::string& scratch, const std::string& folder, const std::string& cache, int serial,
    bool awaitStores)
{
    SilentDialogs dialogs;
    ::setenv("XDG_STATE_HOME", (scratch + "/state-" + std::to_string(serial)).c_str(), 1);
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    VisitRun result;
    QElapsedTimer clock;
    const double cpuBefore = processCpuMs();
    clock.start();
    // The designed size first: the window manager's maximising comes after the window has opened.
    auto form = makeWindow(dialogs, scratch, folder, 5, 4, 800, 470, decoders());
    form->thumbLoader().setSharedThumbnails(SharedThumbnails::fromEnvironment());
    DecodedPagePainted painted(*form);
    form->FormActivate();
    form->resize(kFullScreen);
    while (!painted.done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    result.ms = clock.nsecsElapsed() / 1e6;
    result.cpuMs = processCpuMs() - cpuBefore;
    result.decodeCpuMs = form->thumbLoader().decodeCpuMs();
    result.paints = painted.paints;
    result.cell = QSize(form->DrawGrid1->defaultColWidth(), form->DrawGrid1->defaultRowHeight());
    waitIdle(*form);
    // Thumbnails written by threads outside the loader's count of work are waited for on the disk.
    QElapsedTimer patience;
    patience.start();
    for (int stored = storedCount(cache); awaitStores && stored < kPhotos && patience.elapsed() < 3000;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ::usleep(2000);
        if (const int now = storedCount(cache); now != stored) {
            stored = now;
            patience.restart();
        }
    }
    result.idleMs = clock.nsecsElapsed() / 1e6;
    result.idleCpuMs = processCpuMs() - cpuBefore;
    result.decodes = form->thumbLoader().decodeCount();
    form->hide();
    return result;
}

struct Reference {
    std::vector<double> ms, cpuMs;
    void run(const std::string& command)
    {
        const double cpuBefore = childrenCpuMs();
        ms.push_back(timeMs([&] { shell(command); }));
        cpuMs.push_back(childrenCpuMs() - cpuBefore);
    }
};

void report(const char* figure, const std::vector<VisitRun>& runs, const Reference& reference,
    const std::string& sizes, const std::string& loadBefore)
{
    std::vector<double> ms, cpu, idle, idleCpu, decodeCpu, beyond;
    long decodes = 0;
    int paints = 0;
    for (const VisitRun& run : runs) {
        ms.push_back(run.ms);
        cpu.push_back(run.cpuMs);
        idle.push_back(run.idleMs);
        idleCpu.push_back(run.idleCpuMs);
        decodeCpu.push_back(run.decodeCpuMs);
        beyond.push_back(run.cpuMs - run.decodeCpuMs);
        decodes = std::max(decodes, run.decodes);
        paints = std::max(paints, run.paints);
    }
    const double ref = median(reference.ms);
    const QSize cell = runs.empty() ? QSize() : runs.front().cell;
    char extra[700];
    std::snprintf(extra, sizeof extra,
        "ours_cpu_ms=%.0f ref_cpu_ms=%.0f cpu_ratio=%.3f decode_cpu_ms=%.0f decode_cpu_ratio=%.3f "
        "beyond_decode_cpu_ms=%.0f idle_ms=%.0f idle_cpu_ms=%.0f idle_cpu_ratio=%.3f "
        "most_decodes=%ld most_grid_paints=%d stored=%s photos=%d size=6000x4000 window=%dx%d cell=%dx%d "
        "decoders=%d load=%s-%s",
        median(cpu), median(reference.cpuMs), median(cpu) / ref, median(decodeCpu), median(decodeCpu) / ref,
        median(beyond), median(idle), median(idleCpu), median(idleCpu) / ref, decodes, paints, sizes.c_str(),
        kPhotos, kFullScreen.width(), kFullScreen.height(), cell.width(), cell.height(),
        decoders() > 0 ? decoders() : static_cast<int>(std::thread::hardware_concurrency()), loadBefore.c_str(),
        loadAverage().c_str());
    printResult(figure, median(ms), ref, extra);
}

void printRun(int run, const VisitRun& visit, const Reference& reference)
{
    std::printf("  run %d: window %.1f ms (CPU %.0f ms, of it %.0f ms in %ld decodes; %d grid paints; idle after "
                "%.0f ms, CPU %.0f ms), djpeg loop %.1f ms (CPU %.0f ms): %.3f, CPU %.3f; load %s\n",
        run, visit.ms, visit.cpuMs, visit.decodeCpuMs, visit.decodes, visit.paints, visit.idleMs, visit.idleCpuMs,
        reference.ms.back(), reference.cpuMs.back(), visit.ms / reference.ms.back(),
        visit.cpuMs / reference.ms.back(), loadAverage().c_str());
    std::fflush(stdout);
}

struct Photos {
    std::string folder;
    std::vector<std::string> paths;
};

// Photos with an Exif segment holding a capture time (four seconds apart: no bursts), without a
// camera thumbnail: their decodes begin at once, before the window has its full size.
Photos makeCameraPhotos(const std::string& scratch, const char* figure)
{
    std::printf("%s: making %d photos of 6000 x 4000 ...\n", figure, kPhotos);
    std::fflush(stdout);
    makePath(scratch + "/made");
    const auto made = makePhotos(kPhotos, scratch + "/made", "IMG", 6000, 4000, false);
    Photos photos { scratch + "/photos", {} };
    photos.paths = withCaptureTimes(made, photos.folder, 4000);
    for (const auto& path : made)
        std::filesystem::remove(path);
    return photos;
}

void firstVisitFullScreen(const std::string& scratch)
{
    const char* figure = "window_page_fullscreen_24mp";
    const Photos photos = makeCameraPhotos(scratch, figure);
    const std::string command = djpegLoop(photos.paths);
    const std::string loadBefore = loadAverage();
    visit(scratch, photos.folder, scratch + "/cache-warm", 0, true); // page cache, fonts, threads
    shell(command);
    std::vector<VisitRun> runs;
    Reference reference;
    std::string sizes;
    for (int run = 1; run <= kRuns; ++run) {
        // Each side first in turn, so that neither always follows the other.
        const std::string cache = scratch + "/cache-" + std::to_string(run);
        if (run % 2)
            reference.run(command);
        runs.push_back(visit(scratch, photos.folder, cache, run, true));
        if (run % 2 == 0)
            reference.run(command);
        sizes = describe(storedSizes(cache));
        printRun(run, runs.back(), reference);
    }
    report(figure, runs, reference, sizes, loadBefore);
}

void revisitFullScreen(const std::string& scratch)
{
    const char* figure = "revisit_fullscreen_24mp";
    const Photos photos = makeCameraPhotos(scratch, figure);
    const std::string command = djpegLoop(photos.paths);
    const std::string loadBefore = loadAverage();
    const std::string cache = scratch + "/cache";
    const VisitRun first = visit(scratch, photos.folder, cache, 0, true);
    const std::string sizes = describe(storedSizes(cache));
    std::printf("  first visit: %.0f ms, %ld decodes; stored %s\n", first.ms, first.decodes, sizes.c_str());
    shell(command);
    std::vector<VisitRun> runs;
    Reference reference;
    for (int run = 1; run <= kRuns; ++run) {
        if (run % 2)
            reference.run(command);
        runs.push_back(visit(scratch, photos.folder, cache, run, false));
        if (run % 2 == 0)
            reference.run(command);
        printRun(run, runs.back(), reference);
    }
    report(figure, runs, reference, sizes, loadBefore);
}

Registration first = applicationFigure("window_page_fullscreen_24mp", firstVisitFullScreen);
Registration again = applicationFigure("revisit_fullscreen_24mp", revisitFullScreen);

} // namespace
} // namespace pelamira::bench
