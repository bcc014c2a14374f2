// decode: filling a page of thumbnail slots from photo-sized JPEGs, against djpeg at the same
// settings, and the memory a page of 24 MP photos needs. The photos carry a camera's Exif segment
// with their capture times, a minute apart (in no burst: their decodes score no sharpness), or a
// fifth of a second apart for decode_baseline_burst (one burst: every decode scores it on its way).
#include "bench_util.h"
#include "photo_maker.h"

#include "bursts/burst_candidates.h"
#include "thumbs/thumb_reader.h"

#include <QImage>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

namespace pelamira::bench {
namespace {

constexpr int kPageSize = 20;
constexpr int kRuns = 5;

double averageFileMiB(const std::vector<std::string>& paths)
{
    double total = 0;
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        total += static_cast<double>(in.tellg());
    }
    return total / static_cast<double>(paths.size()) / (1024.0 * 1024.0);
}

// The thumbnail slots of one page: emptied before a run (as a page change does, outside the
// paint), filled inside the timed part. Each decode asks whether its photo can belong to a burst,
// as the loader's do, of what knows nothing yet of the folder (a first visit: a neighbour's
// capture time is read from its file).
void fillPage(ThumbReader& reader, const std::vector<std::string>& paths, std::vector<QImage>& thumbs)
{
    BurstCandidates candidates;
    candidates.open(1, std::make_shared<const std::vector<std::string>>(paths));
    for (std::size_t i = 0; i < paths.size(); ++i)
        reader.read(paths[i], thumbs[i], nullptr, [&candidates, i](std::optional<std::int64_t> captureTime) {
            return candidates.mayBelong(1, static_cast<long long>(i), captureTime);
        });
}

// How many of the page's photos a fill scores.
int scoredOnes(ThumbReader& reader, const std::vector<std::string>& paths)
{
    std::vector<QImage> thumbs(paths.size());
    BurstCandidates candidates;
    candidates.open(1, std::make_shared<const std::vector<std::string>>(paths));
    int scored = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        reader.read(paths[i], thumbs[i], nullptr, [&candidates, i](std::optional<std::int64_t> captureTime) {
            return candidates.mayBelong(1, static_cast<long long>(i), captureTime);
        });
        scored += reader.lastSharpness().has_value();
    }
    return scored;
}

struct PageTimes {
    double oursMs;
    double refMs;
    // CPU time beside the wall clock: on a machine shared with other work the wall clock wanders,
    // the CPU time of the decoders much less.
    double oursCpuMs;
    double refCpuMs;
};

// Ours and djpeg take turns, so that both see the same machine load.
PageTimes timePage(ThumbReader& reader, const std::vector<std::string>& paths)
{
    std::vector<QImage> thumbs(paths.size());
    std::vector<double> ours, ref, oursCpu, refCpu;
    const std::string command = djpegLoop(paths);
    // Untimed warm-up: page cache and the decoder's buffers.
    fillPage(reader, paths, thumbs);
    if (shell(command) != 0) {
        std::fprintf(stderr, "djpeg failed\n");
        std::exit(2);
    }
    for (int run = 0; run < kRuns; ++run) {
        std::fill(thumbs.begin(), thumbs.end(), QImage());
        const double cpu = processCpuMs();
        ours.push_back(timeMs([&] { fillPage(reader, paths, thumbs); }));
        oursCpu.push_back(processCpuMs() - cpu);
        const double childCpu = childrenCpuMs();
        ref.push_back(timeMs([&] { shell(command); }));
        refCpu.push_back(childrenCpuMs() - childCpu);
    }
    return { median(ours), median(ref), median(oursCpu), median(refCpu) };
}

double timeReference(const std::vector<std::string>& paths)
{
    const std::string command = djpegLoop(paths);
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run)
        times.push_back(timeMs([&] { shell(command); }));
    return median(times);
}

std::string cpuFigures(const PageTimes& times)
{
    char text[128];
    std::snprintf(text, sizeof text, "ours_cpu_ms=%.2f ref_cpu_ms=%.2f cpu_ratio=%.3f", times.oursCpuMs,
        times.refCpuMs, times.refCpuMs > 0 ? times.oursCpuMs / times.refCpuMs : 0.0);
    return text;
}

struct MemoryFigure {
    double pageMs;
    double peakMiB;
    double beforeMiB;
    // With the page still alive: what the decoder kept beyond the pictures shows here.
    double afterMiB;
};

MemoryFigure measurePageMemory(ThumbReader& reader, const std::vector<std::string>& paths, bool& peakWasReset)
{
    std::vector<QImage> thumbs(paths.size());
    // Heap left free by earlier phases would otherwise count in "before" and hide in the peak.
    ::malloc_trim(0);
    const double before = currentRssMiB();
    peakWasReset = resetPeak() && peakWasReset;
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        std::fill(thumbs.begin(), thumbs.end(), QImage());
        times.push_back(timeMs([&] { fillPage(reader, paths, thumbs); }));
    }
    // All twenty pictures are still alive here, as in the slots of a shown page.
    const double peak = highWaterRssMiB();
    return { median(times), peak, before, currentRssMiB() };
}

int benchDecode()
{
    ScratchDir scratch;
    const std::string& folder = scratch.path();
    ThumbReader reader;

    std::printf("decode: making %d baseline and %d progressive 4000x3000 photos (quality 90)...\n", kPageSize,
        kPageSize);
    std::fflush(stdout);
    const auto plain = makePhotos(kPageSize, folder, "base12", 4000, 3000, false);
    const auto baseline = withCaptureTimes(plain, folder + "/apart", 60000);
    const auto burst = withCaptureTimes(plain, folder + "/burst", 200);
    const auto progressive
        = withCaptureTimes(makePhotos(kPageSize, folder, "prog12", 4000, 3000, true), folder + "/prog-apart", 60000);
    std::printf("  average file: baseline %.2f MiB, progressive %.2f MiB; scored: %d of the page a minute apart, "
                "%d of the burst\n",
        averageFileMiB(baseline), averageFileMiB(progressive), scoredOnes(reader, baseline),
        scoredOnes(reader, burst));

    const PageTimes base = timePage(reader, baseline);
    std::printf("  baseline page of %d: ours %.1f ms (CPU %.1f), djpeg %.1f ms (CPU %.1f)\n", kPageSize,
        base.oursMs, base.oursCpuMs, base.refMs, base.refCpuMs);
    const PageTimes inBurst = timePage(reader, burst);
    std::printf("  baseline page of %d in one burst: ours %.1f ms (CPU %.1f), djpeg %.1f ms (CPU %.1f)\n",
        kPageSize, inBurst.oursMs, inBurst.oursCpuMs, inBurst.refMs, inBurst.refCpuMs);
    const PageTimes prog = timePage(reader, progressive);
    std::printf("  progressive page of %d: ours %.1f ms (CPU %.1f), djpeg %.1f ms (CPU %.1f)\n", kPageSize,
        prog.oursMs, prog.oursCpuMs, prog.refMs, prog.refCpuMs);

    std::printf("decode: making %d baseline and %d progressive 6000x4000 photos...\n", kPageSize, kPageSize);
    std::fflush(stdout);
    const auto baseline24 = makePhotos(kPageSize, folder, "base24", 6000, 4000, false);
    const auto progressive24 = makePhotos(kPageSize, folder, "prog24", 6000, 4000, true);
    std::printf("  average file: baseline %.2f MiB, progressive %.2f MiB\n", averageFileMiB(baseline24),
        averageFileMiB(progressive24));
    const double imagesMiB = kPageSize * 1500.0 * 1000.0 * 4.0 / (1024.0 * 1024.0);
    bool peakWasReset = true;
    const MemoryFigure base24 = measurePageMemory(reader, baseline24, peakWasReset);
    const MemoryFigure prog24 = measurePageMemory(reader, progressive24, peakWasReset);
    const double ref24 = timeReference(baseline24);
    std::printf(
        "  24 MP baseline page: %.1f ms (djpeg %.1f ms), RSS %.1f MiB before, peak %.1f, after %.1f\n",
        base24.pageMs, ref24, base24.beforeMiB, base24.peakMiB, base24.afterMiB);
    std::printf("  24 MP progressive page: %.1f ms, RSS %.1f MiB before, peak %.1f, after %.1f\n",
        prog24.pageMs, prog24.beforeMiB, prog24.peakMiB, prog24.afterMiB);
    std::printf("  the twenty decoded pictures alone: %.1f MiB%s\n", imagesMiB,
        peakWasReset ? "" : " (peak could not be reset: figures are the process's peak)");

    printResult("decode_baseline", base.oursMs, base.refMs, cpuFigures(base) + " photos=20 size=4000x3000");
    printResult("decode_baseline_burst", inBurst.oursMs, inBurst.refMs,
        cpuFigures(inBurst) + " photos=20 size=4000x3000 apart_ms=200");
    printResult(
        "decode_progressive", prog.oursMs, prog.refMs, cpuFigures(prog) + " photos=20 size=4000x3000");
    char extra[384];
    std::snprintf(extra, sizeof extra,
        "peak_rss_mib=%.1f baseline_peak_rss_mib=%.1f progressive_peak_rss_mib=%.1f "
        "progressive_ms=%.2f images_mib=%.1f rss_before_mib=%.1f rss_after_mib=%.1f photos=20 "
        "size=6000x4000",
        std::max(base24.peakMiB, prog24.peakMiB), base24.peakMiB, prog24.peakMiB, prog24.pageMs, imagesMiB,
        prog24.beforeMiB, prog24.afterMiB);
    printResult("decode_memory", base24.pageMs, ref24, extra);
    return 0;
}

static Registration reg("decode", benchDecode);

} // namespace
} // namespace pelamira::bench
