#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelamira::bench {

// Writes a photo-like JPEG (quality 90): smooth gradients and a slow wave plus sensor-like noise,
// so that its coded size is near that of a real photo. The seed varies the picture. An orientation
// other than 1 adds an Exif segment with that orientation tag (the pixels stay as they are); with
// a thumbnail, the segment also holds a camera's 160 x 120 thumbnail of the photo (black bands where
// the photo's proportions are not 4:3).
void writePhotoJpeg(const std::string& path, int width, int height, bool progressive, std::uint32_t seed,
    int orientation = 1, bool withThumbnail = false);

// An Exif APP1 segment's content (after its length) as a camera writes one: a first image
// directory with make, model, orientation and the Exif directory's place, an Exif directory with
// exposure tags, DateTimeOriginal ("YYYY:MM:DD HH:MM:SS") and SubSecTimeOriginal, little-endian,
// then `padding` bytes standing for the embedded thumbnail at the segment's end.
std::vector<unsigned char> cameraExif(
    const std::string& dateTime, const std::string& subSeconds, int orientation = 1, std::size_t padding = 0);

// `count` such photos named <name>-NN.jpg in the folder; returns their paths in order.
std::vector<std::string> makePhotos(int count, const std::string& folder, const std::string& name, int width,
    int height, bool progressive, int orientation = 1, bool withThumbnail = false);

// `copies` names for each photo (hard links: the same bytes under other paths, each decoded on its
// own), in the order the folder lists them.
std::vector<std::string> linkCopies(
    const std::vector<std::string>& photos, const std::string& folder, int copies);

} // namespace pelamira::bench
