#pragma once

#include <string>

namespace pelamira::test {

// A fresh folder below $TMPDIR (or /tmp), removed with everything in it at the end of its life.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder's path, without trailing separator.
    const std::string& path() const { return path_; }
    // path() + "/" + name.
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

// Writes the bytes to the file, replacing it; creates no folders.
void writeBytes(const std::string& path, const std::string& bytes);
// Reads the whole file; empty when it cannot be read.
std::string readBytes(const std::string& path);
// Creates the folder (parents included).
void makeDir(const std::string& path);

} // namespace pelamira::test
