#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace pelamira {

// What a decoded picture of a photo is for: the grid's thumbnail or the view of the photo.
enum class PictureKind { Thumbnail, Preview };

// Where a thumbnail came from: the photo decoded, a thumbnail stored in the desktop's shared
// cache, or the camera's own small picture in the Exif header (shown only until the photo is
// decoded).
enum class PictureFrom { Photo, Stored, Camera };

// How a thumbnail is made for its cell: stretched over the whole cell as the photo stores it (the
// grid's classic form), or turned upright by its Exif orientation and fitted whole into the cell in
// its own proportions (smaller than the cell by the bands it leaves).
enum class PictureFit { Stretch, Upright };

// A photo's picture of one kind: a photo can have both at once.
struct PictureKey {
    std::string path;
    PictureKind kind = PictureKind::Thumbnail;

    bool operator==(const PictureKey&) const = default;
};

struct PictureKeyHash {
    std::size_t operator()(const PictureKey& key) const
    {
        return std::hash<std::string>()(key.path)
            ^ (static_cast<std::size_t>(key.kind) * 0x9E3779B97F4A7C15ull);
    }
};

} // namespace pelamira
