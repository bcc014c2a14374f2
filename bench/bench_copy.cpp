// Figure "copy": the copy command over a large folder against cp writing the same tree.
#include "bench_util.h"

#include "photos/select_list.h"
#include "copy/category_copy.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pelamira::bench {
namespace {

// At full size 2000 photos of 3 MiB make 5.9 GiB of sources, and each run writes 2250 copies,
// about 6.6 GiB.
constexpr int kFullPhotoCount = 2000;
constexpr std::size_t kPhotoBytes = 3 * 1024 * 1024;
constexpr int kRuns = 7;
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
// Below this much free space the folder is made smaller instead of filling the disk.
constexpr double kWantedFreeGiB = 20.0;

// Counts the blocks open to ordinary users (f_bavail), not the reserve kept for root. A failed
// statvfs gives 0, which runCopy takes as a full disk and answers with its minimum of 40 photos.
double freeGiB(const std::string& path)
{
    struct statvfs fs { };
    if (::statvfs(path.c_str(), &fs) != 0)
        return 0;
    return static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize) / kGiB;
}

// Photo-sized files whose bytes do not compress or repeat, so no layer can shortcut them.
void writePhotos(const std::vector<std::string>& paths)
{
    for (std::size_t i = 0; i < paths.size(); ++i)
        writeNoise(paths[i], kPhotoBytes, i);
}

// Removal errors land in `ec` and are dropped. The sync goes through the parent, since the tree
// itself is gone by then, and settles the deletion before the next timed run starts.
void dropTree(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    syncFileSystem(std::filesystem::path(path).parent_path().string());
}

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// Builds the sources, one CopyRequest and an equivalent cp script, then times both in turn. Both
// write to the same `root`, so each run has to delete its tree before the next begins.
int runCopy()
{
    ScratchDir scratch;
    const double freeSpace = freeGiB(scratch.path());
    const double perPhotoGiB = static_cast<double>(kPhotoBytes) / kGiB;
    int photoCount = kFullPhotoCount;
    if (freeSpace < kWantedFreeGiB) {
        // Sources, one output tree (1 + 1/8 copies per photo) and 2 GiB to spare.
        photoCount = std::max(40, static_cast<int>((freeSpace - 2.0) / (perPhotoGiB * 2.2)));
        // With 10 GiB free the formula gives 8 / 0.00645, so 1241 photos; with 18 GiB it gives
        // 2482, which this cuts back to 2000.
        photoCount = std::min(photoCount, kFullPhotoCount);
        std::printf("copy: only %.1f GiB free below %s (want %.0f); scaled down to %d photos\n", freeSpace,
            scratch.path().c_str(), kWantedFreeGiB, photoCount);
    }

    const std::string sourceDir = scratch.path() + "/Trip";
    std::filesystem::create_directories(sourceDir);
    std::vector<std::string> photos;
    for (int i = 0; i < photoCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/IMG_%04d.JPG", i);
        photos.push_back(sourceDir + name);
    }
    std::printf("copy: writing %d photos of %zu bytes...\n", photoCount, kPhotoBytes);
    std::fflush(stdout);
    writePhotos(photos);
    // Flushes the sources now, so that their write-back doesn't fall into the first runs.
    syncFileSystem(scratch.path());

    SelectList selection;
    int copies = 0;
    for (int i = 0; i < photoCount; ++i) {
        // Every eighth photo is marked for the first two categories, the others for the first
        // only: 2000 photos give 2250 copies. The script's second cp must step by the same 8.
        const bool second = i % 8 == 0;
        selection.setValue(photoKey(i), second ? "1100000000" : "1000000000");
        copies += second ? 2 : 1;
    }

    CopyRequest request;
    request.homeFolder = scratch.path() + "/home";
    request.sourceDir = sourceDir;
    request.photos = photos;
    // Only a pointer is stored, so `selection` has to outlive every run made with this request.
    request.selection = &selection;
    request.categoryNames = { "風景", "人物", "食物", "建築", "動物", "其他" };
    // A fixed time keeps `root` the same for all runs, and the script, the cmp check and dropTree
    // all rely on that path.
    request.now = LocalDateTime { 2024, 3, 5, 14, 7, 9 };
    const std::string root = outputRoot(request.homeFolder, request.sourceDir, request.now);

    // The reference writes the same tree with cp: the folders, then one cp per category folder.
    const std::string script = scratch.path() + "/cp.sh";
    {
        // The enclosing block closes the stream, so the script is fully on disk before sh reads
        // it.
        std::ofstream out(script);
        // With set -e a failing mkdir or first cp ends the script with a nonzero status, which
        // timeReference checks.
        out << "set -e\nmkdir -p";
        for (const auto& name : request.categoryNames)
            out << " " << shellQuote(root + "/" + name);
        out << "\ncp -t " << shellQuote(root + "/" + request.categoryNames[0]);
        for (const auto& photo : photos)
            out << " " << shellQuote(photo);
        out << "\ncp -t " << shellQuote(root + "/" + request.categoryNames[1]);
        for (int i = 0; i < photoCount; i += 8)
            out << " " << shellQuote(photos[static_cast<std::size_t>(i)]);
        out << "\n";
    }

    bool sound = true;
    const auto timeOurs = [&](int run) {
        CopyReport report;
        // Starts at -1, so a run that never reports progress fails the check below.
        int lastDone = -1;
        const double ms
            = timeMs([&] { report = runCategoryCopy(request, [&](int done, int) { lastDone = done; }); });
        if (report.copiesDone != copies || report.copiesFailed != 0 || lastDone != copies) {
            std::printf("copy: run %d made %d copies, %d failed (want %d)\n", run, report.copiesDone,
                report.copiesFailed, copies);
            sound = false;
        }
        // The substr keeps the leading slash, leaving for example /IMG_1999.JPG.
        const std::string lastCopy
            = root + "/" + request.categoryNames[0] + photos.back().substr(sourceDir.size());
        if (run == 0 && shell("cmp -s " + shellQuote(photos.back()) + " " + shellQuote(lastCopy)) != 0) {
            std::printf("copy: a copy differs from its photo\n");
            sound = false;
        }
        // Deleted outside timeMs, so the cleanup counts for neither side.
        dropTree(root);
        return ms;
    };
    const auto timeReference = [&] {
        int status = 0;
        const double ms = timeMs([&] { status = shell("sh " + shellQuote(script)); });
        if (status != 0) {
            std::printf("copy: the cp reference failed\n");
            sound = false;
        }
        dropTree(root);
        return ms;
    };

    // Both write several GiB per run, so the disk's write-back sets the pace: one unmeasured pair
    // first, then the order alternates so that neither side always follows the other's writes.
    timeOurs(0);
    timeReference();
    std::vector<double> ours;
    std::vector<double> reference;
    for (int run = 1; run <= kRuns; ++run) {
        if (run % 2 == 1) {
            ours.push_back(timeOurs(run));
            reference.push_back(timeReference());
        } else {
            reference.push_back(timeReference());
            ours.push_back(timeOurs(run));
        }
        std::printf("copy: run %d ours %.0f ms, cp %.0f ms\n", run, ours.back(), reference.back());
        std::fflush(stdout);
    }

    std::sort(ours.begin(), ours.end());
    std::sort(reference.begin(), reference.end());
    // kRuns is odd, so the middle element is the true median: index 3 of 7.
    const double oursMs = ours[ours.size() / 2];
    const double refMs = reference[reference.size() / 2];
    const double writtenGiB = copies * perPhotoGiB;
    std::printf("copy: %d photos, %d copies, %.2f GiB per run; ours %.0f MiB/s, cp %.0f MiB/s\n", photoCount,
        copies, writtenGiB, writtenGiB * 1024.0 / (oursMs / 1000.0), writtenGiB * 1024.0 / (refMs / 1000.0));
    printResult("copy", oursMs, refMs, "copies=" + std::to_string(copies));
    // A failed check still prints the figure, but the exit code becomes 1.
    return sound ? 0 : 1;
}

static Registration reg("copy", runCopy);

} // namespace
} // namespace pelamira::bench
