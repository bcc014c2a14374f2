#pragma once

#include <cstdint>
#include <optional>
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

// The JPEG's bytes with a camera's Exif segment (cameraExif) right after its start-of-image marker.
std::string withCameraExif(const std::string& jpeg, const std::string& dateTime, const std::string& subSeconds,
    std::size_t padding = 0);

// Copies of the photos in `folder` (same names), each with a camera's Exif segment: the first taken
// at 2026:05:01 10:00:00, each next one `stepMs` later. Returns their paths.
std::vector<std::string> withCaptureTimes(
    const std::vector<std::string>& photos, const std::string& folder, int stepMs);

// The whole file; exits when it cannot be read.
std::string readWhole(const std::string& path);
// Writes the bytes to the file; exits when it cannot be written.
void writeWhole(const std::string& path, const std::string& bytes);

// `count` such photos named <name>-NN.jpg in the folder; returns their paths in order.
std::vector<std::string> makePhotos(int count, const std::string& folder, const std::string& name, int width,
    int height, bool progressive, int orientation = 1, bool withThumbnail = false);

// `copies` names for each photo (hard links: the same bytes under other paths, each decoded on its
// own), in the order the folder lists them.
std::vector<std::string> linkCopies(
    const std::vector<std::string>& photos, const std::string& folder, int copies);

// A folder of `photos` photos named IMG_000000.JPG on: four small real ones (64 x 48, made in
// `scratch`), each linked under many names (a file takes at most 65,000 links on ext4), so that
// the window's first page decodes cleanly and the folder costs no disk space. With a seed, a
// SELECT.TXT beside them: the six names, then every photo with a random quarter of the categories
// ticked. False when a link cannot be made.
bool makeLinkedFolder(const std::string& scratch, const std::string& folder, int photos,
    std::optional<unsigned> selectionSeed = std::nullopt);

// A folder below `scratch` of five baseline and five progressive photos of 24 MP, linked `copies`
// times (their originals in <name>-source); returns its path.
std::string makeFolder24(const std::string& scratch, const std::string& name, int copies);

} // namespace pelamira::bench
