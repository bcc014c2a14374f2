#pragma once

#include "formats/jpeg_source.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pelamira {

// How sharp a photo is, from the full-resolution detail of its luma as the JPEG file stores it:
// the DCT coefficients are entropy-decoded and never transformed back, and scored by
// SharpnessTiles (a thumbnail's decode can give the same score on its way: JpegDecodeSettings).
// Scores are meant to be compared between frames of one burst: a frame blurred by a Gaussian of
// a pixel scores clearly lower than the frame unblurred, noise common to the frames (or a frame
// noisier than the others) makes no frame win, and a frame moved by a few pixels scores as before.
// A 24 MP photo takes about as long as djpeg's quarter-scale decode of it.
//
// Each file gets libjpeg state of its own, and the bounds of the thumbnail decoder, weighed on
// the header before anything is allocated: the file's coefficients (all of them are decoded, and
// a file of several scans keeps them all until its last scan) at most kMaxCoefficientBytes, and
// the file read through a window of at most kMaxReadWindowBytes. A baseline photo needs no
// coefficient buffer. One meter serves one thread; measure() may run on any one of them.
class SharpnessMeter {
public:
    static constexpr long long kMaxCoefficientBytes = JpegSource::kMaxCoefficientBytes;
    static constexpr std::size_t kMaxReadWindowBytes = JpegSource::kMaxReadWindowBytes;

    SharpnessMeter();
    ~SharpnessMeter();
    SharpnessMeter(const SharpnessMeter&) = delete;
    SharpnessMeter& operator=(const SharpnessMeter&) = delete;

    // The photo's score (0 or more; 0 for a frame without any detail); nullopt when `cancelled`
    // is seen set: before the file is opened, between pieces of the file, for every row of blocks
    // libjpeg takes in and between rows of the scoring. Throws AppError with "File "%s" does not
    // exist", "Unable to open file "%s"", "Wrong image format" (first two bytes not FF D8) or
    // "JPEG error" (a fatal decoder error, or coefficients beyond the bound). Warnings are
    // ignored: a file cut short is scored on what it holds.
    std::optional<double> measure(const std::string& path, const std::atomic<bool>* cancelled = nullptr);

    // Called each time the meter looks at its cancel flag, just before it looks: a test sets the
    // flag from here to cancel at a chosen point.
    void setCancelCheckHook(std::function<void()> hook);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace pelamira
