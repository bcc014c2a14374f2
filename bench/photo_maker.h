#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelamira::bench {

// Writes a photo-like JPEG (quality 90): smooth gradients and a slow wave plus sensor-like noise,
// so that its coded size is near that of a real photo. The seed varies the picture.
void writePhotoJpeg(const std::string& path, int width, int height, bool progressive, std::uint32_t seed);

// `count` such photos named <name>-NN.jpg in the folder; returns their paths in order.
std::vector<std::string> makePhotos(int count, const std::string& folder, const std::string& name, int width,
                                    int height, bool progressive);

} // namespace pelamira::bench
