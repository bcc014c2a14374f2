// libFuzzer target for the Exif orientation reader: each input is read as an APP1 segment's
// content, once as it is and once behind an "Exif\0\0" header (so that mutations spend their time
// in the TIFF structure). Each is copied into a buffer of exactly its size, so AddressSanitizer
// sees any read past it. The target aborts on a result outside 0 to 8. Built only with
// -DPELAMIRA_FUZZ=ON (README.md).
#include "thumbs/exif_orientation.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void check(const std::uint8_t* data, std::size_t size, const char* prefix, std::size_t prefixSize)
{
    const std::size_t total = prefixSize + size;
    std::unique_ptr<unsigned char[]> exact(new unsigned char[total == 0 ? 1 : total]);
    std::memcpy(exact.get(), prefix, prefixSize);
    if (size > 0)
        std::memcpy(exact.get() + prefixSize, data, size);
    const int orientation = pelamira::exifOrientation(exact.get(), total);
    if (orientation < 0 || orientation > 8)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    check(data, size, "", 0);
    check(data, size, "Exif\0\0", 6);
    return 0;
}
