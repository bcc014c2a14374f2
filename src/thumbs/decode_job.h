#pragma once

#include "platform/files.h"
#include "thumbs/picture_key.h"
#include "thumbs/preview_reader.h"
#include "thumbs/shared_thumbnails.h"
#include "thumbs/thumb_reader.h"

#include <QImage>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pelamira {

// One piece of work for a decoding thread: decode the file (unless `source` already holds its
// picture) and stretch the picture: a thumbnail to the cell size, a picture for the view to the
// photo fitted into the view. A thumbnail that looks first is taken from the shared cache when
// a valid one is stored there; else the camera's own small picture stands in (the decode then
// follows as a job of its own); else the file is decoded, and its thumbnail stored.
struct DecodeJob {
    std::uint64_t id = 0;
    std::string path;
    PictureKind kind = PictureKind::Thumbnail;
    QImage source; // the picture decoded earlier, when only a new stretch is needed
    QSize cell; // thumbnails: the size to stretch to; empty for none
    double pixelRatio = 1.0; // ... and the screen's device pixels per cell pixel
    bool lookFirst = false; // thumbnails: the shared cache and the camera's picture before decoding
    std::shared_ptr<const SharedThumbnails> shared; // null: none is read or written
    PreviewTarget target; // pictures for the view: what the picture must cover
    QSize photoSize; // ... and, with a source, the photo's upright size and the source's scale
    int eighths = 0;
    int rank = 0; // lower ranks run first (the view's work before the grid's) ...
    int tier = 0; // ... then lower tiers, looking first before decoding ...
    int order = 0; // ... and within those, lower orders
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    // Work of another kind (ThumbLoader::addSideJob): run instead of any decode, unless cancelled
    // first; it hands its results on by itself, and its outcome carries only the id.
    std::function<void(const std::atomic<bool>& cancelled)> task;
};

struct DecodeOutcome {
    std::uint64_t id = 0;
    std::string path;
    PictureKind kind = PictureKind::Thumbnail;
    std::optional<FileStamp> stamp; // of the file as it was decoded (none when missing)
    QImage picture; // the decoded picture (null on failure)
    QImage stretched; // the picture at the job's cell size, or fitted into the view
    QSize photoSize; // the photo's upright size; for pictures for the view the picture's scale
    int eighths = 0;
    int orientation = 1; // thumbnails decoded: the Exif orientation tag (the picture is not turned)
    std::optional<double> sharpness; // thumbnails decoded: the photo's sharpness, scored on the way
    std::string error; // the failure's message for the user
    bool broken = false; // the error lies in the file's content (not in its absence or access)
    bool decoded = false; // a picture was made anew (not only stretched) ...
    PictureFrom from = PictureFrom::Photo; // ... from this
    bool cancelled = false;
};

// The decoders of one thread.
struct JobReaders {
    ThumbReader thumbs;
    PreviewReader previews;
};

// Runs the job with the thread's own readers. Never throws: failures end up in `error`.
DecodeOutcome runDecodeJob(const DecodeJob& job, JobReaders& readers);
// Runs the job and hands its outcome to `deliver`. Returns what the shared cache should keep of a
// decoded thumbnail (the thumbnail that covers the job's cell, or the failure entry of a broken
// photo) as work to run afterwards on the same thread, when no picture waits for it; empty when
// there is nothing to store.
std::function<void()> runDecodeJob(
    const DecodeJob& job, JobReaders& readers, const std::function<void(DecodeOutcome)>& deliver);

// The least picture, upright, that covers a cell of `cell` pixels at `pixelRatio` device pixels
// each when a photo of the orientation is drawn stretched into it as stored.
QSize neededUpright(QSize cell, double pixelRatio, int orientation);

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
