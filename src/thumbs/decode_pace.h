#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

namespace pelamira {

// How fast this machine decodes thumbnails, learned from the decodes done so far: the time a
// decode took for each byte of its file, on whatever thread ran it, weighted towards the recent
// ones (the machine's load changes). Shared by the loader and its decoding threads.
class DecodePace {
public:
    // A frame of a 60 Hz screen.
    static constexpr double kFrameMs = 1000.0 / 60.0;

    // A thumbnail decode of a file of `bytes` took `ms`.
    void note(std::int64_t bytes, double ms);
    // How long a decode of a file of `bytes` is expected to take; nothing before any decode.
    std::optional<double> expectedMs(std::int64_t bytes) const;
    // Whether a decode of a file of `bytes` that starts now lands within a frame: then a picture to
    // show meanwhile (a camera's stand-in) would be painted only to be replaced at once.
    bool withinAFrame(std::int64_t bytes) const;

private:
    mutable std::mutex mutex_;
    std::optional<double> msPerByte_;
};

} // namespace pelamira
