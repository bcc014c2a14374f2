#include "session/folder_lock.h"

#include "platform/files.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace pelamira {

namespace {

std::string withoutTrailing(std::string folder)
{
    while (folder.size() > 1 && isPathSeparator(folder.back()))
        folder.pop_back();
    return folder;
}

// 64-bit FNV-1a of the folder's path, in hexadecimal.
std::string lockName(const std::string& folder)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : withoutTrailing(folder)) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%016llx.lock", static_cast<unsigned long long>(hash));
    return text;
}

} // namespace

std::string FolderLock::lockFolder(const std::string& stateFolder)
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && isPathSeparator(runtime[0]))
        return withoutTrailing(runtime) + kPathSeparator + "pelamira";
    return stateFolder + kPathSeparator + "locks";
}

FolderLock::FolderLock(std::string lockFolder)
    : lockFolder_(std::move(lockFolder))
{
}

FolderLock::~FolderLock()
{
    release();
}

bool FolderLock::acquire(const std::string& folder)
{
    const std::string key = withoutTrailing(folder);
    if (held() && key == folder_)
        return true;
    release();
    if (!makePath(lockFolder_))
        return true;
    const std::string path = lockFolder_ + kPathSeparator + lockName(key);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true;
    int result = 0;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const bool refused = errno == EWOULDBLOCK;
        ::close(fd);
        return !refused;
    }
    fd_ = fd;
    folder_ = key;
    return true;
}

void FolderLock::release()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    folder_.clear();
}

} // namespace pelamira
