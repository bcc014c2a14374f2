/*
 * Steps from marker to marker through a JPEG header, keeping the file position and the marker
 * allowance between calls. A call that runs out of bytes keeps the position reached, so the next
 * can resume there with other bytes.
 */
#include "formats/jpeg_segments.h"

namespace pelamira {

bool isJpegFrameHeader(unsigned marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

JpegSegmentWalk::Step JpegSegmentWalk::next(
    const unsigned char* data, std::uint64_t offset, std::size_t size, JpegSegment& segment)
{
    const std::uint64_t end = offset + size;
    const auto at = [&](std::uint64_t position) { return data[position - offset]; };
    // Below `offset`, the subtraction in at() would wrap; past `end` is where a segment longer
    // than the given bytes leaves the walk.
    if (position_ < offset || position_ > end)
        return Step::NeedMore;
    if (position_ == 0) {
        if (end < 2)
            return Step::NeedMore;
        if (at(0) != 0xFF || at(1) != 0xD8)
            return Step::Damaged;
        position_ = 2;
    }
    for (;;) {
        if (markersLeft_ <= 0)
            return Step::Damaged;
        // A run of fill bytes before the marker counts as one step.
        if (position_ + 1 < end && at(position_) == 0xFF && at(position_ + 1) == 0xFF) {
            --markersLeft_;
            // Stops on the last FF, the marker's own prefix: FF FF E1 leaves the position on the
            // second FF.
            while (position_ + 1 < end && at(position_) == 0xFF && at(position_ + 1) == 0xFF)
                ++position_;
        }
        if (position_ + 4 > end)
            return Step::NeedMore;
        if (at(position_) != 0xFF)
            return Step::Damaged;
        const unsigned marker = at(position_ + 1);
        --markersLeft_;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            position_ += 2; // stand-alone markers carry no length
            continue;
        }
        if (marker == jpeg::kStartOfScan || marker == jpeg::kEndOfImage)
            return Step::End;
        if (marker == 0xD8 || marker == 0x00)
            return Step::Damaged;
        // Big-endian, counting its own two bytes: for a marker at 2, 00 10 gives 16, so 14 content
        // bytes from 6 and the next marker at 20.
        const std::size_t length = std::size_t(at(position_ + 2)) << 8 | at(position_ + 3);
        if (length < 2)
            return Step::Damaged;
        segment.marker = marker;
        segment.contentAt = position_ + 4;
        segment.contentSize = length - 2;
        position_ = segment.end();
        return Step::Segment;
    }
}

} // namespace pelamira
