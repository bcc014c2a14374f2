#include "thumbs/thumb_reader.h"

namespace pelamira {

namespace {

long long pixelsAt(const JpegHeader& header, int eighths)
{
    return scaledSide(header.width, eighths) * scaledSide(header.height, eighths);
}

// A quarter of the size; an eighth when a quarter would be beyond the bound.
int thumbnailEighths(const JpegHeader& header)
{
    if (pixelsAt(header, 2) <= ThumbReader::kMaxThumbnailPixels)
        return 2;
    return pixelsAt(header, 1) <= ThumbReader::kMaxThumbnailPixels ? 1 : 0;
}

JpegDecodeSettings thumbnailSettings()
{
    JpegDecodeSettings settings;
    settings.eighths = thumbnailEighths;
    settings.fastDct = true;
    settings.readExif = true; // the orientation is not applied to the picture: kept for the view's stand-in
    settings.maxPixels = ThumbReader::kMaxThumbnailPixels;
    // Bursts want their frames' sharpness, and the decode reads every coefficient anyway.
    settings.measureSharpness = true;
    return settings;
}

} // namespace

ThumbReader::ThumbReader() = default;

ThumbReader::~ThumbReader() = default;

void ThumbReader::setCancelCheckHook(std::function<void()> hook)
{
    decoder_.setCancelCheckHook(std::move(hook));
}

bool ThumbReader::read(const std::string& path, QImage& image, const std::atomic<bool>* cancelled,
    const std::function<bool(std::optional<std::int64_t>)>& scoreIf)
{
    static const JpegDecodeSettings always = thumbnailSettings();
    JpegHeader header;
    if (!scoreIf) {
        if (!decoder_.read(path, always, image, header, cancelled))
            return false;
    } else {
        JpegDecodeSettings settings = always;
        settings.measureSharpnessIf = [&scoreIf](const JpegHeader& read) { return scoreIf(read.captureTime); };
        if (!decoder_.read(path, settings, image, header, cancelled))
            return false;
    }
    lastHeader_ = header;
    ++decodeCount_;
    return true;
}

} // namespace pelamira
