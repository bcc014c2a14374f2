// open_with_counts: opening a folder of 100,000 photos whose selection file ticks every one of
// them, with the per-category counts made at opening against the same opening without them.
#include "bench_util.h"
#include "bench_window.h"
#include "photo_maker.h"

#include "photos/category_counts.h"
#include "photos/jpg_list.h"
#include "photos/select_list.h"
#include "platform/files.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace pelamira::bench {
namespace {

const int kPhotos = 100000;
const int kRuns = 11;

int benchOpenWithCounts()
{
    ScratchDir scratch;
    const std::string folder = scratch.path() + "/photos";
    makePath(folder);
    // A few small real photos, each linked under many names (a file takes at most 65,000 links
    // on ext4): the window's first page decodes cleanly and the folder costs no disk space.
    const int originals = 4;
    for (int k = 0; k < originals; ++k)
        writePhotoJpeg(scratch.path() + "/original-" + std::to_string(k) + ".jpg", 64, 48, false,
            static_cast<std::uint32_t>(k + 1));
    for (int i = 0; i < kPhotos; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/IMG_%06d.JPG", i);
        const std::string original = scratch.path() + "/original-" + std::to_string(i % originals) + ".jpg";
        if (::link(original.c_str(), (folder + name).c_str()) != 0) {
            std::perror("link");
            return 1;
        }
    }
    // A full selection: the six names, then every photo with its ticks.
    {
        std::mt19937 random(11);
        std::ofstream file(folder + "/SELECT.TXT", std::ios::binary);
        for (int n = 1; n <= 6; ++n)
            file << categoryNameKey(n) << "=分類名稱可修改_0" << n << "\r\n";
        for (int i = 0; i < kPhotos; ++i) {
            std::string flags(10, '0');
            for (int n = 0; n < 6; ++n)
                flags[static_cast<std::size_t>(n)] = random() % 4 == 0 ? '1' : '0';
            file << photoKey(i) << "=" << flags << "\r\n";
        }
    }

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
