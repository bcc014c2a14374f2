#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace pelamira::test {

// Things that another program may plant where this one keeps its own files: a reader must take
// each for no file, at once (a FIFO blocks a plain open() for ever, /dev/zero never ends), and a
// writer must replace it. `bound` is the largest file the reader takes; the oversized file is
// sparse, so it costs nothing to make.
struct Planting {
    const char* what;
    std::function<bool(const std::string& path, std::size_t bound)> make;
};

inline std::vector<Planting> plantings()
{
    return {
        { "a FIFO", [](const std::string& path, std::size_t) { return ::mkfifo(path.c_str(), 0600) == 0; } },
        { "a link to /dev/zero",
            [](const std::string& path, std::size_t) { return ::symlink("/dev/zero", path.c_str()) == 0; } },
        { "a file past the bound",
            [](const std::string& path, std::size_t bound) {
                const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                const bool made = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(bound) + 1) == 0;
                if (fd >= 0)
                    ::close(fd);
                return made;
            } },
    };
}

} // namespace pelamira::test
