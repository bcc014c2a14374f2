#pragma once

#include <string>

namespace pelamira {

// What tells one version of a file from another: its size and modification time. A missing file
// has a stamp of its own, so that a file that appears later is told apart from it.
struct FileStamp {
    long long size = -1;
    long long modifiedNs = -1;

    bool missing() const { return size < 0; }
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the file at the path now (following links); the missing stamp when it cannot be read.
FileStamp stampOf(const std::string& path);

} // namespace pelamira
