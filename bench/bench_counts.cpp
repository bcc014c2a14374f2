// open_with_counts: opening a folder of 100,000 photos whose selection file ticks every one of
// them, with the per-category counts made at opening against the same opening without them.
#include "bench_util.h"
#include "bench_window.h"
#include "photo_maker.h"

#include "photos/category_counts.h"
#include "photos/jpg_list.h"
#include "photos/select_list.h"
#include "platform/files.h"


#include <cstdio>
#include <string>

namespace pelamira::bench {
namespace {

const int kPhotos = 100000;
const int kRuns = 11;

int benchOpenWithCounts()
{
    ScratchDir scratch;
    const std::string folder = scratch.path() + "/photos";
    // A full selection: the six names, then every photo with its ticks.
    if (!makeLinkedFolder(scratch.path(), folder, kPhotos, 11))
        return 1;

    // What opening does with the folder before anything is shown: list the photos, load the
    // selection file; with counts it then counts each category.
    PhotoList photos;
    SelectList list;
    CategoryCounts counts;
    const auto open = [&] {
        loadJpgList(folder + "/*.JPG", photos);
        list.loadFromFile(folder + "/SELECT.TXT");
        list.setFolder(folder);
    };
    open(); // warm the directory and page caches for both sides alike
    std::vector<double> withCounts;
    std::vector<double> without;
    std::vector<double> countsAlone;
    for (int run = 0; run < kRuns; ++run) {
        // Alternating which goes first, so that neither always follows the other's garbage.
        const auto plain = [&] { without.push_back(timeMs(open)); };
        const auto counted = [&] {
            withCounts.push_back(timeMs([&] {
                open();
                counts.rebuild(list, photos.size());
            }));
        };
        if (run % 2) {
            plain();
            counted();
        } else {
            counted();
            plain();
        }
        countsAlone.push_back(timeMs([&] { counts.rebuild(list, photos.size()); }));
    }
    std::printf("open_with_counts: %zu photos, %d lines; counts", photos.size(), list.count());
    for (int n = 1; n <= 6; ++n)
        std::printf(" %d", counts.count(n));
    std::printf("\n");

    // For scale: the whole first opening in the real window (listing, selection file, counts,
    // page label, first paint, boxes), a fresh window per run.
    SilentDialogs dialogs;
    std::vector<double> window;
    for (int run = 0; run < 5; ++run) {
        auto form = makeWindow(dialogs, scratch.path(), folder, 5, 4, 800, 470);
        window.push_back(timeMs([&] { form->FormActivate(); }));
        if (form->categoryCounts().count(1) != counts.count(1))
            return 1;
        waitIdle(*form);
        form->hide();
    }

    const double ours = median(withCounts);
    const double ref = median(without);
    // The counting's own share of an opening scatters far less than the two openings do.
    char extra[200];
    std::snprintf(extra, sizeof extra, "photos=%d counts_ms=%.2f counts_share=%.3f window_open_ms=%.1f",
        kPhotos, median(countsAlone), median(countsAlone) / ref, median(window));
    printResult("open_with_counts", ours, ref, extra);
    return photos.size() == static_cast<std::size_t>(kPhotos) ? 0 : 1;
}

Registration registration("open_with_counts", benchOpenWithCounts);

} // namespace
} // namespace pelamira::bench
