// libFuzzer target for the copy's path building: each input gives the photo folder's name and the
// six category names, and a real copy of one photo ticked for all six runs in a sandbox folder.
// The rule: nothing is made outside the output folder of the run (only the folder that holds every
// output folder may be new), and a refused run makes nothing at all. The target aborts, naming what
// it found, when the rule is broken. Built only with -DPELAMIRA_FUZZ=ON (README.md).
//
// Input: seven fields, the photo folder first, then names 1 to 6. Each of the first six is preceded
// by one byte giving its length (taken modulo what is left); the last takes the rest.
#include "copy/category_copy.h"
#include "photos/category_flags.h"
#include "photos/select_list.h"
#include "support/tree_walk.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Sandbox {
    std::string top;
    std::string home;
    std::string photos;
    std::string photo;
    std::string outputs; // home + "/照片分類"

    Sandbox()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pelamira-copy-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        top = pattern;
        home = top + "/home";
        photos = top + "/photos";
        photo = photos + "/p.jpg";
        outputs = home + "/照片分類";
        fs::create_directories(home);
        fs::create_directories(photos);
        std::ofstream(photo) << "photo";
    }
    ~Sandbox() { fs::remove_all(top); }
};

Sandbox& sandbox()
{
    static Sandbox box;
    return box;
}

std::string take(const std::uint8_t*& data, std::size_t& size, bool last)
{
    std::size_t length = size;
    if (!last) {
        if (size == 0)
            return {};
        length = data[0];
        ++data;
        --size;
        length = size == 0 ? 0 : length % (size + 1);
    }
    std::string field(reinterpret_cast<const char*>(data), length);
    data += length;
    size -= length;
    return field;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pelamira;
    Sandbox& box = sandbox();
    fs::remove_all(box.outputs);

    SelectList selection;
    selection.setValue(photoKey(0), "1111110000");
    CopyRequest request;
    request.homeFolder = box.home;
    request.sourceDir = take(data, size, false);
    for (std::size_t n = 0; n < kCategoryCount; ++n)
        request.categoryNames[n] = take(data, size, n + 1 == kCategoryCount);
    request.photos = { box.photo };
    request.selection = &selection;
    request.now = LocalDateTime { 2024, 3, 5, 14, 7, 9 };

    const CopyReport report = runCategoryCopy(request, {});

    const std::vector<std::string> outside
        = test::entriesOutside(box.top, { box.home, box.outputs, box.photos, box.photo }, report.outputRoot);
    const bool refusedButMade = report.refusedCategory != 0 && fs::exists(fs::symlink_status(box.outputs));
    if (!outside.empty() || refusedButMade) {
        std::fprintf(stderr, "made outside the output folder %s:\n", report.outputRoot.c_str());
        for (const auto& path : outside)
            std::fprintf(stderr, "  %s\n", path.c_str());
        if (refusedButMade)
            std::fprintf(stderr, "  %s although category %d was refused\n", box.outputs.c_str(),
                report.refusedCategory);
        std::abort();
    }
    return 0;
}
