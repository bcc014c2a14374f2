// Photo folder model: listing a big folder, and looking photos up in a big selection list.
#include "bench_util.h"

#include "photos/jpg_list.h"
#include "photos/category_flags.h"
#include "photos/select_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace pelamira::bench {
namespace {

const int kRuns = 7;

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : "-";
}

// Camera-style names in every mix of case, and some files that are not photos.
std::string fileName(int i)
{
    char name[64];
    switch (i % 10) {
    case 0:
    case 1:
    case 2:
        std::snprintf(name, sizeof name, "IMG_%05d.JPG", i);
        break;
    case 3:
    case 4:
        std::snprintf(name, sizeof name, "dsc_%06d.jpg", i);
        break;
    case 5:
    case 6:
        std::snprintf(name, sizeof name, "Photo %d.Jpg", i);
        break;
    case 7:
        std::snprintf(name, sizeof name, "P%07d.jPg", i);
        break;
    case 8:
        std::snprintf(name, sizeof name, "旅行 %d.jpg", i);
        break;
    default:
        static const char* const others[] = { "%d.png", "note_%d.txt", "clip_%d.MOV", "IMG_%05d.jpeg" };
        std::snprintf(name, sizeof name, others[(i / 10) % 4], i);
        break;
    }
    return name;
}

int benchList()
{
    const int files = 100000;
    ScratchDir scratch;
    const std::string folder = scratch.path() + "/photos";
    if (shell("mkdir '" + folder + "'") != 0)
        return 1;
    for (int i = 0; i < files; ++i) {
        const int fd = ::open((folder + "/" + fileName(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror("open");
            return 1;
        }
        ::close(fd);
    }

    PhotoList list;
    loadJpgList(folder + "/*.JPG", list); // warm the directory cache for both sides alike
    const double ours = medianMs(kRuns, [&] { loadJpgList(folder + "/*.JPG", list); });
    const double ref = medianMs(kRuns, [&] { shell("ls -f '" + folder + "' > /dev/null"); });

    std::printf("list: %d files, %zu photos listed; LC_ALL=%s LC_COLLATE=%s LANG=%s\n", files, list.size(),
        environmentValue("LC_ALL").c_str(), environmentValue("LC_COLLATE").c_str(),
        environmentValue("LANG").c_str());
    std::printf("list: first %s, last %s\n", list.empty() ? "-" : list.front().c_str(),
        list.empty() ? "-" : list.back().c_str());
    printResult("list", ours, ref,
        "files=" + std::to_string(files) + " photos=" + std::to_string(list.size())
            + " lang=" + environmentValue("LANG"));
    return list.size() == 90000 ? 0 : 1;
}

// A folder's selection after n photos were touched: page by page (in index order), as a user
// works through a folder, or in no particular order.
SelectList selectionOf(int n, bool shuffled)
{
    SelectList list;
    for (int c = 1; c <= 6; ++c)
        list.setValue("SELECT_0" + std::to_string(c) + "_NAME", "分類名稱可修改_0" + std::to_string(c));
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        order[static_cast<std::size_t>(i)] = i;
    if (shuffled)
        std::shuffle(order.begin(), order.end(), std::mt19937(42));
    for (int i : order)
        list.setValue(photoKey(i), i % 3 ? "0100000000" : "1000010000");
    return list;
}

// Milliseconds for the flags of every photo, as the copy command reads them. A small list takes
// a few milliseconds, so each timed run repeats the pass to see past the scheduler's noise.
double lookupMs(const SelectList& list, int n, int& status)
{
    const int repeats = std::max(1, 200000 / n);
    std::size_t filed = 0;
    const double ms = medianMs(kRuns, [&] {
        for (int r = 0; r < repeats; ++r) {
            filed = 0;
            for (int i = 0; i < n; ++i)
                filed += CategoryFlags::of(list, i).has(1);
        }
    });
    if (filed != static_cast<std::size_t>((n + 2) / 3))
        status = 1;
    return ms / repeats;
}

int benchLookup()
{
    struct Size {
        int n;
        const char* figure;
    };
    const Size sizes[] = { { 10000, "lookup_10k" }, { 40000, "lookup_40k" }, { 100000, "lookup_100k" } };
    double first = 0;
    double firstShuffled = 0;
    int status = 0;
    for (const auto& size : sizes) {
        const SelectList list = selectionOf(size.n, false);
        const double ms = lookupMs(list, size.n, status);
        const double shuffledMs = lookupMs(selectionOf(size.n, true), size.n, status);
        std::printf("lookup: %d lines, %d lookups: %.1f ns per lookup; lines in random order %.1f ns\n",
            list.count(), size.n, ms * 1e6 / size.n, shuffledMs * 1e6 / size.n);
        if (first == 0) {
            first = ms;
            firstShuffled = shuffledMs;
        }
        std::string extra = "lines=" + std::to_string(list.count());
        if (size.n == 100000) {
            char growth[128];
            std::snprintf(growth, sizeof growth, " growth_100k_vs_10k=%.2f shuffled_growth_100k_vs_10k=%.2f",
                ms / first, shuffledMs / firstShuffled);
            extra += growth;
        }
        printResult(size.figure, ms, -1, extra);
    }
    return status;
}

Registration listRegistration("list", benchList);
Registration lookupRegistration("lookup", benchLookup);

} // namespace
} // namespace pelamira::bench
