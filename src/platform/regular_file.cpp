/*
 * Opens and reads files at paths that may turn out to name something else. openRegularFile opens
 * first and then checks the descriptor, so that what was checked is also what is read. readAt
 * hides short and interrupted reads, and readRegularFile builds on both to hold to its size limit
 * even when the file changes length meanwhile.
 */
#include "platform/regular_file.h"

#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pelamira {

RegularFile openRegularFile(const std::string& path, Links links)
{
    RegularFile file;
    if (path.empty() || !isSystemPath(path)) {
        file.error = EINVAL;
        return file;
    }
    // O_NONBLOCK keeps open() from waiting for a FIFO's writer; O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (links == Links::Refuse)
        flags |= O_NOFOLLOW;
    FileDescriptor fd(::open(path.c_str(), flags));
    if (fd.get() < 0) {
        file.error = errno;
        return file;
    }
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0) {
        file.error = errno;
        return file;
    }
    if (!S_ISREG(st.st_mode)) {
        file.error = EINVAL;
        return file;
    }
    file.fd = std::move(fd);
    file.size = static_cast<std::int64_t>(st.st_size);
    return file;
}

long long readAt(int fd, void* buffer, std::size_t size, std::int64_t offset)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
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

std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes, Links links)
{
    const RegularFile file = openRegularFile(path, links);
    if (!file || static_cast<std::uint64_t>(file.size) > maxBytes)
        return std::nullopt;
    // One byte more than the limit is asked for, so that a file that grew since fstat is seen.
    std::string bytes(static_cast<std::size_t>(file.size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        // A full buffer means the file grew. With maxBytes 100 and 30 bytes at opening, the buffer
        // goes from 31 to 62 to 101, and filling 101 is refused.
        if (got == bytes.size()) {
            if (bytes.size() > maxBytes)
                return std::nullopt;
            bytes.resize(std::min(maxBytes + 1, bytes.size() * 2));
        }
        const long long n = readAt(file.fd.get(), bytes.data() + got, bytes.size() - got, static_cast<std::int64_t>(got));
        if (n < 0)
            return std::nullopt;
        // A file that kept its size leaves one byte of room, so the second read returns 0 and ends
        // the loop.
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got > maxBytes)
        return std::nullopt;
    bytes.resize(got);
    return bytes;
}

} // namespace pelamira
