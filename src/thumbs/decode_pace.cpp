/*
 * Keeps a mutex-guarded running average of milliseconds per byte from noted decodes, and
 * multiplies it by a file's size to predict its decode time.
 */
#include "thumbs/decode_pace.h"

namespace pelamira {

namespace {

// Each decode moves the pace this far towards its own.
constexpr double kWeight = 0.25;

} // namespace

void DecodePace::note(std::int64_t bytes, double ms)
{
    if (bytes <= 0 || ms < 0)
        return;
    const double pace = ms / static_cast<double>(bytes);
    std::lock_guard lock(mutex_);
    // The first sample is taken whole; after that, a pace of 4 and a sample of 8 give 5.
    msPerByte_ = msPerByte_ ? *msPerByte_ + kWeight * (pace - *msPerByte_) : pace;
}

std::optional<double> DecodePace::expectedMs(std::int64_t bytes) const
{
    std::lock_guard lock(mutex_);
    if (!msPerByte_ || bytes < 0)
        return std::nullopt;
    return *msPerByte_ * static_cast<double>(bytes);
}

bool DecodePace::withinAFrame(std::int64_t bytes) const
{
    const std::optional<double> ms = expectedMs(bytes);
    // Without a noted decode there is no estimate, so the answer is false.
    return ms && *ms < kFrameMs;
}

} // namespace pelamira
