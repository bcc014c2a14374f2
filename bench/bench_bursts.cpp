// burst_scan_10k: the capture times of a folder of photos against a plain read of the same bytes;
// sharpness_24mp: the sharpness score of one 24 MP photo against djpeg at a quarter scale.
#include "bench_util.h"
#include "photo_maker.h"

#include "bursts/capture_time_reader.h"
#include "bursts/sharpness_meter.h"
#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace pelamira::bench {
namespace {

constexpr int kScanPhotos = 10000;
constexpr int kScanRuns = 7;
constexpr int kSharpnessRuns = 7;
// What the reference reads of each photo: enough for any header a camera writes before its picture.
constexpr std::size_t kPlainBytes = std::size_t(64) << 10;

// 10,000 photos as a camera leaves them: each its own file (its own pages in the cache) with an
// Exif segment of its own (a capture time a third of a second after the last, and a 12 KB
// thumbnail), then the coded picture of one of ten 640 x 480 photos (about 100 KB).
std::vector<std::string> makeScanFolder(const std::string& folder)
{
    std::vector<std::string> bodies;
    for (int i = 0; i < 10; ++i) {
        const std::string path = folder + "/body.jpg";
        writePhotoJpeg(path, 640, 480, false, static_cast<std::uint32_t>(i + 1));
        bodies.push_back(readWhole(path));
        ::unlink(path.c_str());
    }
    std::vector<std::string> paths;
    for (int i = 0; i < kScanPhotos; ++i) {
        const long long ms = 1000LL * 13 * 3600 + 333LL * i;
        char date[32], sub[8], name[32];
        std::snprintf(date, sizeof date, "2026:12:15 %02lld:%02lld:%02lld", ms / 3600000, ms / 60000 % 60,
            ms / 1000 % 60);
        std::snprintf(sub, sizeof sub, "%02lld", ms % 1000 / 10);
        std::snprintf(name, sizeof name, "/IMG_%05d.JPG", i);
        paths.push_back(folder + name);
        writeWhole(paths.back(), withCameraExif(bodies[static_cast<std::size_t>(i % 10)], date, sub, 12000));
    }
    return paths;
}

int benchBurstScan()
{
    ScratchDir scratch;
    const std::vector<std::string> paths = makeScanFolder(scratch.path());
    CaptureTimeReader reader;
    int found = 0;
    const auto ours = [&] {
        found = 0;
        for (const auto& path : paths)
            found += reader.read(path).has_value() ? 1 : 0;
    };
    // The reference: open, one read of the first 64 KiB, close.
    std::unique_ptr<char[]> buffer(new char[kPlainBytes]);
    long long bytes = 0;
    const auto plain = [&] {
        bytes = 0;
        for (const auto& path : paths) {
            FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
            const ssize_t n = ::read(fd.get(), buffer.get(), kPlainBytes);
            bytes += n > 0 ? n : 0;
        }
    };
    // Once each unmeasured, so that every page read is in the cache.
    ours();
    plain();
    std::vector<double> oursMs, refMs, oursCpu, refCpu;
    for (int run = 0; run < kScanRuns; ++run) {
        double cpu = processCpuMs();
        oursMs.push_back(timeMs(ours));
        oursCpu.push_back(processCpuMs() - cpu);
        cpu = processCpuMs();
        refMs.push_back(timeMs(plain));
        refCpu.push_back(processCpuMs() - cpu);
    }
    std::printf("burst_scan_10k: %d photos, %d capture times found, %.1f MiB read by the plain reads\n",
        kScanPhotos, found, static_cast<double>(bytes) / (1 << 20));
    char extra[160];
    std::snprintf(extra, sizeof extra, "photos=%d found=%d ours_cpu_ms=%.2f ref_cpu_ms=%.2f cpu_ratio=%.3f",
        kScanPhotos, found, median(oursCpu), median(refCpu), median(oursCpu) / median(refCpu));
    printResult("burst_scan_10k", median(oursMs), median(refMs), extra);
    return found == kScanPhotos ? 0 : 1;
}

struct SharpnessTimes {
    double oursMs, refMs, oursCpuMs, refCpuMs, score;
};

// Ours and djpeg take turns, so that both see the same machine load.
SharpnessTimes timeSharpness(SharpnessMeter& meter, const std::string& path)
{
    const std::string djpeg = djpegLoop({ path });
    double score = meter.measure(path).value_or(-1); // unmeasured: the file in the cache
    if (shell(djpeg) != 0) {
        std::fprintf(stderr, "sharpness_24mp: djpeg failed (is libjpeg-turbo-progs installed?)\n");
        std::exit(1);
    }
    std::vector<double> oursMs, refMs, oursCpu, refCpu;
    for (int run = 0; run < kSharpnessRuns; ++run) {
        double cpu = processCpuMs();
        oursMs.push_back(timeMs([&] { score = meter.measure(path).value_or(-1); }));
        oursCpu.push_back(processCpuMs() - cpu);
        cpu = childrenCpuMs();
        refMs.push_back(timeMs([&] { shell(djpeg); }));
        refCpu.push_back(childrenCpuMs() - cpu);
    }
    return { median(oursMs), median(refMs), median(oursCpu), median(refCpu), score };
}

int benchSharpness()
{
    ScratchDir scratch;
    const std::string path = scratch.path() + "/photo.jpg";
    const std::string progressive = scratch.path() + "/progressive.jpg";
    writePhotoJpeg(path, 6000, 4000, false, 1);
    writePhotoJpeg(progressive, 6000, 4000, true, 1);
    SharpnessMeter meter;
    resetPeak();
    const double rssBefore = currentRssMiB();
    const SharpnessTimes t = timeSharpness(meter, path);
    const double peak = highWaterRssMiB();
    const SharpnessTimes p = timeSharpness(meter, progressive);
    std::printf("sharpness_24mp: score %.4f (progressive %.4f); resident %.1f MiB before, at most %.1f MiB\n",
        t.score, p.score, rssBefore, peak);
    char extra[300];
    std::snprintf(extra, sizeof extra,
        "ours_cpu_ms=%.2f ref_cpu_ms=%.2f cpu_ratio=%.3f size=6000x4000 file_mib=%.1f peak_rss_mib=%.1f "
        "progressive_ms=%.2f progressive_ref_ms=%.2f progressive_ratio=%.3f",
        t.oursCpuMs, t.refCpuMs, t.oursCpuMs / t.refCpuMs,
        static_cast<double>(readWhole(path).size()) / (1 << 20), peak, p.oursMs, p.refMs, p.oursMs / p.refMs);
    printResult("sharpness_24mp", t.oursMs, t.refMs, extra);
    return t.score >= 0 && p.score >= 0 ? 0 : 1;
}

Registration scanRegistration("burst_scan_10k", benchBurstScan);
Registration sharpnessRegistration("sharpness_24mp", benchSharpness);

} // namespace
} // namespace pelamira::bench
