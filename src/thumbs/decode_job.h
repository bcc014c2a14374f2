#pragma once

#include "platform/files.h"
#include "thumbs/cell_aim.h"
#include "thumbs/decode_pace.h"
#include "thumbs/picture_key.h"
#include "thumbs/preview_reader.h"
#include "thumbs/shared_thumbnails.h"
#include "thumbs/thumb_reader.h"

#include <QImage>
#include <QSize>
#include <QTransform>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelamira {

// A cached picture's photo and the file's version the picture was made from.
struct StampCheck {
    PictureKey key;
    std::optional<FileStamp> stamp;
};

// One piece of work for a decoding thread: decode the file (unless `source` already holds its
// picture) and stretch the picture: a thumbnail to the cell in the form asked for, a picture for
// the view to the photo fitted into the view. A thumbnail that looks first is taken from the
// shared cache when a valid one is stored there; else the camera's own small picture stands in
// (the decode then follows as a job of its own) unless the decode would land within a frame; else
// the file is decoded. A broken photo's failure entry is stored in the shared cache after the
// decode; the thumbnails themselves are written later, by jobs of their own (storeThumbnail), once
// the pictures on screen are done.
struct DecodeJob {
    std::uint64_t id = 0;
    std::string path;
    PictureKind kind = PictureKind::Thumbnail;
    QImage source; // the picture decoded earlier, when only a new stretch is needed
    QSize cell; // thumbnails: the size to stretch to; empty for none
    PictureFit fit = PictureFit::Stretch; // ... in this form
    std::shared_ptr<const CellAim> aim; // thumbnails: when set, the cell and form as they are now
    double pixelRatio = 1.0; // ... and the screen's device pixels per cell pixel
    int orientation = 1; // thumbnails with a source: the photo's Exif orientation tag
    // Thumbnails decoded: whether the photo's sharpness is scored on the way, asked with the capture
    // time of its header (empty: always).
    std::function<bool(std::optional<std::int64_t>)> scoreSharpness;
    bool lookFirst = false; // thumbnails: the shared cache and the camera's picture before decoding
    std::shared_ptr<const SharedThumbnails> shared; // null: none is read or written
    // Thumbnails decoded: the pace learned so far, told of this decode; a camera's picture does not
    // stand in for a photo whose decode lands within a frame. Null: neither.
    std::shared_ptr<DecodePace> pace;
    PreviewTarget target; // pictures for the view: what the picture must cover
    QSize photoSize; // ... and, with a source, the photo's upright size and the source's scale
    int eighths = 0;
    ShootingData shooting; // ... and how it was taken
    int rank = 0; // lower ranks run first (the view's work before the grid's) ...
    int tier = 0; // ... then lower tiers, looking first before decoding ...
    int order = 0; // ... and within those, lower orders
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    // Work of another kind (ThumbLoader::addSideJob): run instead of any decode, unless cancelled
    // first; it hands its results on by itself, and its outcome carries only the id.
    std::function<void(const std::atomic<bool>& cancelled)> task;
    // Waits while any picture on screen is being made (the thumbnails' writes for the desktop's
    // cache): on a machine with a core or two to spare, work beside the last decodes of a page
    // would take their cores.
    bool whenCalm = false;
    // Cached pictures to check against their files, instead of any decode: those whose file is no
    // longer the version they were made from come back in the outcome's `stale`.
    std::vector<StampCheck> checks;
};

struct DecodeOutcome {
    std::uint64_t id = 0;
    std::string path;
    PictureKind kind = PictureKind::Thumbnail;
    std::optional<FileStamp> stamp; // of the file as it was decoded (none when missing)
    QImage picture; // the decoded picture (null on failure)
    QImage stretched; // the picture made for the job's cell in its form, or fitted into the view
    QSize cell; // thumbnails: the job's cell and form
    PictureFit fit = PictureFit::Stretch;
    QSize photoSize; // the photo's upright size; for pictures for the view the picture's scale
    int eighths = 0;
    ShootingData shooting; // pictures for the view: how the photo was taken
    int orientation = 1; // thumbnails decoded: the Exif orientation tag (the picture is not turned)
    std::optional<double> sharpness; // thumbnails decoded: the photo's sharpness, scored on the way
    std::string error; // the failure's message for the user
    bool broken = false; // the error lies in the file's content (not in its absence or access)
    bool decoded = false; // a picture was made anew (not only stretched) ...
    PictureFrom from = PictureFrom::Photo; // ... from this
    bool cancelled = false;
    double decodeCpuMs = 0; // the decoding thread's CPU time spent reading the file into the picture
    std::vector<StampCheck> stale; // of the job's checks, those whose file changed (as they were given)
};

// The decoders of one thread.
struct JobReaders {
    ThumbReader thumbs;
    PreviewReader previews;
};

// Runs the job with the thread's own readers. Never throws: failures end up in `error`.
DecodeOutcome runDecodeJob(const DecodeJob& job, JobReaders& readers);
// Runs the job and hands its outcome to `deliver`. Returns what the shared cache should keep of it
// (the failure entry of a broken photo) as work to run afterwards on the same thread, when no
// picture waits for it; empty when there is nothing to store.
std::function<void()> runDecodeJob(
    const DecodeJob& job, JobReaders& readers, const std::function<void(DecodeOutcome)>& deliver);

// The thumbnail size of the desktop's cache that the same cells will want on the next visit: the
// smallest that covers a cell of `cell` pixels at `pixelRatio` device pixels each in both of the
// grid's forms (neededUpright), or the smallest holding the whole photo; 0 when none does.
int storedThumbnailSize(QSize photo, int orientation, QSize cell, double pixelRatio);
// Writes the photo's thumbnail of `size` into the shared cache, made from `picture` (the photo's
// decoded picture as the file stores it, of the photo whose upright size is `photo`): scaled
// smoothly once, straight to the thumbnail's size, then turned upright. False when the picture is
// smaller than the thumbnail (nothing is enlarged) or the thumbnail was not written.
bool storeThumbnail(const SharedThumbnails& shared, const std::string& path, const FileStamp& stamp,
    const QImage& picture, int orientation, QSize photo, int size);

// The least picture, upright, that covers a cell of `cell` pixels at `pixelRatio` device pixels
// each when a photo of the orientation is drawn stretched into it as stored; and, when the photo's
// upright size is given, also when it is drawn upright and whole into it, so that one picture
// serves the cell in both forms.
QSize neededUpright(QSize cell, double pixelRatio, int orientation, QSize photo = {});

// The photo (upright size) fitted whole into the cell in its own proportions, enlarged when smaller;
// never empty for a photo and a cell that are not.
QSize uprightFit(QSize photo, QSize cell);
// The thumbnail of a cell: `stored` (the photo's picture as the file stores it, orientation tag
// not applied) stretched to the cell, or turned upright and scaled smoothly to uprightFit();
// `photo` is the photo's upright size (the picture's own turned size when empty).
QImage fitToCell(const QImage& stored, QSize cell, PictureFit fit, int orientation, QSize photo);
// Maps the pixels of a picture of size `stored` as the file stores it onto the same picture turned
// upright by the orientation tag.
QTransform orientationTransform(int orientation, QSize stored);

// Two jobs in the order a thread should take them.
inline bool runsBefore(const DecodeJob& a, const DecodeJob& b)
{
    if (a.rank != b.rank)
        return a.rank < b.rank;
    if (a.tier != b.tier)
        return a.tier < b.tier;
    // A page's stored and camera pictures all come before its decodes: each is a few milliseconds.
    if (a.lookFirst != b.lookFirst)
        return a.lookFirst;
    return a.order < b.order;
}

} // namespace pelamira
