#include "thumbs/camera_header.h"

#include "photos/exif_header.h"
#include "thumbs/exif_thumbnail.h"

#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace pelamira {

namespace {

constexpr int kMaxSegments = 512;
constexpr std::size_t kFirstRead = std::size_t(64) << 10;

bool isFrameHeader(unsigned marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Reads up to size bytes at offset; fewer only at the end of the file. -1 on a read error.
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

HeaderScan scanCameraHeader(
    const unsigned char* data, std::size_t size, CameraHeader& header, std::size_t* needed)
{
    header = CameraHeader {};
    if (size < 2)
        return (*needed = 2, HeaderScan::NeedMore);
    if (data[0] != 0xFF || data[1] != 0xD8)
        return HeaderScan::NotJpeg;
    bool orientationFound = false;
    std::size_t at = 2;
    for (int segment = 0; segment < kMaxSegments; ++segment) {
        // A marker, after any fill bytes.
        while (at < size && data[at] == 0xFF && at + 1 < size && data[at + 1] == 0xFF)
            ++at;
        if (at + 4 > size)
            return (*needed = at + 4, HeaderScan::NeedMore);
        if (data[at] != 0xFF)
            return HeaderScan::NotJpeg;
        const unsigned marker = data[at + 1];
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2; // stand-alone markers carry no length
            continue;
        }
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA || marker == 0x00)
            return HeaderScan::NotJpeg;
        const std::size_t length = std::size_t(data[at + 2]) << 8 | data[at + 3];
        if (length < 2)
            return HeaderScan::NotJpeg;
        const std::size_t content = at + 4;
        const std::size_t contentSize = length - 2;
        if (content + contentSize > size)
            return (*needed = content + contentSize + 4, HeaderScan::NeedMore);
        const unsigned char* bytes = data + content;
        if (isFrameHeader(marker)) {
            if (contentSize < 5)
                return HeaderScan::NotJpeg;
            header.height = bytes[1] << 8 | bytes[2];
            header.width = bytes[3] << 8 | bytes[4];
            return header.width > 0 && header.height > 0 ? HeaderScan::Complete : HeaderScan::NotJpeg;
        }
        if (marker == 0xE1) {
            // As the decoder takes it: the first Exif segment that carries the tag.
            if (!orientationFound) {
                if (const int orientation = exifOrientation(bytes, contentSize); orientation != 0) {
                    header.orientation = orientation;
                    orientationFound = true;
                }
            }
            if (header.thumbnail.empty()) {
                if (const auto range = exifThumbnail(bytes, contentSize))
                    header.thumbnail.assign(
                        reinterpret_cast<const char*>(bytes + range->offset), range->length);
            }
        }
        at = content + contentSize;
    }
    return HeaderScan::NotJpeg;
}

bool readCameraHeader(const std::string& path, CameraHeader& header)
{
    // O_NONBLOCK: a FIFO named like a photo must not hold a worker; it is refused below.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        return false;
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const std::size_t fileSize = static_cast<std::size_t>(st.st_size);
    std::vector<unsigned char> buffer;
    std::size_t wanted = std::min(kFirstRead, fileSize);
    for (;;) {
        const std::size_t had = buffer.size();
        buffer.resize(wanted);
        const long long got = readAt(fd.get(), buffer.data() + had, wanted - had, static_cast<off_t>(had));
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
        if (buffer.size() < wanted || needed > kMaxCameraHeaderBytes || needed > fileSize)
            return false;
        wanted = std::min({ std::max(needed, buffer.size() * 2), kMaxCameraHeaderBytes, fileSize });
    }
}

} // namespace pelamira
