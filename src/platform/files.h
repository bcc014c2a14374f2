#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelamira {

// True when the path names an existing folder (following links). An empty path never does.
bool isDirectory(const std::string& path);

// True when the path names an existing entry that is not a folder.
bool isFile(const std::string& path);

// True when anything exists at the path.
bool pathExists(const std::string& path);

// True when the folder exists and the process may create files in it.
bool canWriteFolder(const std::string& path);

// Reads the whole file. Throws AppError "Unable to open file "<path>"" when it cannot be read.
std::string readWholeFile(const std::string& path);

// Replaces the file's content with the bytes, through a temporary file in the same folder that
// is renamed over the old one, so that a failure leaves the old file whole and nothing behind.
// Throws AppError "Unable to create file "<path>"" when the file cannot be created (a read-only
// file, a folder in its place, a missing or unwritable folder) and "Stream write error" when the
// storage refuses bytes.
void writeFileAtomic(const std::string& path, const std::string& bytes);

// Creates the folder and every missing parent. True when the folder exists afterwards.
bool makePath(const std::string& path);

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

// Removes the file (not a folder). True when nothing is at the path afterwards.
bool removeFile(const std::string& path);

// Opens the folder `relative` below the open folder `rootFd`, making every missing component, and
// follows no symbolic link on the way: a link at any component stops it. Empty components (a
// leading, doubled or trailing separator) are skipped; an empty path opens the root folder again.
// Returns the new descriptor, or -1 with *failedAt set to the relative path up to the component
// that failed and *error to its errno (ELOOP for a link).
int openFolderBelow(int rootFd, std::string_view relative, std::string* failedAt, int* error);

} // namespace pelamira
