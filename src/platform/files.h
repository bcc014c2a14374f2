#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace pelamira {

// True when the path can be handed to a system call as it stands. A NUL byte inside would end the
// path there for the system, which would then act on another, shorter path ("x/..\0/y" on "x/..").
// Every function here and in file_copy.h refuses such a path: as not there, as failed, or with
// EINVAL where an error number is given.
bool isSystemPath(std::string_view path);

// True when the path names an existing folder (following links). An empty path never does.
bool isDirectory(const std::string& path);

// True when the path names an existing entry that is not a folder.
bool isFile(const std::string& path);

// True when anything exists at the path.
bool pathExists(const std::string& path);

// True when the folder exists and the process may create files in it.
bool canWriteFolder(const std::string& path);

// Writes all `size` bytes to the descriptor, again after an interrupted call. False when it cannot,
// with errno telling why (EIO when the storage took nothing).
bool writeAll(int fd, const void* data, std::size_t size);
// The permission bits of a file made now: 0666 less the process's umask.
mode_t newFileMode();

// Reads the whole file. Throws AppError "Unable to open file "<path>"" when it cannot be read.
std::string readWholeFile(const std::string& path);

// Replaces the file's content with the bytes, through a temporary file in the same folder that
// is renamed over the old one, so that a failure leaves the old file whole and nothing behind.
// Throws AppError "Unable to create file "<path>"" when the file cannot be created (a read-only
// file, a folder in its place, a missing or unwritable folder) and "Stream write error" when the
// storage refuses bytes.
void writeFileAtomic(const std::string& path, const std::string& bytes);
// The same, with the file's permission bits set to `mode` (also when it replaces a file that had
// others): for the files the program keeps for itself. Anything but a folder at the path (a link, a
// FIFO, a read-only file) is replaced, never followed or written through.
void writeFileAtomic(const std::string& path, const std::string& bytes, unsigned mode);
// The files and folders that the program keeps for itself: its user's alone.
inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kPrivateFolderMode = 0700;

// Creates the folder and every missing parent. True when the folder exists afterwards; else errno
// holds the cause.
bool makePath(const std::string& path);
// The same, with the folders it makes open to the user alone (kPrivateFolderMode).
bool makePrivatePath(const std::string& path);

// Opens the existing folder at the path (following links: the path is the user's); -1 with *error
// set when it cannot be opened.
int openFolder(const std::string& path, int* error);

// Makes a new folder in the open folder `parentFd` and opens it: `name`, or, when something of that
// name exists (a link included), "<name>_2", "<name>_3" and so on. Each name is tried with mkdir,
// which fails for an existing name, so the folder is always one this call made and two callers never
// share one. Returns the descriptor and sets *madeName, or -1 with *error set.
int makeNewFolderAt(int parentFd, const std::string& name, std::string* madeName, int* error);

// Size and modification time of a file, to tell whether it is still the one seen before.
struct FileStamp {
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
    // True when this modification time lies after the other's.
    bool modifiedAfter(const FileStamp& other) const;
};

// The stamp of the file at the path (following links); nullopt when there is none or it is a folder.
std::optional<FileStamp> fileStamp(const std::string& path);

// Which file is at a path and how it stood: another file put there (renamed over it) has another
// inode, one written in place another size or modification time.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    FileStamp stamp;
    bool operator==(const FileIdentity&) const = default;
};
// The identity of the file at the path (following links); nullopt when there is none or it is a
// folder.
std::optional<FileIdentity> fileIdentity(const std::string& path);

// writeFileAtomic() for a file that another program may change too: the new file is written and
// synced aside, and only renamed over the path while the file there is still `expected` (or no
// file is there: nothing to lose). `beforeCheck` runs right before that check, `beforeRename`
// between the check and the rename (tests change the file there). Returns the identity of the
// file written, or nullopt when the file had changed: it then stays as it is and nothing is left
// behind. Throws as writeFileAtomic() does.
std::optional<FileIdentity> writeFileAtomicIfUnchanged(const std::string& path, const std::string& bytes,
    const std::optional<FileIdentity>& expected, const std::function<void()>& beforeCheck = {},
    const std::function<void()>& beforeRename = {});

// Sets the permission bits of the file or folder at the path, never through a link (a link there is
// left as it is). True when they are set.
bool setModeNoFollow(const std::string& path, unsigned mode);

// The path is a temporary file that writeFileAtomic() (".<name>.XXXXXX") or a QTemporaryFile
// ("<name>.XXXXXX") left behind, judged by its file name alone.
bool isLeftTemporaryName(std::string_view name, bool hidden);

// Removes the file (not a folder). True when nothing is at the path afterwards.
bool removeFile(const std::string& path);

// Opens the folder `relative` below the open folder `rootFd`, making every missing component, and
// follows no symbolic link on the way: a link at any component stops it. Empty components (a
// leading, doubled or trailing separator) are skipped; an empty path opens the root folder again.
// Returns the new descriptor, or -1 with *failedAt set to the relative path up to the component
// that failed and *error to its errno (ELOOP for a link).
int openFolderBelow(int rootFd, std::string_view relative, std::string* failedAt, int* error);

} // namespace pelamira
