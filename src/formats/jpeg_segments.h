#pragma once

#include <cstddef>
#include <cstdint>

namespace pelamira {

// JPEG marker codes (the byte after FF) that the header readers look for.
namespace jpeg {
constexpr unsigned kApp1 = 0xE1; // Exif, XMP
constexpr unsigned kStartOfScan = 0xDA;
constexpr unsigned kEndOfImage = 0xD9;
} // namespace jpeg

// Whether the marker starts a frame header (SOF0 to SOF15, without DHT, JPG and DAC).
bool isJpegFrameHeader(unsigned marker);

// One segment of a JPEG file's header: its marker and where its content (after the length) lies
// in the file.
struct JpegSegment {
    unsigned marker = 0;
    std::uint64_t contentAt = 0;
    std::size_t contentSize = 0;
    std::uint64_t end() const { return contentAt + contentSize; }
};

// Walks the segments of a JPEG file's header, from its start-of-image marker to its first scan,
// over bytes of the file handed in as they are read: the whole head of the file at once, or a few
// bytes at a time where the walk has gone past what was read. Only a marker and its length are
// looked at; a segment's content need not be at hand to step over it. Fill bytes before a marker
// and markers without a length are passed over.
class JpegSegmentWalk {
public:
    enum class Step {
        Segment, // the next segment
        NeedMore, // the bytes given end before the next marker: the file up to needed() is wanted
        End, // the first scan or the end of the image: no more header
        Damaged, // no start-of-image marker, no marker where one must stand, an impossible length,
                 // or more markers than the walk is allowed to pass
    };

    // `maxMarkers`: markers (and runs of fill bytes) passed before the walk gives up.
    explicit JpegSegmentWalk(int maxMarkers)
        : markersLeft_(maxMarkers)
    {
    }

    // The next segment, from `size` bytes of the file that start at its offset `offset` (they must
    // hold position() to take a step).
    Step next(const unsigned char* data, std::uint64_t offset, std::size_t size, JpegSegment& segment);

    // Where the walk stands in the file: its next marker.
    std::uint64_t position() const { return position_; }
    // After NeedMore: how much of the file, from its start, the next step needs.
    std::uint64_t needed() const { return position_ == 0 ? 2 : position_ + 4; }

private:
    std::uint64_t position_ = 0;
    int markersLeft_;
};

} // namespace pelamira
