// bare_decode_24mp: what libjpeg alone costs on this machine for the full-screen page's 20 photos of
// 24 MP, with none of the program around it: each file already in memory, decoded at a quarter
// with the fast integer IDCT into one picture buffer per thread (reused), on 1, 2, 4, 8 threads and
// one per core, in turns with the djpeg loop over the same files. It tells how much of the
// window's CPU time (window_page_fullscreen_24mp) the decode itself takes once it runs on many
// threads, apart from anything the program does.
#include "bench_util.h"
#include "photo_maker.h"

#include <jpeglib.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace pelamira::bench {
namespace {

constexpr int kPhotos = 20;
constexpr int kRounds = 5;

struct Failure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void failed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Failure*>(info->err)->jump, 1);
}

// One photo into `picture` (grown as needed); false when libjpeg refuses it.
bool decodeQuarter(const std::string& bytes, std::vector<unsigned char>& picture)
{
    jpeg_decompress_struct info {};
    Failure failure {};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = failed;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    info.scale_num = 2;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_block_smoothing = FALSE;
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    const std::size_t stride = static_cast<std::size_t>(info.output_width) * 4;
    picture.resize(std::max(picture.size(), stride * info.output_height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = picture.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// The 20 decodes on `threads` threads; false in `ok` when libjpeg refused a photo.
Timed decodeAll(const std::vector<std::string>& files, int threads, bool& ok)
{
    std::atomic<std::size_t> next { 0 };
    std::atomic<bool> allDecoded { true };
    const Timed timed = timeWithCpu([&] {
        std::vector<std::thread> workers;
        for (int i = 0; i < threads; ++i)
            workers.emplace_back([&] {
                std::vector<unsigned char> picture;
                for (std::size_t n = next++; n < files.size(); n = next++)
                    if (!decodeQuarter(files[n], picture))
                        allDecoded = false;
            });
        for (auto& worker : workers)
            worker.join();
    });
    ok = allDecoded;
    return timed;
}

int bareDecode()
{
    ScratchDir scratch;
    std::printf("bare_decode_24mp: making %d photos of 6000 x 4000 ...\n", kPhotos);
    std::fflush(stdout);
    const auto paths = makePhotos(kPhotos, scratch.path(), "IMG", 6000, 4000, false);
    syncFileSystem(scratch.path()); // the photos' pages written back before djpeg reads them
    std::vector<std::string> files;
    for (const auto& path : paths)
        files.push_back(readWhole(path));
    const std::string djpeg = djpegLoop(paths);
    if (shell(djpeg) != 0) {
        std::fprintf(stderr, "bare_decode_24mp: djpeg failed (is libjpeg-turbo-progs installed?)\n");
        return 1;
    }
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<int> counts = { 1, 2, 4, 8 };
    counts.erase(std::remove_if(counts.begin(), counts.end(), [cores](int n) { return n >= cores; }), counts.end());
    counts.push_back(cores);
    bool ok = true;
    decodeAll(files, cores, ok); // warms the threads' first allocations and the caches

    std::vector<double> reference;
    std::vector<std::vector<Timed>> runs(counts.size());
    for (int round = 1; round <= kRounds; ++round) {
        reference.push_back(timeMs([&] { shell(djpeg); }));
        for (std::size_t i = 0; i < counts.size(); ++i) {
            runs[i].push_back(decodeAll(files, counts[i], ok));
            if (!ok) {
                std::fprintf(stderr, "bare_decode_24mp: libjpeg refused a photo\n");
                return 1;
            }
        }
        std::printf("  round %d: djpeg loop %.0f ms;", round, reference.back());
        for (std::size_t i = 0; i < counts.size(); ++i)
            std::printf(" %d threads %.0f ms (CPU %.0f);", counts[i], runs[i].back().ms, runs[i].back().cpuMs);
        std::printf("\n");
        std::fflush(stdout);
    }
    const double ref = median(reference);
    std::string extra;
    double allCoresCpu = 0;
    char part[200];
    for (std::size_t i = 0; i < counts.size(); ++i) {
        std::vector<double> ms, cpu;
        for (const Timed& run : runs[i]) {
            ms.push_back(run.ms);
            cpu.push_back(run.cpuMs);
        }
        allCoresCpu = median(cpu); // the last count is one thread per core
        std::snprintf(part, sizeof part, "threads_%d_ms=%.0f threads_%d_cpu_ms=%.0f threads_%d_cpu_ratio=%.3f ",
            counts[i], median(ms), counts[i], allCoresCpu, counts[i], allCoresCpu / ref);
        extra += part;
    }
    // ours: the CPU time of the decode on one thread per core, as the window's page is decoded.
    printResult(
        "bare_decode_24mp", allCoresCpu, ref, extra + "photos=20 size=6000x4000 cores=" + std::to_string(cores));
    return 0;
}

Registration figure("bare_decode_24mp", bareDecode);

} // namespace
} // namespace pelamira::bench
