#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace pelamira {

// One press of the shutter: the files of a folder that share a base name (the name before its last
// dot, compared exactly). Paths are the folder part as listed plus the file name.
struct Shot {
    std::string jpeg; // the photo of the JPEG listing; empty for a raw-only shot
    std::vector<std::string> raws; // the camera's raw files, in list order
    std::vector<std::string> sidecars; // XMP sidecars (base.xmp, file.xmp), in list order; never shown

    bool rawOnly() const { return jpeg.empty(); }
    // The file that stands for the shot in the grid, the views and SELECT.TXT's record: the JPEG,
    // else the first raw file.
    const std::string& shown() const { return jpeg.empty() ? raws.front() : jpeg; }
    // Every file of the shot: the JPEG, the raw files, the sidecars.
    std::vector<std::string> files() const;

    bool operator==(const Shot&) const = default;
};

// The shots of a folder in key order: first one per JPEG photo of the listing (exactly the
// listing of JPEGs alone, so that their keys and SELECT.TXT do not change when raw files join),
// then the raw-only shots in the same name order.
//
// A raw file or sidecar whose base name belongs to several JPEGs (names that differ only in letter
// case) joins the first of them. A sidecar named after a file (IMG_1.CR2.xmp) joins that file's
// shot, one named after a base (IMG_1.xmp) the shot of that base; a sidecar of no shot is left out.
class ShotTable {
public:
    // Lists the folder part of the pattern (the folder followed by the JPEG mask, as for
    // loadJpgList); the JPEGs match the mask, raw files and sidecars go by their extensions.
    static ShotTable list(const std::string& pattern);

    const std::vector<Shot>& shots() const { return shots_; }
    std::size_t size() const { return shots_.size(); }
    const Shot& operator[](std::size_t index) const { return shots_[index]; }
    // How many shots have a JPEG: the raw-only shots' keys start here.
    std::size_t jpegCount() const { return jpegCount_; }
    // Each shot's shown file, in key order: the program's photo list.
    std::vector<std::string> shownPaths() const;
    // The file names of the shots' files other than the shown one (raw files, not sidecars), each
    // with its shot's index: ticks that were kept under such a name follow it to its shot.
    std::unordered_map<std::string, int> otherFileNames() const;

    bool operator==(const ShotTable&) const = default;

private:
    std::vector<Shot> shots_;
    std::size_t jpegCount_ = 0;
};

} // namespace pelamira
