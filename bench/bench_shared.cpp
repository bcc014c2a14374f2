// Pictures before any decode: revisit_page_24mp (a page opened again, its thumbnails stored in the
// desktop's shared cache) and standin_page_24mp (a first visit of camera photos, whose own Exif
// thumbnails stand in until they are decoded), both through the loader against the djpeg loop.
#include "bench_util.h"
#include "photo_maker.h"

#include "platform/files.h"
#include "thumbs/shared_thumbnails.h"
#include "thumbs/thumb_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pelamira::bench {
namespace {

constexpr int kRuns = 5;
constexpr int kPage = 20;
// A 5 x 4 page in a grid of 1600 x 1000.
const QSize kCell(320, 250);

struct PageRun {
    double shownMs = 0; // every cell has a picture (a stand-in counts)
    double finalMs = 0; // every cell has its final picture
    double idleMs = 0; // nothing left to do
    long decodes = 0;
};

int countFiles(const std::string& folder)
{
    return static_cast<int>(QDir(QString::fromStdString(folder)).entryList(QDir::Files).size());
}

// A fresh loader (one thread per core) wants the page; the clock runs until each milestone. With
// `stored` named, the loader stays until that folder holds a thumbnail of every photo (the threads
// write them once nothing else is left to do).
PageRun pageRun(const std::vector<std::string>& paths, const std::shared_ptr<const SharedThumbnails>& shared,
    const std::string& stored = {})
{
    PageRun run;
    ThumbLoader loader;
    loader.setSharedThumbnails(shared);
    std::vector<ThumbWant> wanted;
    for (std::size_t i = 0; i < paths.size(); ++i)
        wanted.push_back({ paths[i], static_cast<long long>(i), 0, kCell });
    const auto all = [&](bool standInsCount) {
        for (const auto& path : paths) {
            const ThumbEntry* entry = loader.find(path);
            if (!entry || (!standInsCount && entry->provisional()))
                return false;
        }
        return true;
    };
    QElapsedTimer clock;
    clock.start();
    loader.want(1, wanted);
    while (!all(true))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run.shownMs = clock.nsecsElapsed() / 1e6;
    while (!all(false))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run.finalMs = clock.nsecsElapsed() / 1e6;
    while (!loader.idle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run.idleMs = clock.nsecsElapsed() / 1e6;
    run.decodes = loader.decodeCount();
    for (int wait = 0; !stored.empty() && countFiles(stored) < static_cast<int>(paths.size()) && wait < 6000;
         ++wait)
        ::usleep(10000);
    return run;
}

void revisitPage24(const std::string& scratch)
{
    const std::string folder = scratch + "/revisit";
    makePath(folder);
    std::printf("revisit_page_24mp: making %d photos of 6000 x 4000 ...\n", kPage);
    std::fflush(stdout);
    const auto paths = makePhotos(kPage, folder, "photo", 6000, 4000, false);
    const std::string command = djpegLoop(paths);
    const auto shared = std::make_shared<SharedThumbnails>(scratch + "/thumbnails");
    const int size = SharedThumbnails::sizeCovering({ 6000, 4000 }, kCell);
    const std::string stored = shared->folder() + "/" + SharedThumbnails::sizeFolder(size);
    const PageRun first = pageRun(paths, shared, stored); // the first visit decodes and stores
    std::printf("  first visit: %.0f ms, %ld decodes; %d thumbnails of %d stored\n", first.finalMs,
        first.decodes, countFiles(stored), size);
    shell(command); // warm-up
    std::vector<double> ours, ref;
    long decodes = 0;
    for (int run = 0; run < kRuns; ++run) {
        const PageRun again = pageRun(paths, shared);
        ours.push_back(again.finalMs);
        decodes += again.decodes;
        ref.push_back(timeMs([&] { shell(command); }));
    }
    std::printf("  page opened again (cells %d x %d): %.1f ms; djpeg loop %.1f ms; %ld decodes in %d runs\n",
        kCell.width(), kCell.height(), median(ours), median(ref), decodes, kRuns);
    printResult("revisit_page_24mp", median(ours), median(ref),
        "photos=20 size=6000x4000 thumbnail=" + std::to_string(size) + " decodes=" + std::to_string(decodes));
}

void standInPage24(const std::string& scratch)
{
    const std::string folder = scratch + "/camera";
    makePath(folder);
    std::printf(
        "standin_page_24mp: making %d camera photos of 6000 x 4000 with Exif thumbnails ...\n", kPage);
    std::fflush(stdout);
    const auto paths = makePhotos(kPage, folder, "photo", 6000, 4000, false, 1, true);
    const std::string command = djpegLoop(paths);
    const std::string cacheFolder = scratch + "/thumbnails";
    const auto shared = std::make_shared<SharedThumbnails>(cacheFolder);
    shell(command); // warm-up
    std::vector<double> shown, final, ref;
    for (int run = 0; run < kRuns; ++run) {
        // Every run a first visit: nothing stored yet.
        std::error_code ignored;
        std::filesystem::remove_all(cacheFolder, ignored);
        const PageRun r = pageRun(paths, shared);
        shown.push_back(r.shownMs);
        final.push_back(r.finalMs);
        ref.push_back(timeMs([&] { shell(command); }));
        std::printf(
            "  run %d: every cell a picture after %.1f ms, every photo decoded after %.0f ms (djpeg loop "
            "%.0f ms)\n",
            run + 1, r.shownMs, r.finalMs, ref.back());
    }
    char extra[160];
    std::snprintf(extra, sizeof extra, "photos=20 size=6000x4000 decoded_ms=%.0f decoded_ratio=%.3f",
        median(final), median(final) / median(ref));
    printResult("standin_page_24mp", median(shown), median(ref), extra);
}

static Registration regRevisit = applicationFigure("revisit_page_24mp", revisitPage24);
static Registration regStandIn = applicationFigure("standin_page_24mp", standInPage24);

} // namespace
} // namespace pelamira::bench
