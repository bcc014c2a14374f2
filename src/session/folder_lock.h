#pragma once

#include <string>

namespace pelamira {

// A folder held for sorting by one window of the user's on this machine: an exclusive flock on
// a lock file named by a hash of the folder's path. Any other window (of this or another
// instance) that asks for the same folder is refused while the lock is held. The lock goes with
// the process, so a crashed window never leaves a folder locked.
class FolderLock {
public:
    // Where the lock files live: $XDG_RUNTIME_DIR/pelamira (per user, per boot) when that is set
    // to an absolute path, else <state folder>/locks.
    static std::string lockFolder(const std::string& stateFolder);

    explicit FolderLock(std::string lockFolder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock on `folder` ("/a/b/" and "/a/b" are one folder), giving up the one held on
    // another folder first. True when this lock holds the folder now. A lock file that cannot be
    // made (no room, no rights) refuses nobody: true.
    bool acquire(const std::string& folder);
    // Gives up the lock held, if any.
    void release();
    bool held() const { return fd_ >= 0; }

private:
    std::string lockFolder_;
    std::string folder_;
    int fd_ = -1;
};

} // namespace pelamira
