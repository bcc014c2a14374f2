// libFuzzer target for the Exif header reader: each input is read as an APP1 segment's content,
// once as it is and once behind an "Exif\0\0" header (so that mutations spend their time in the
// TIFF structure). Each is copied into a buffer of exactly its size, so AddressSanitizer sees any
// read past it. The target aborts on an orientation outside 0 to 8, on a capture time outside
// the years 1 to 9999, and when the orientation alone differs from the one read with the time.
// Built only with -DPELAMIRA_FUZZ=ON (README.md).
#include "formats/exif_header.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "exact_copy.h"

namespace {

// 0001-01-01 00:00:00 and 10000-01-01 00:00:00 in ms since 1970, the proleptic Gregorian calendar.
constexpr std::int64_t kFirstMs = -62135596800000;
constexpr std::int64_t kPastLastMs = 253402300800000;

void check(const std::uint8_t* data, std::size_t size, const char* prefix, std::size_t prefixSize)
{
    const std::size_t total = prefixSize + size;
    const auto exact = pelamira::fuzz::exactCopy(data, size, prefix, prefixSize);
    const pelamira::ExifHeader header = pelamira::ExifHeader::parse(exact.get(), total);
    if (header.orientation() < 0 || header.orientation() > 8)
        std::abort();
    if (pelamira::exifOrientation(exact.get(), total) != header.orientation())
        std::abort();
    // A leap second and 999 ms may follow the last second of the last day.
    if (const auto time = header.captureTime(); time && (*time < kFirstMs || *time >= kPastLastMs + 2000))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    check(data, size, "", 0);
    check(data, size, "Exif\0\0", 6);
    return 0;
}
