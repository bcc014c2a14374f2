#pragma once

#include "platform/file_descriptor.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace pelamira {

// Whether the last component of a path may be a symbolic link. A photo in the user's own folder
// may be one (the user linked it there); a file in a place the program keeps for itself (the
// thumbnail cache, the state folder) may not: a link there was planted, not made by us.
enum class Links { Follow, Refuse };

// An existing regular file, opened for reading without ever blocking in open(): a FIFO or a device
// at the path is opened non-blocking, seen by fstat and refused. `size` is the file's size when
// it was opened; `error` the errno of a failure (ENOENT when nothing is there, ELOOP for a refused
// link, EINVAL for anything that is no regular file or a path the system cannot take).
struct RegularFile {
    FileDescriptor fd { -1 };
    std::int64_t size = 0;
    int error = 0;
    explicit operator bool() const { return fd.get() >= 0; }
};
RegularFile openRegularFile(const std::string& path, Links links);

// Reads up to `size` bytes at `offset`; fewer only at the end of the file. -1 on a read error.
long long readAt(int fd, void* buffer, std::size_t size, std::int64_t offset);

// The whole of a regular file of at most `maxBytes`; nullopt when there is none, it is no regular
// file (or a refused link), it is larger (also when it grows while read), or it cannot be read.
std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes, Links links);

} // namespace pelamira
