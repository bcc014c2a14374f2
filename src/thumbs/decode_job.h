#pragma once

#include "platform/files.h"
#include "thumbs/picture_key.h"
#include "thumbs/preview_reader.h"
#include "thumbs/thumb_reader.h"

#include <QImage>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pelamira {

// One piece of work for a decoding thread: decode the file (unless `source` already holds its
// picture) and stretch the picture: a thumbnail to the cell size, a picture for the view to the
// photo fitted into the view.
struct DecodeJob {
    std::uint64_t id = 0;
    std::string path;
    PictureKind kind = PictureKind::Thumbnail;
    QImage source; // the picture decoded earlier, when only a new stretch is needed
    QSize cell; // thumbnails: the size to stretch to; empty for none
    PreviewTarget target; // pictures for the view: what the picture must cover
    QSize photoSize; // ... and, with a source, the photo's upright size and the source's scale
    int eighths = 0;
    int rank = 0; // lower ranks run first (the view's work before the grid's) ...
    int tier = 0; // ... then lower tiers ...
    int order = 0; // ... and within a tier, lower orders
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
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
    std::string error; // the failure's message for the user
    bool decoded = false; // the file was decoded (not only stretched)
    bool cancelled = false;
};

// The decoders of one thread.
struct JobReaders {
    ThumbReader thumbs;
    PreviewReader previews;
};

// Runs the job with the thread's own readers. Never throws: failures end up in `error`.
DecodeOutcome runDecodeJob(const DecodeJob& job, JobReaders& readers);

// Two jobs in the order a thread should take them.
inline bool runsBefore(const DecodeJob& a, const DecodeJob& b)
{
    if (a.rank != b.rank)
        return a.rank < b.rank;
    return a.tier != b.tier ? a.tier < b.tier : a.order < b.order;
}

} // namespace pelamira
