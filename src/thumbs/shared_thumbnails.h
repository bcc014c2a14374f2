#pragma once

#include "platform/files.h"

#include <QImage>
#include <QSize>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pelamira {

// The desktop's shared thumbnail cache ($XDG_CACHE_HOME/thumbnails, ~/.cache/thumbnails when
// unset), as file managers and viewers keep it: PNGs named by the MD5 of the photo's file URI in
// one folder per size (normal 128, large 256, x-large 512, xx-large 1024), each valid while its
// Thumb::URI, Thumb::MTime and (when given) Thumb::Size match the photo; photos that cannot be
// read have an entry of their own under fail/. Thumbnails are upright, in the photo's proportions.
//
// Nothing here is ever required: a folder that cannot be made, a file that cannot be written or
// read, a thumbnail that is not valid, all mean that the photo is decoded as if there were no
// cache. The object holds only its folder's path, so one may serve several threads at once.
class SharedThumbnails {
public:
    // The thumbnail sizes, smallest first, and their folders.
    static constexpr std::array<int, 4> kSizes { 128, 256, 512, 1024 };

    // Serves the cache in `folder` (the "thumbnails" folder itself).
    explicit SharedThumbnails(std::string folder);
    // The user's cache, by XDG_CACHE_HOME (absolute paths only, as the base directory rules say)
    // or HOME; null when neither tells where it is.
    static std::shared_ptr<const SharedThumbnails> fromEnvironment();

    const std::string& folder() const { return folder_; }

    // The photo's canonical URI: "file://" and its absolute path, percent-encoded.
    static std::string uriOf(const std::string& path);
    // The thumbnail's file name: the MD5 of the URI in lower-case hexadecimal, and ".png".
    static std::string nameOf(const std::string& path);
    // Where the photo's thumbnail of the size, and its failure entry, are kept.
    std::string thumbnailPath(const std::string& path, int size) const;
    std::string failurePath(const std::string& path) const;

    // Removes the temporary files of thumbnails being written that a killed run left in the size
    // and failure folders, once they are older than a minute; the cache's own files stay.
    void removeLeftTemporaries(std::int64_t nowSeconds) const;

    // The photo (upright) fitted into size x size, never enlarged.
    static QSize thumbnailSize(QSize photo, int size);
    // The smallest size whose thumbnail of the photo covers `needed` (upright pixels), or the
    // smallest that holds the whole photo; 0 when even the largest does neither.
    static int sizeCovering(QSize photo, QSize needed);

    // A valid thumbnail of the photo in the folder of `size` or, failing that, of a larger size,
    // that covers `needed`: the picture as stored (upright), or null.
    QImage find(const std::string& path, const FileStamp& stamp, int size, QSize needed, QSize photo) const;
    // Whether a valid failure entry says that the photo cannot be read; its message when so.
    std::optional<std::string> failure(const std::string& path, const FileStamp& stamp) const;

    // Writes the photo's thumbnail of the size from `upright` (the photo's picture turned upright,
    // at any scale that covers the thumbnail): atomically, folders 0700, file 0600. `photo` is the
    // photo's whole upright size. False when it was not written.
    bool store(const std::string& path, const FileStamp& stamp, QImage upright, QSize photo, int size) const;
    // Writes the photo's failure entry with the message for the user.
    bool storeFailure(const std::string& path, const FileStamp& stamp, const std::string& message) const;

    // The folder of a size ("normal", "large", "x-large", "xx-large"); empty for another size.
    static const char* sizeFolder(int size);
    // This program's folder below fail/.
    static std::string failureFolder();

private:
    bool valid(const QImage& image, const std::string& path, const FileStamp& stamp) const;
    bool write(const std::string& folder, const std::string& name, const QImage& image) const;

    std::string folder_;
};

} // namespace pelamira
