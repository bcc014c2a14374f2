#include "bursts/capture_time_reader.h"

#include "photos/exif_header.h"
#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pelamira {

namespace {

// A segment's length field counts itself, so a segment holds at most this much content.
constexpr std::size_t kMaxSegmentContent = 0xFFFF - 2;
// Markers walked before giving up: a camera writes a handful before its first scan.
constexpr int kMaxSegments = 64;

long long readAt(int fd, unsigned char* buffer, std::size_t size, off_t offset)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(done);
}

} // namespace

CaptureTimeReader::CaptureTimeReader()
    : buffer_(new unsigned char[kHeadBytes + kMaxSegmentContent])
{
}

CaptureTimeReader::~CaptureTimeReader() = default;

std::optional<std::int64_t> CaptureTimeReader::read(const std::string& path)
{
    // O_NONBLOCK keeps a FIFO named like a photo from blocking; it is refused below.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        return std::nullopt;
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    unsigned char* head = buffer_.get();
    const long long got = readAt(fd.get(), head, kHeadBytes, 0);
    if (got < 4 || head[0] != 0xFF || head[1] != 0xD8)
        return std::nullopt;
    const auto headSize = static_cast<std::size_t>(got);

    // A marker's four bytes (FF, code, length) from the head, or from the file beyond it.
    unsigned char beyond[4];
    std::size_t pos = 2;
    for (int segment = 0; segment < kMaxSegments; ++segment) {
        const unsigned char* marker = nullptr;
        if (pos + 4 <= headSize) {
            marker = head + pos;
        } else {
            if (readAt(fd.get(), beyond, sizeof beyond, static_cast<off_t>(pos)) != 4)
                return std::nullopt;
            marker = beyond;
        }
        if (marker[0] != 0xFF)
            return std::nullopt;
        const unsigned code = marker[1];
        if (code == 0xFF) { // a fill byte before the marker
            ++pos;
            continue;
        }
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) { // markers without a length
            pos += 2;
            continue;
        }
        if (code == 0xDA || code == 0xD9) // the first scan, or the end: no header follows
            return std::nullopt;
        const std::size_t length = std::size_t(marker[2]) << 8 | marker[3];
        if (length < 2)
            return std::nullopt;
        const std::size_t contentSize = length - 2;
        const std::size_t contentAt = pos + 4;
        if (code == 0xE1) {
            // The first Exif segment decides; other APP1 segments (XMP) are passed over. The part
            // of a segment in the head is parsed first: what it finds, the whole would find too.
            const std::size_t inHead = contentAt < headSize ? std::min(contentSize, headSize - contentAt) : 0;
            const unsigned char* content = inHead > 0 ? head + contentAt : nullptr;
            if (inHead == contentSize) {
                if (ExifHeader::isExif(content, contentSize))
                    return ExifHeader::parse(content, contentSize).captureTime();
            } else if (inHead < 6 || ExifHeader::isExif(content, inHead)) {
                if (const auto time = ExifHeader::parse(content, inHead).captureTime())
                    return time;
                unsigned char* room = head + kHeadBytes;
                if (readAt(fd.get(), room, contentSize, static_cast<off_t>(contentAt))
                    != static_cast<long long>(contentSize))
                    return std::nullopt;
                if (ExifHeader::isExif(room, contentSize))
                    return ExifHeader::parse(room, contentSize).captureTime();
            }
        }
        pos = contentAt + contentSize;
    }
    return std::nullopt;
}

} // namespace pelamira
