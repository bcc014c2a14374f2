// libFuzzer target for the Exif readers: each input is read as an APP1 segment's content, once as
// it is and once behind an "Exif\0\0" header (so that mutations spend their time in the TIFF
// structure), by the orientation reader and by the camera thumbnail's locator; and as the start of
// a JPEG file by the header scan, whose thumbnail (when one is found) is decoded as the stand-in.
// Each is copied into a buffer of exactly its size, so AddressSanitizer sees any read past it. The
// target aborts on an orientation outside 0 to 8, on a thumbnail range outside the segment or not
// starting with a JPEG marker, and on a stand-in larger than allowed. Built only with
// -DPELAMIRA_FUZZ=ON (README.md).
#include "thumbs/camera_header.h"
#include "formats/exif_header.h"
#include "formats/exif_thumbnail.h"
#include "thumbs/stand_in_picture.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "exact_copy.h"

namespace {

using pelamira::fuzz::exactCopy;

void checkSegment(const std::uint8_t* data, std::size_t size, const char* prefix, std::size_t prefixSize)
{
    const std::size_t total = prefixSize + size;
    const auto exact = exactCopy(data, size, prefix, prefixSize);
    const int orientation = pelamira::exifOrientation(exact.get(), total);
    if (orientation < 0 || orientation > 8)
        std::abort();
    if (const auto range = pelamira::exifThumbnail(exact.get(), total)) {
        if (range->offset > total || range->length > total - range->offset || range->length < 2
            || exact[range->offset] != 0xFF || exact[range->offset + 1] != 0xD8)
            std::abort();
    }
}

void checkHeader(const std::uint8_t* data, std::size_t size)
{
    const auto exact = exactCopy(data, size, "\xFF\xD8", 2);
    pelamira::CameraHeader header;
    std::size_t needed = 0;
    const auto scan = pelamira::scanCameraHeader(exact.get(), size + 2, header, &needed);
    if (scan == pelamira::HeaderScan::NeedMore && needed <= size + 2)
        std::abort();
    if (scan == pelamira::HeaderScan::Complete && (header.width <= 0 || header.height <= 0))
        std::abort();
    if (!header.thumbnail.empty()) {
        const QImage standIn = pelamira::cameraStandIn(header.thumbnail, QSize(header.width, header.height));
        if (standIn.width() > pelamira::kMaxStandInSide || standIn.height() > pelamira::kMaxStandInSide)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkSegment(data, size, "", 0);
    checkSegment(data, size, "Exif\0\0", 6);
    checkHeader(data, size);
    return 0;
}
