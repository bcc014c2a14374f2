// libFuzzer target for the shooting data of the Exif header reader: each input is read as an APP1
// segment's content, once as it is and once behind an "Exif\0\0" header, each copied into a buffer
// of exactly its size so that AddressSanitizer sees a read past it. The target aborts when the
// shooting data or its line break what shooting_check.h holds them to, or when asking for the
// shooting data changes the orientation or the capture time read. Built only with
// -DPELAMIRA_FUZZ=ON (README.md).
#include "formats/exif_header.h"
#include "shooting_check.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "exact_copy.h"

namespace {

void check(const std::uint8_t* data, std::size_t size, const char* prefix, std::size_t prefixSize)
{
    const std::size_t total = prefixSize + size;
    const auto exact = pelamira::fuzz::exactCopy(data, size, prefix, prefixSize);
    using pelamira::ExifHeader;
    const ExifHeader shooting = ExifHeader::parse(exact.get(), total, ExifHeader::Fields::WithShooting);
    const ExifHeader basic = ExifHeader::parse(exact.get(), total);
    if (shooting.orientation() != basic.orientation() || shooting.captureTime() != basic.captureTime()
        || shooting.shooting().taken != basic.captureTime())
        std::abort();
    if (!basic.shooting().empty())
        std::abort(); // read only when asked for
    pelamira::fuzz::checkShooting(shooting.shooting());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    check(data, size, "", 0);
    check(data, size, "Exif\0\0", 6);
    return 0;
}
