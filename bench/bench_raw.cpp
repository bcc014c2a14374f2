// The figures of raw shots:
// raw_page_24mp: a 5 x 4 page of raw-only shots (DNGs whose embedded previews are 6000 x 4000 JPEGs)
//   through the thumbnail loader until every picture has arrived, against djpeg at 1/4 over the same
//   previews taken out as files.
// list_pairs_10k: the window opening a folder of 10,000 RAW+JPEG pairs (until its first page is
//   painted) against opening a folder of the same 10,000 JPEGs alone; the listing alone beside it.
// copy_pairs: the copy command over 500 ticked pairs against cp of the same 1,000 files.
#include "bench_util.h"
#include "bench_window.h"
#include "photo_maker.h"

#include "copy/category_copy.h"
#include "photos/select_list.h"
#include "photos/shot_table.h"
#include "support/dng_writer.h"
#include "thumbs/thumb_loader.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pelamira::bench {
namespace {

// Measures raw shots in three figures: decoding a page of embedded previews, opening a folder of
// RAW+JPEG pairs, and copying pairs. Each one builds its files in a scratch folder, runs both
// sides once untimed to warm the caches, then times ours and a reference in turn and prints the
// medians. The side that goes first alternates from run to run, so drift in the machine's load
// doesn't favour one of them. Results are checked along the way, and a wrong count or a missing
// picture ends the program with status 2 instead of yielding a figure.
constexpr int kRuns = 7;

// Missing parents are made too, and a folder that already exists is no error.
void makeDir(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
}

// link never replaces an existing file, so a name used twice ends the program here.
void linkOrExit(const std::string& from, const std::string& to)
{
    if (::link(from.c_str(), to.c_str()) != 0) {
        std::perror(to.c_str());
        std::exit(2);
    }
}

// --- raw_page_24mp ---------------------------------------------------------------------------

void rawPage(const std::string& scratch)
{
    constexpr int kPage = 20;
    const std::string jpegs = scratch + "/previews";
    const std::string raws = scratch + "/raws";
    makeDir(jpegs);
    makeDir(raws);
    std::printf("raw_page_24mp: making %d DNGs with previews of 6000 x 4000 ...\n", kPage);
    std::fflush(stdout);
    const auto previews = makePhotos(kPage, jpegs, "preview", 6000, 4000, false);
    std::vector<std::string> paths;
    for (int i = 0; i < kPage; ++i) {
        test::DngContent dng;
        // The DNG carries the very bytes of the JPEG file that djpeg reads, so both sides decode
        // the same pictures.
        dng.preview = readWhole(previews[static_cast<std::size_t>(i)]);
        dng.previewWidth = 6000;
        dng.previewHeight = 4000;
        // Every fourth shot, 5 of the 20, is tagged as turned by 90 degrees, so the page includes
        // pictures that need rotating.
        dng.orientation = i % 4 == 0 ? 6 : 1;
        dng.dateTimeOriginal = "2026:05:01 10:00:00";
        char name[32];
        std::snprintf(name, sizeof name, "/IMG_%04d.DNG", i);
        paths.push_back(raws + name);
        writeWhole(paths.back(), test::encodeDng(dng));
    }
    const QSize cell(318, 248);
    const auto page = [&] {
        // A new loader for each pass, so no picture held by an earlier loader is counted as
        // loaded.
        ThumbLoader loader;
        loader.setSharedThumbnails(nullptr);
        std::vector<ThumbWant> wanted;
        for (std::size_t i = 0; i < paths.size(); ++i)
            wanted.push_back({ paths[i], static_cast<long long>(i), 0, cell });
        const double ms = timeMs([&] {
            loader.want(1, wanted);
            // Blocks until an event arrives instead of spinning, which would take CPU time from
            // the decoding being measured.
            while (!loader.idle())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        });
        // Checked outside the timed part. Without it, a loader that failed quickly would look like
        // a fast one.
        for (const auto& path : paths) {
            const ThumbEntry* entry = loader.find(path);
            if (!entry || entry->failed() || entry->picture.isNull()) {
                std::fprintf(stderr, "raw_page_24mp: no picture for %s\n", path.c_str());
                std::exit(2);
            }
        }
        return ms;
    };
    const std::string command = djpegLoop(previews);
    page();
    shell(command);
    std::vector<double> ours, ref;
    for (int run = 0; run < kRuns; ++run) {
        // Even runs start with the loader, odd runs with djpeg: of the 7 runs, 4 and 3.
        if (run % 2) {
            ref.push_back(timeMs([&] { shell(command); }));
            ours.push_back(page());
        } else {
            ours.push_back(page());
            ref.push_back(timeMs([&] { shell(command); }));
        }
        std::printf("  run %d: loader %.1f ms, djpeg loop %.1f ms: %.3f\n", run + 1, ours.back(), ref.back(),
            ours.back() / ref.back());
        std::fflush(stdout);
    }
    printResult("raw_page_24mp", median(ours), median(ref), "shots=20 preview=6000x4000 cell=318x248");
}

// --- list_pairs_10k --------------------------------------------------------------------------

// The window opening the folder: listing, selection, counts, page label, the first page painted.
double openInWindow(const std::string& scratch, const std::string& folder, int serial)
{
    // Declared before the window, so it is destroyed after it and outlives every use the window
    // makes of it.
    SilentDialogs dialogs;
    // Each run its own state folder: no record or burst facts kept from the run before.
    ::setenv("XDG_STATE_HOME", (scratch + "/state-" + std::to_string(serial)).c_str(), 1);
    auto form = makeWindow(dialogs, scratch, folder, 5, 4, 800, 470);
    const double ms = timeMs([&] {
        form->FormActivate();
        // Still inside the timing: work the activation posted to the event loop belongs to the
        // opening.
        QCoreApplication::processEvents();
    });
    // Holds for both folders: the 20,000 files of the pairs' folder must come out as 10,000
    // photos, a raw file and its JPEG counting as one.
    if (form->session().photoList().size() != 10000)
        std::exit(2);
    form->hide();
    return ms;
}

void listPairs(const std::string& scratch)
{
    constexpr int kShots = 10000;
    const std::string pairs = scratch + "/pairs";
    const std::string alone = scratch + "/jpegs";
    std::printf("list_pairs_10k: linking %d pairs and %d JPEGs ...\n", kShots, kShots);
    std::fflush(stdout);
    // Both folders the same photos with the same SELECT.TXT; the pairs' folder a raw file beside each.
    if (!makeLinkedFolder(scratch, alone, kShots, 11) || !makeLinkedFolder(scratch, pairs, kShots, 11))
        std::exit(2);
    const std::string raw = scratch + "/one.cr2";
    // Filler, not a real raw file: every CR2 in the folder is a hard link to these 4096 bytes, so
    // 10,000 of them take hardly any disk space.
    writeWhole(raw, std::string(4096, 'r'));
    // Hard links share an inode, and a file takes at most 65,000 of them on ext4.
    for (int i = 0; i < kShots; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/IMG_%06d.CR2", i);
        linkOrExit(raw, pairs + name);
    }
    // Builds the table afresh on each call. The count check runs inside the timing, but equally
    // for both folders.
    const auto list = [](const std::string& folder) {
        const ShotTable table = ShotTable::list(folder + "/*.JPG");
        if (table.shownPaths().size() != static_cast<std::size_t>(kShots))
            std::exit(2);
    };
    list(pairs);
    list(alone);
    // Numbers the state folders across both sides. Two warm-up openings and 7 runs of two use 0 to
    // 15, none of them twice.
    int serial = 0;
    openInWindow(scratch, pairs, serial++);
    openInWindow(scratch, alone, serial++);
    std::vector<double> ours, ref, listOurs, listRef;
    for (int run = 0; run < kRuns; ++run) {
        if (run % 2) {
            ref.push_back(openInWindow(scratch, alone, serial++));
            ours.push_back(openInWindow(scratch, pairs, serial++));
        } else {
            ours.push_back(openInWindow(scratch, pairs, serial++));
            ref.push_back(openInWindow(scratch, alone, serial++));
        }
        // A listing is short next to an opening, so each run takes the median of 3. The printed
        // figure is then the median of those 7 medians.
        listOurs.push_back(medianMs(3, [&] { list(pairs); }));
        listRef.push_back(medianMs(3, [&] { list(alone); }));
        std::printf("  run %d: opening pairs %.1f ms, JPEGs alone %.1f ms: %.3f; listing alone %.2f / %.2f ms: %.3f\n",
            run + 1, ours.back(), ref.back(), ours.back() / ref.back(), listOurs.back(), listRef.back(),
            listOurs.back() / listRef.back());
        std::fflush(stdout);
    }
    char extra[160];
    // The ratio is that of the two medians, not the median of the ratios printed per run.
    std::snprintf(extra, sizeof extra, "shots=10000 files=20000 listing_ms=%.2f listing_ref_ms=%.2f listing_ratio=%.3f",
        median(listOurs), median(listRef), median(listOurs) / median(listRef));
    printResult("list_pairs_10k", median(ours), median(ref), extra);
}

// --- copy_pairs ------------------------------------------------------------------------------

void copyPairs(const std::string& scratch)
{
    constexpr int kPairs = 500;
    constexpr std::size_t kJpegBytes = 1 << 20;
    constexpr std::size_t kRawBytes = 2 << 20;
    const std::string source = scratch + "/Trip";
    const std::string home = scratch + "/home";
    makeDir(source);
    makeDir(home);
    std::printf("copy_pairs: writing %d pairs (%zu + %zu bytes) ...\n", kPairs, kJpegBytes, kRawBytes);
    std::fflush(stdout);
    // One request serves all runs of ours(), which changes just its time and home folder.
    CopyRequest request;
    request.homeFolder = home;
    request.sourceDir = source;
    SelectList selection;
    std::string files;
    for (int i = 0; i < kPairs; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/IMG_%04d", i);
        const std::string jpeg = source + name + ".JPG";
        const std::string raw = source + name + ".CR2";
        // Seeds 2i and 2i + 1 never repeat: pair 3 uses 6 and 7. So no two files start from the
        // same noise.
        writeNoise(jpeg, kJpegBytes, 2 * i);
        writeNoise(raw, kRawBytes, 2 * i + 1);
        // Photos, companions and selection keys go by the same index i. An entry added to one but
        // not the others would tie a raw file or a tick to the wrong photo.
        request.photos.push_back(jpeg);
        request.companions.push_back({ raw });
        // A single 1 among the flags files each photo under one category, so 500 pairs must give
        // 1000 copies, the same number of files cp writes.
        selection.setValue(photoKey(i), "1000000000");
        files += " '" + jpeg + "' '" + raw + "'";
    }
    request.selection = &selection;
    request.categoryNames = { "a", "b", "c", "d", "e", "f" };
    // Gets the 1500 MiB just written onto the disk now, so that writing them back doesn't slow the
    // first copies.
    syncFileSystem(source);

    // Shared by both sides, so each pass writes into a folder of its own.
    int serial = 0;
    const auto ours = [&] {
        request.now = { 2026, 1, 1, 0, 0, serial++ % 60 };
        // The serial has already moved on by one here: the first pass has second 0 and folder 1.
        request.homeFolder = home + "/" + std::to_string(serial);
        makeDir(request.homeFolder);
        double ms = timeMs([&] {
            const CopyReport report = runCategoryCopy(request, {});
            if (report.copiesDone != 2 * kPairs)
                std::exit(2);
        });
        // Removal and sync come after the clock has stopped. They keep the disk from filling up
        // and leave no pending writes for the next pass to pay for.
        std::filesystem::remove_all(request.homeFolder);
        syncFileSystem(home);
        return ms;
    };
    const auto reference = [&] {
        // The prefix keeps cp's targets apart from the plain numbers that ours() uses.
        const std::string target = home + "/cp-" + std::to_string(serial++);
        makeDir(target);
        const double ms = timeMs([&] { shell("cp --preserve=timestamps" + files + " '" + target + "'"); });
        std::filesystem::remove_all(target);
        syncFileSystem(home);
        return ms;
    };
    ours();
    reference();
    std::vector<double> oursMs, refMs;
    // Five runs rather than kRuns, with ours first in three of them. Each run writes about 3 GB in
    // all.
    for (int run = 0; run < 5; ++run) {
        if (run % 2) {
            refMs.push_back(reference());
            oursMs.push_back(ours());
        } else {
            oursMs.push_back(ours());
            refMs.push_back(reference());
        }
        std::printf("  run %d: copy %.1f ms, cp %.1f ms: %.3f\n", run + 1, oursMs.back(), refMs.back(),
            oursMs.back() / refMs.back());
        std::fflush(stdout);
    }
    printResult("copy_pairs", median(oursMs), median(refMs), "pairs=500 files=1000 jpeg=1MiB raw=2MiB");
}

// The application comes first, as the loader's results are waited for in its event loop.
Registration rawPageFigure("raw_page_24mp", [] {
    ensureApplication();
    ScratchDir scratch;
    rawPage(scratch.path());
    return 0;
});

Registration listPairsFigure("list_pairs_10k", [] {
    ensureApplication();
    ScratchDir scratch;
    listPairs(scratch.path());
    return 0;
});

// No application object is made here: this figure opens no window and runs no event loop.
Registration copyPairsFigure("copy_pairs", [] {
    ScratchDir scratch;
    copyPairs(scratch.path());
    return 0;
});

} // namespace
} // namespace pelamira::bench
