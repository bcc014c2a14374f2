#include "bursts/capture_time_reader.h"

#include "formats/raw_names.h"
#include "formats/raw_preview.h"

#include "formats/exif_header.h"
#include "formats/jpeg_segments.h"
#include "platform/regular_file.h"

#include <algorithm>

namespace pelamira {

namespace {

// A segment's length field counts itself, so a segment holds at most this much content.
constexpr std::size_t kMaxSegmentContent = 0xFFFF - 2;
// Markers walked before giving up: a camera writes a handful before its first scan.
constexpr int kMaxSegments = 64;

} // namespace

CaptureTimeReader::CaptureTimeReader()
    : buffer_(new unsigned char[kHeadBytes + kMaxSegmentContent])
{
}

CaptureTimeReader::~CaptureTimeReader() = default;

std::optional<std::int64_t> CaptureTimeReader::read(const std::string& path)
{
    if (isRawFileName(path)) {
        if (!raws_)
            raws_ = std::make_unique<RawReader>();
        const std::optional<RawFacts> facts = raws_->facts(path);
        return facts ? facts->captureTime : std::nullopt;
    }
    // Never blocks: a FIFO named like a photo is refused.
    const RegularFile file = openRegularFile(path, Links::Follow);
    if (!file)
        return std::nullopt;
    const int fd = file.fd.get();
    unsigned char* head = buffer_.get();
    const long long got = readAt(fd, head, kHeadBytes, 0);
    if (got < 4)
        return std::nullopt;
    const auto headSize = static_cast<std::size_t>(got);

    // The walk goes over the head, then over a marker's four bytes at a time beyond it.
    unsigned char beyond[4];
    const unsigned char* bytes = head;
    std::uint64_t bytesAt = 0;
    std::size_t bytesSize = headSize;
    JpegSegmentWalk walk(kMaxSegments);
    for (;;) {
        JpegSegment segment;
        switch (walk.next(bytes, bytesAt, bytesSize, segment)) {
        case JpegSegmentWalk::Step::Segment:
            break;
        case JpegSegmentWalk::Step::NeedMore:
            if (readAt(fd, beyond, sizeof beyond, static_cast<std::int64_t>(walk.position())) != 4)
                return std::nullopt;
            bytes = beyond;
            bytesAt = walk.position();
            bytesSize = sizeof beyond;
            continue;
        case JpegSegmentWalk::Step::End: // the first scan, or the end: no header follows
        case JpegSegmentWalk::Step::Damaged:
            return std::nullopt;
        }
        if (segment.marker != jpeg::kApp1)
            continue;
        // The first Exif segment decides; other APP1 segments (XMP) are passed over. The part of a
        // segment in the head is parsed first: what it finds, the whole would find too.
        const std::size_t contentSize = segment.contentSize;
        const std::uint64_t contentAt = segment.contentAt;
        const std::size_t inHead
            = contentAt < headSize ? std::min<std::size_t>(contentSize, headSize - contentAt) : 0;
        const unsigned char* content = inHead > 0 ? head + contentAt : nullptr;
        if (inHead == contentSize) {
            if (ExifHeader::isExif(content, contentSize))
                return ExifHeader::parse(content, contentSize).captureTime();
        } else if (inHead < 6 || ExifHeader::isExif(content, inHead)) {
            if (const auto time = ExifHeader::parse(content, inHead).captureTime())
                return time;
            unsigned char* room = head + kHeadBytes;
            if (readAt(fd, room, contentSize, static_cast<std::int64_t>(contentAt))
                != static_cast<long long>(contentSize))
                return std::nullopt;
            if (ExifHeader::isExif(room, contentSize))
                return ExifHeader::parse(room, contentSize).captureTime();
        }
    }
}

} // namespace pelamira
