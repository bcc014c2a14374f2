// repaint: the main window's grid with a page of 5 x 4 photos: the time until the page is complete
// after the first activation, then repaints of the filled page, and the memory the filled page holds.
#include "bench_util.h"
#include "bench_window.h"
#include "photo_maker.h"

#include "app/pelamira_application.h"
#include "app/tform1.h"
#include "platform/files.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace pelamira::bench {
namespace {

struct PageFigures {
    double fillMs;
    double repaintMs;
    double peakMiB;
};

// Opens a window whose grid measures 1600 x 1000 on the photos' folder at 5 x 4.
PageFigures measurePage(const std::string& scratch, const std::string& folder)
{
    SilentDialogs dialogs;
    auto form = makeWindow(dialogs, scratch, folder, 5, 4, 1600, 1000);
    PageFigures figures {};
    // From the first activation (which opens the folder) until every cell shows its picture.
    figures.fillMs = timeMs([&form] {
        form->FormActivate();
        waitPageShown(*form);
    });
    figures.repaintMs = medianMs(21, [&form] { form->DrawGrid1->repaint(); });
    figures.peakMiB = peakRssMiB();
    form->hide();
    return figures;
}

int benchRepaint()
{
    ensureApplication();
    ScratchDir scratch;
    const std::string photos12 = scratch.path() + "/p12";
    makePath(photos12);
    std::printf("repaint: making 20 photos of 4000 x 3000 ...\n");
    std::fflush(stdout);
    makePhotos(20, photos12, "photo", 4000, 3000, false);
    const PageFigures page12 = measurePage(scratch.path(), photos12);
    std::printf("  12 MP page: complete %.0f ms after the first activation, repaint of the filled page %.2f ms\n",
        page12.fillMs, page12.repaintMs);

    const std::string photos24 = scratch.path() + "/p24";
    makePath(photos24);
    std::printf("repaint: making 20 photos of 6000 x 4000 (half of them progressive) ...\n");
    std::fflush(stdout);
    makePhotos(10, photos24, "base", 6000, 4000, false);
    makePhotos(10, photos24, "prog", 6000, 4000, true);
    const double before = peakRssMiB();
    const PageFigures page24 = measurePage(scratch.path(), photos24);
    std::printf("  24 MP page: complete after %.0f ms, repaint %.2f ms, peak RSS %.1f MiB (%.1f MiB before)\n",
        page24.fillMs, page24.repaintMs, page24.peakMiB, before);

    printResult("repaint", page12.repaintMs, -1,
        "grid=1600x1000 cells=5x4 first_page_complete_ms=" + std::to_string(static_cast<int>(page12.fillMs)));
    printResult("first_page_24mp", page24.fillMs, -1,
        "peak_rss_mib=" + std::to_string(static_cast<int>(page24.peakMiB)));
    return 0;
}

static Registration reg("repaint", benchRepaint);

} // namespace
} // namespace pelamira::bench
