#pragma once

#include "platform/files.h"

#include <QImage>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pelamira {

class ThumbReader;

// One piece of work for a decoding thread: decode the file (unless `source` already holds its
// picture) and stretch the picture to the cell size.
struct DecodeJob {
    std::uint64_t id = 0;
    std::string path;
    QImage source; // the picture decoded earlier, when only a new stretch is needed
    QSize cell; // the size to stretch to; empty for none
    int tier = 0; // lower tiers run first ...
    int order = 0; // ... and within a tier, lower orders
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
};

struct DecodeOutcome {
    std::uint64_t id = 0;
    std::string path;
    std::optional<FileStamp> stamp; // of the file as it was decoded (none when missing)
    QImage picture; // the decoded picture (null on failure)
    QImage stretched; // the picture at the job's cell size
    std::string error; // the failure's message for the user
    bool decoded = false; // the file was decoded (not only stretched)
    bool cancelled = false;
};

// Runs the job with the thread's own reader. Never throws: failures end up in `error`.
DecodeOutcome runDecodeJob(const DecodeJob& job, ThumbReader& reader);

// Two jobs in the order a thread should take them.
inline bool runsBefore(const DecodeJob& a, const DecodeJob& b)
{
    return a.tier != b.tier ? a.tier < b.tier : a.order < b.order;
}

} // namespace pelamira
