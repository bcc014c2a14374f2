#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pelamira::bench {

// A sub-command of pelamira-bench; registered by a static Registration in its own file.
using BenchFunction = std::function<int()>;
std::map<std::string, BenchFunction>& registry();

struct Registration {
    Registration(const std::string& name, BenchFunction function) { registry()[name] = std::move(function); }
};

// Milliseconds the function takes, once.
double timeMs(const std::function<void()>& function);
// Milliseconds and the process's CPU milliseconds (every thread) of one run of the function.
struct Timed {
    double ms;
    double cpuMs;
};
Timed timeWithCpu(const std::function<void()>& function);
// Median of the runs' milliseconds (at least five runs are asked of every figure).
double medianMs(int runs, const std::function<void()>& function);
// Runs a shell command, returning its exit status.
int shell(const std::string& command);
// A file of `bytes` bytes that do not compress or repeat (the seed varies them), so that no layer
// can shortcut reading or copying it; exits when it cannot be written.
void writeNoise(const std::string& path, std::size_t bytes, std::uint64_t seed);
// Writes back what the file system holding `path` (a folder) has in memory, so that one run's
// written pages do not slow the next one down.
void syncFileSystem(const std::string& path);
// The reference decode: djpeg at eighths/8 with the fast integer IDCT into /dev/null, over the files
// one after the other, failing at the first that fails. `nosmooth` as thumbnails are decoded (no
// fancy upsampling); without it as pictures for the view are.
std::string djpegLoop(const std::vector<std::string>& paths, int eighths = 2, bool nosmooth = true);
// Prints the closing line of a figure: RESULT <figure> ours_ms=.. ref_ms=.. ratio=.. <extra>.
// A reference below zero prints "-".
void printResult(const std::string& figure, double oursMs, double refMs, const std::string& extra = {});

// A scratch folder below $TMPDIR (or /tmp), removed at the end of its life.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Peak resident set size of this process, in MiB.
double peakRssMiB();
// The resident set now, and its high-water mark since the last resetPeak(), in MiB (from
// /proc/self/status; -1 when unknown).
double currentRssMiB();
double highWaterRssMiB();
// Starts a new high-water mark; false when the kernel does not allow it.
bool resetPeak();
// CPU time of this process, and of its waited-for children, in ms: on a machine shared with other
// work the wall clock wanders, the CPU time much less.
double processCpuMs();
double childrenCpuMs();
// Median of the values (the upper one of the middle two for an even count).
double median(std::vector<double> values);

// The window and the loader need an application object; made the first time (offscreen unless
// QT_QPA_PLATFORM says otherwise).
void ensureApplication();

// A sub-command that measures with an application object, in a scratch folder of its own.
Registration applicationFigure(const char* name, void (*measure)(const std::string& scratch));

} // namespace pelamira::bench
