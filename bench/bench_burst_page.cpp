// burst_page_24mp: a 5 x 4 page of 24 MP photos in four bursts of five, through a fresh loader
// (one thread per core): the time until every cell has its picture and its burst signs (every
// capture time read, every frame of the page's bursts scored) against the time until the pictures
// alone are in, in the same run.
#include "bench_util.h"
#include "photo_maker.h"

#include "thumbs/burst_scanner.h"
#include "thumbs/thumb_loader.h"

#include <QCoreApplication>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pelamira::bench {
namespace {

constexpr int kRuns = 3;
constexpr int kBursts = 4;
constexpr int kFrames = 5;

// Four series, a fifth of a second between frames and a minute between series; the frames of a
// series share their picture.
std::vector<std::string> makeSeries(const std::string& folder)
{
    std::vector<std::string> paths;
    for (int burst = 0; burst < kBursts; ++burst) {
        const std::string plain = folder + "/plain.jpg";
        writePhotoJpeg(plain, 6000, 4000, false, static_cast<std::uint32_t>(burst + 1));
        const std::string body = readWhole(plain);
        for (int frame = 0; frame < kFrames; ++frame) {
            char date[32];
            char sub[8];
            char name[32];
            std::snprintf(date, sizeof date, "2026:05:01 10:%02d:%02d", burst, frame / 5);
            std::snprintf(sub, sizeof sub, "%02d", frame * 20);
            std::snprintf(name, sizeof name, "/IMG_%04d.JPG", burst * kFrames + frame);
            paths.push_back(folder + name);
            writeWhole(paths.back(), withCameraExif(body, date, sub));
        }
    }
    return paths;
}

// One page through a fresh loader, with the bursts or without; false when the bursts came out
// other than made.
bool runPage(const std::string& folder, const std::vector<std::string>& paths, bool bursts, double& ms)
{
    ThumbLoader loader;
    loader.setSharedThumbnails(nullptr);
    BurstScanner scanner(loader, {});
    std::vector<ThumbWant> wanted;
    std::vector<long long> shown;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        wanted.push_back({ paths[i], static_cast<long long>(i), 0, QSize(160, 117) });
        shown.push_back(static_cast<long long>(i));
    }
    const auto signsShown = [&] {
        if (scanner.grouping().bursts().size() != kBursts)
            return false;
        for (int burst = 0; burst < kBursts; ++burst)
            for (int frame = 0; frame < kFrames; ++frame)
                if (!scanner.facts(burst * kFrames + frame)->sharpness)
                    return false;
        return true;
    };
    ms = timeMs([&] {
        loader.want(1, wanted);
        if (bursts) {
            scanner.open(1, folder, paths);
            scanner.show(shown);
        }
        while (!loader.idle() || (bursts && !signsShown()))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
    return !bursts || signsShown();
}

void burstPage(const std::string& scratch)
{
    std::printf("burst_page_24mp: making %d photos of 6000 x 4000 ...\n", kBursts * kFrames);
    std::fflush(stdout);
    const std::vector<std::string> paths = makeSeries(scratch);
    double ms = 0;
    runPage(scratch, paths, true, ms); // unmeasured: the files in the page cache
    std::vector<double> ours, ref;
    bool right = true;
    for (int run = 0; run < kRuns; ++run) {
        right = runPage(scratch, paths, true, ms) && right;
        ours.push_back(ms);
        runPage(scratch, paths, false, ms);
        ref.push_back(ms);
    }
    if (!right)
        std::printf("burst_page_24mp: the bursts came out other than made\n");
    printResult("burst_page_24mp", median(ours), median(ref), "page=5x4 bursts=4x5 size=6000x4000");
}

Registration registration = applicationFigure("burst_page_24mp", burstPage);

} // namespace
} // namespace pelamira::bench
