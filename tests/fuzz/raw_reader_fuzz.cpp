// libFuzzer target for the raw reader: each input is read as a camera's raw file held in memory
// (an exact copy, so that AddressSanitizer sees any read past it). The target aborts on a preview larger than
// the reader's bound or than its input, on a half-size picture whose pixels do not fill its bytes,
// on an orientation outside 1 to 8, and on shooting data that breaks what shooting_check.h holds it
// to. Seeds: make_fuzz_seeds writes small DNGs. Built only with -DPELAMIRA_FUZZ=ON (README.md).
#include "formats/raw_preview.h"
#include "platform/app_error.h"
#include "exact_copy.h"
#include "shooting_check.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto exact = pelamira::fuzz::exactCopy(data, size);
    static pelamira::RawReader reader;
    pelamira::RawPicture picture;
    try {
        if (!reader.readBytes(exact.get(), size, picture))
            std::abort(); // nothing cancelled it
    } catch (const pelamira::AppError&) {
        return 0;
    }
    if (picture.orientation < 1 || picture.orientation > 8)
        std::abort();
    pelamira::fuzz::checkShooting(picture.shooting);
    if (picture.kind == pelamira::RawPicture::Kind::Rgb) {
        if (picture.width <= 0 || picture.height <= 0
            || picture.bytes.size() != static_cast<std::size_t>(picture.width) * picture.height * 3)
            std::abort();
        return 0;
    }
    if (picture.bytes.size() > pelamira::RawReader::kMaxPreviewBytes || picture.bytes.size() > size)
        std::abort();
    return 0;
}
