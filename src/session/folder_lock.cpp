/*
 * Holds one folder at a time by an flock on a file in a private lock folder. acquire keeps a hold
 * it already has on the same folder; otherwise it releases, opens the new lock file and tries the
 * lock without waiting. The open descriptor is the hold itself, so closing it is enough to give it
 * up.
 */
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

std::string lockName(const std::string& folder)
{
    return folderHashName(folder) + ".lock";
}

} // namespace

std::string FolderLock::lockFolder(const std::string& stateFolder)
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && isPathSeparator(runtime[0]))
        return withoutTrailingSeparators(runtime) + kPathSeparator + "pelamira";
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
    const std::string key = withoutTrailingSeparators(folder);
    // Releasing and locking again would give another window a moment to take the folder.
    if (held() && key == folder_)
        return true;
    release();
    // The lock files name the folders the user sorts: for the user's eyes alone.
    if (!makePrivatePath(lockFolder_))
        return true;
    setModeNoFollow(lockFolder_, kPrivateFolderMode);
    const std::string path = lockFolder_ + kPathSeparator + lockName(key);
    // Without O_CLOEXEC a started program would inherit the descriptor and keep the folder locked
    // after release().
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true;
    int result = 0;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Only EWOULDBLOCK means that someone else holds the lock; other failures refuse nobody.
        // It is read before close() can change errno.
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
