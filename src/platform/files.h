#pragma once

#include <string>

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

} // namespace pelamira
