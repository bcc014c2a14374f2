// pelamira-bench: one sub-command per figure, "all" runs them all.
#include "bench_util.h"

#include "app/pelamira_application.h"
#include "formats/raw_preview.h"
#include "platform/paths.h"
#include "sidecars/xmp_toolkit.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <iostream>

namespace pelamira::bench {

// Runs benchmark figures by name and gives them shared tools for timing, memory and CPU readings,
// scratch folders and result lines. The figures sit in a map built on its first use, so static
// initialisers in other source files can reach it before main starts, in whatever order they run.
// Main sets up the metadata toolkit, the raw helper and a private cache folder, then runs one
// figure or the whole map and returns the status as the exit code. The Qt application is made when
// a figure first asks for it, shared by later figures and destroyed before main returns.
std::map<std::string, BenchFunction>& registry()
{
    static std::map<std::string, BenchFunction> functions;
    return functions;
}

double timeMs(const std::function<void()>& function)
{
    const auto start = std::chrono::steady_clock::now();
    function();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The CPU readings bracket the wall clock, so their own cost stays out of the first number. CPU
// time sums over all threads and can exceed the wall time.
Timed timeWithCpu(const std::function<void()>& function)
{
    const double cpuBefore = processCpuMs();
    const double ms = timeMs(function);
    return { ms, processCpuMs() - cpuBefore };
}

// Expects at least one run. With an even count the upper middle is taken: of 4 sorted times, index
// 2, the third smallest.
double medianMs(int runs, const std::function<void()>& function)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(timeMs(function));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int shell(const std::string& command)
{
    return std::system(command.c_str());
}

// The same seed gives the same bytes. The size is rounded up to whole words but written exactly:
// 10 bytes need (10 + 7) / 8 = 2 words, and 10 of their 16 bytes go out.
void writeNoise(const std::string& path, std::size_t bytes, std::uint64_t seed)
{
    std::vector<std::uint64_t> words((bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (auto& word : words) {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        word = z ^ (z >> 31);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(bytes));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(2);
    }
}

void syncFileSystem(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

// Single quotes keep spaces in a path together. The loop stops with status 1 at the first picture
// that fails, so a broken file can't pass as a fast run.
std::string djpegLoop(const std::vector<std::string>& paths, int eighths, bool nosmooth)
{
    std::string command = "for f in";
    for (const auto& path : paths)
        command += " '" + path + "'";
    return command + "; do djpeg -scale " + std::to_string(eighths) + "/8 -dct fast"
        + (nosmooth ? " -nosmooth" : "") + " -outfile /dev/null \"$f\" || exit 1; done";
}

// A negative refMs means there is no reference, and dashes are printed. Otherwise a ratio below 1
// means ours was faster: 50 ms against 100 ms prints 0.500.
void printResult(const std::string& figure, double oursMs, double refMs, const std::string& extra)
{
    std::printf("RESULT %s ours_ms=%.2f", figure.c_str(), oursMs);
    if (refMs >= 0)
        std::printf(" ref_ms=%.2f ratio=%.3f", refMs, refMs > 0 ? oursMs / refMs : 0.0);
    else
        std::printf(" ref_ms=- ratio=-");
    if (!extra.empty())
        std::printf(" %s", extra.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

ScratchDir::ScratchDir()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp writes the final name over the X's, so the string
    // must be modifiable.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/pelamira-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

double peakRssMiB()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The colon in the prefix keeps a field from matching a longer name. stod skips the blanks and
// stops before the unit: "VmRSS: 20480 kB" gives 20. Without the field the result is -1.
double statusMiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stod(line.substr(prefix.size())) / 1024.0;
    return -1;
}

double currentRssMiB()
{
    return statusMiB("VmRSS");
}

double highWaterRssMiB()
{
    return statusMiB("VmHWM");
}

// Writing 5 makes the kernel set VmHWM back to the current resident size, so highWaterRssMiB()
// then covers just what follows.
bool resetPeak()
{
    std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
    if (!file)
        return false;
    const bool ok = std::fputs("5", file) >= 0;
    // The write is buffered, so an error may show up only on closing. fclose comes first in the
    // condition so that the file is closed either way.
    return std::fclose(file) == 0 && ok;
}

double processCpuMs()
{
    timespec ts {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Counts children that have ended and been waited for, as shell() does with its command.
double childrenCpuMs()
{
    rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& tv) {
        return static_cast<double>(tv.tv_sec) * 1e3 + static_cast<double>(tv.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

namespace {

// Destroyed by main() before it returns: destroyed among the exit handlers, after Qt's own
// globals, the application object crashed the program at its very end.
std::unique_ptr<PelamiraApplication>& application()
{
    static std::unique_ptr<PelamiraApplication> app;
    return app;
}

} // namespace

void ensureApplication()
{
    // Qt keeps references to argc and argv for the application's whole life, so they are static
    // rather than local.
    static int argc = 1;
    static char name[] = "pelamira-bench";
    static char* argv[] = { name, nullptr };
    if (!QCoreApplication::instance()) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        application() = std::make_unique<PelamiraApplication>(argc, argv);
    }
}

// The scratch folder is removed once measure returns. The status is 0 whatever measure found, so a
// figure that must report failure has to end the program itself.
Registration applicationFigure(const char* name, void (*measure)(const std::string& scratch))
{
    return Registration(name, [measure] {
        ensureApplication();
        ScratchDir scratch;
        measure(scratch.path());
        return 0;
    });
}

} // namespace pelamira::bench

int main(int argc, char** argv)
{
    using namespace pelamira::bench;
    // Before any thread starts, as exiv2 asks.
    pelamira::initializeXmp();
    // Raw files read as the program reads them, through its helper process beside this program.
    pelamira::RawReader::readInHelper(pelamira::helperProgramPath("pelamira-raw"));
    const std::string command = argc > 1 ? argv[1] : "";
    // Whatever reaches the desktop's thumbnail cache stays in the benchmarks' own.
    const ScratchDir cacheHome;
    ::setenv("XDG_CACHE_HOME", cacheHome.path().c_str(), 1);
    int status = 0;
    if (command == "all") {
        // Figures run in name order. A failing one doesn't stop the rest, but its bits stay in the
        // exit code.
        for (auto& [name, function] : registry())
            status |= function();
    } else if (const auto it = registry().find(command); it != registry().end()) {
        status = it->second();
    } else {
        std::cerr << "usage: pelamira-bench <all";
        for (auto& [name, function] : registry())
            std::cerr << "|" << name;
        std::cerr << ">\n";
        status = 2;
    }
    application().reset();
    return status;
}
