#pragma once

#include "formats/shooting_data.h"
#include "platform/files.h"
#include "thumbs/picture_key.h"

#include <QImage>
#include <QSize>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pelamira {

// What is known of one photo's picture of one kind: the picture (and the picture made for the last
// size asked for: a grid cell in one of its forms, or the photo fitted into the view) or the reason
// it could not be decoded, for the file's version given by the stamp.
struct ThumbEntry {
    std::optional<FileStamp> stamp;
    QImage picture;
    QImage stretched;
    std::string error;
    // The whole photo's upright size; pictures for the view: the scale the picture has.
    QSize photoSize;
    int eighths = 0;
    // Thumbnails: the photo's Exif orientation tag. The grid shows them as stored; the view turns
    // one upright while it waits for its own picture.
    int orientation = 1;
    PictureFrom from = PictureFrom::Photo;
    // Thumbnails: the cell `stretched` was made for, and in which form (stretched to the cell, or
    // upright and fitted into it, then no larger than it).
    QSize cell;
    PictureFit fit = PictureFit::Stretch;
    // Pictures for the view: how the photo was taken, read with the picture.
    ShootingData shooting;

    bool failed() const { return !error.empty(); }
    // A stand-in: the photo is still to be decoded.
    bool provisional() const { return from == PictureFrom::Camera; }
    std::size_t bytes() const;
};

// Where a photo stands in the folder's list; the cache keeps photos near the shown page longest.
struct ThumbPlace {
    std::uint64_t list = 0; // which photo list the position belongs to
    long long position = 0;
};

// Decoded pictures by path and kind, within a budget of bytes. When the pictures outgrow it, those
// farthest from the photos shown in their kind go first (pictures of another photo list, and those
// of a kind that shows nothing now, count as farthest), the older one first among equally far ones.
// The pictures of the photos shown stay, even beyond the budget: the screen holds them anyway, and
// dropping them would only have them decoded again (four panes of 24 MP photos at 100 %).
class ThumbCache {
public:
    explicit ThumbCache(std::size_t budgetBytes = defaultBudget());

    // 512 MiB or a quarter of the memory, whichever is smaller.
    static std::size_t defaultBudget();
    // What the pictures may take when `threads` decoders work beside them within `budget`: each
    // decoder needs room for a file, its coefficients and the picture it makes (a 24 MP
    // progressive photo keeps about 66 MiB of coefficients; decoded for a 1920 x 1080 view and
    // turned upright, its picture takes twice 13 MiB while it is turned), so that the whole stays
    // within the budget. Never less than half of it.
    static std::size_t pictureBudget(std::size_t budget, int threads);
    // What the decoders may hold at once beside the pictures (JpegSource's shared bound): the rest
    // of the budget, or, where the machine has more, what a quarter of its memory leaves beside
    // the budget: a machine of many cores and little memory decodes as many progressive photos
    // at once as fit, one of much memory all it has threads for.
    static std::size_t decodeMemoryBound(std::size_t budget, int threads);

    const ThumbEntry* find(const PictureKey& key) const;
    // Stores the entry (replacing one of the same key) and evicts down to the budget. The entry
    // itself may be the one that goes, when it is the farthest and not shown.
    void put(const PictureKey& key, ThumbEntry entry, ThumbPlace place);
    // Replaces the stretched picture of an entry (made for the cell in the form), when it still has
    // the same picture.
    void putStretched(const PictureKey& key, const QImage& picture, QImage stretched, QSize cell = {},
        PictureFit fit = PictureFit::Stretch);
    // Records where a cached photo stands now.
    void place(const PictureKey& key, ThumbPlace place);
    void erase(const PictureKey& key);
    // The photos shown now in pictures of the kind: their positions in the list. Pictures no longer
    // shown go at once when the cache is over its budget.
    void setFocus(PictureKind kind, std::uint64_t list, std::vector<long long> shown);
    // Nothing of the kind is shown now.
    void clearFocus(PictureKind kind);

    std::size_t bytes() const { return bytes_; }
    std::size_t budget() const { return budget_; }
    std::size_t size() const { return entries_.size(); }

private:
    struct Slot {
        ThumbEntry entry;
        ThumbPlace place;
        std::uint64_t sequence = 0;
    };
    struct Focus {
        bool any = false;
        std::uint64_t list = 0;
        std::vector<long long> shown; // sorted
    };
    long long distance(PictureKind kind, const ThumbPlace& place) const;
    void evictToBudget();

    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::uint64_t nextSequence_ = 0;
    std::array<Focus, 2> focus_;
    std::unordered_map<PictureKey, Slot, PictureKeyHash> entries_;
};

} // namespace pelamira
