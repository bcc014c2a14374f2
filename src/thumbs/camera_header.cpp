/*
 * Reads a JPEG's pixel size, Exif orientation and embedded thumbnail from the front of the file,
 * without decoding the picture. readCameraHeader loads a growing prefix and hands it to
 * scanCameraHeader, which finishes, refuses the data or tells how many bytes it needs. Each scan
 * starts again at the first byte, so no state passes between rounds except the buffer. The frame
 * header ends the scan, so Exif data placed after it is not seen.
 */
#include "thumbs/camera_header.h"

#include "formats/exif_header.h"
#include "formats/exif_thumbnail.h"
#include "formats/jpeg_segments.h"

#include "platform/regular_file.h"

#include <algorithm>
#include <vector>

namespace pelamira {

namespace {

constexpr int kMaxSegments = 512;
constexpr std::size_t kFirstRead = std::size_t(64) << 10;

} // namespace

HeaderScan scanCameraHeader(
    const unsigned char* data, std::size_t size, CameraHeader& header, std::size_t* needed)
{
    // A scan that ran short may have filled some fields already; each retry starts from defaults.
    header = CameraHeader {};
    bool orientationFound = false;
    JpegSegmentWalk walk(kMaxSegments);
    for (;;) {
        JpegSegment segment;
        switch (walk.next(data, 0, size, segment)) {
        case JpegSegmentWalk::Step::Segment:
            break;
        case JpegSegmentWalk::Step::NeedMore:
            *needed = static_cast<std::size_t>(walk.needed());
            return HeaderScan::NeedMore;
        case JpegSegmentWalk::Step::End: // a scan before any frame header
        case JpegSegmentWalk::Step::Damaged:
            return HeaderScan::NotJpeg;
        }
        const bool frame = isJpegFrameHeader(segment.marker);
        if (!frame && segment.marker != jpeg::kApp1)
            continue;
        // These are read: the whole segment and the next marker's place are wanted.
        if (segment.end() > size) {
            *needed = static_cast<std::size_t>(segment.end() + 4);
            return HeaderScan::NeedMore;
        }
        const unsigned char* bytes = data + segment.contentAt;
        const std::size_t contentSize = segment.contentSize;
        if (frame) {
            if (contentSize < 5)
                return HeaderScan::NotJpeg;
            // Byte 0 is the sample precision; height and width follow, high byte first: 0x0F 0xA0
            // gives 15 * 256 + 160 = 4000.
            header.height = bytes[1] << 8 | bytes[2];
            header.width = bytes[3] << 8 | bytes[4];
            return header.width > 0 && header.height > 0 ? HeaderScan::Complete : HeaderScan::NotJpeg;
        }
        // As the decoder takes it: the first Exif segment that carries the tag.
        if (!orientationFound) {
            // Zero means no usable tag here, so a later APP1 segment may still supply it.
            if (const int orientation = exifOrientation(bytes, contentSize); orientation != 0) {
                header.orientation = orientation;
                orientationFound = true;
            }
        }
        if (header.thumbnail.empty()) {
            // The range counts from the segment's content, and its bytes are copied because the
            // caller's buffer is resized between scans.
            if (const auto range = exifThumbnail(bytes, contentSize))
                header.thumbnail.assign(reinterpret_cast<const char*>(bytes + range->offset), range->length);
        }
    }
}

bool readCameraHeader(const std::string& path, CameraHeader& header)
{
    // Never blocks: a FIFO named like a photo must not hold a worker.
    const RegularFile file = openRegularFile(path, Links::Follow);
    if (!file)
        return false;
    const auto fileSize = static_cast<std::size_t>(file.size);
    std::vector<unsigned char> buffer;
    std::size_t wanted = std::min(kFirstRead, fileSize);
    for (;;) {
        const std::size_t had = buffer.size();
        buffer.resize(wanted);
        // Only the bytes after those already held are read.
        const long long got
            = readAt(file.fd.get(), buffer.data() + had, wanted - had, static_cast<std::int64_t>(had));
        if (got < 0)
            return false;
        buffer.resize(had + static_cast<std::size_t>(got));
        std::size_t needed = 0;
        switch (scanCameraHeader(buffer.data(), buffer.size(), header, &needed)) {
        case HeaderScan::Complete:
            return true;
        case HeaderScan::NotJpeg:
            return false;
        case HeaderScan::NeedMore:
            break;
        }
        // A short read, or a need beyond the cap or the file's size at opening, cannot be met by
        // another round.
        if (buffer.size() < wanted || needed > kMaxCameraHeaderBytes || needed > fileSize)
            return false;
        // At least doubling keeps rescans few: with 65536 bytes held, a need of 70000 asks for
        // 131072, and one of 200000 for 200000, limits permitting.
        wanted = std::min({ std::max(needed, buffer.size() * 2), kMaxCameraHeaderBytes, fileSize });
    }
}

} // namespace pelamira
