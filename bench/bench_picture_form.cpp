// picture_form_24mp: A in the real window on a page of 5 x 4 photos of 24 MP (half of them taken
// upright, tag 6): the time from the key until every cell shows its picture in the other form,
// against the djpeg loop over the same files. The decoded pictures serve both forms: nothing is
// decoded again.
#include "bench_util.h"
#include "bench_window.h"
#include "photo_maker.h"

#include "platform/files.h"

#include <cstdio>
#include <string>
#include <vector>

namespace pelamira::bench {
namespace {

constexpr int kRuns = 5;

void measure(const std::string& scratch)
{
    const std::string folder = scratch + "/photos";
    makePath(folder);
    std::printf("picture_form_24mp: making 20 photos of 6000 x 4000, 10 of them tagged 6 ...\n");
    std::fflush(stdout);
    std::vector<std::string> paths = makePhotos(10, folder, "land", 6000, 4000, false);
    for (const auto& path : makePhotos(10, folder, "port", 6000, 4000, false, 6))
        paths.push_back(path);

    SilentDialogs dialogs;
    auto form = makeWindow(dialogs, scratch, folder, 5, 4, 1600, 1000);
    const double fillMs = timeMs([&form] {
        form->FormActivate();
        waitPageShown(*form);
    });
    waitIdle(*form);
    const long decodes = form->thumbLoader().decodeCount();

    std::vector<double> upright;
    std::vector<double> stretched;
    std::vector<double> reference;
    for (int run = 0; run < kRuns; ++run) {
        for (auto* times : { &upright, &stretched }) {
            times->push_back(timeMs([&form] {
                form->switchPictureForm();
                waitPageShown(*form);
            }));
            waitIdle(*form);
        }
        reference.push_back(timeMs([&paths] {
            if (shell(djpegLoop(paths)) != 0)
                std::fprintf(stderr, "djpeg failed\n");
        }));
    }
    std::printf("  page decoded in %.0f ms after the first activation; A to upright: %.1f ms, back: %.1f ms "
                "(medians of %d); djpeg loop %.0f ms\n",
        fillMs, median(upright), median(stretched), kRuns, median(reference));
    printResult("picture_form_24mp", median(upright), median(reference),
        "back_ms=" + std::to_string(static_cast<int>(median(stretched) + 0.5))
            + " page_decode_ms=" + std::to_string(static_cast<int>(fillMs + 0.5))
            + " decodes_during_switches=" + std::to_string(form->thumbLoader().decodeCount() - decodes));
    form->hide();
}

static Registration reg = applicationFigure("picture_form_24mp", measure);

} // namespace
} // namespace pelamira::bench
