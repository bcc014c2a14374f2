#pragma once

#include <QImage>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace pelamira {

// What can be measured of a picture, for the overlays of the large view and the compare view.
namespace inspect {
constexpr unsigned kHistogram = 1u << 0;
constexpr unsigned kClipping = 1u << 1;
constexpr unsigned kPeaking = 1u << 2;
constexpr unsigned kAll = kHistogram | kClipping | kPeaking;
} // namespace inspect
using InspectParts = unsigned;

// A picture's counts of each level 0 to 255 of red, green, blue and luminance: of all its pixels
// up to kHistogramEveryRowPixels, of every other row (from the first) in a larger picture.
constexpr long long kHistogramEveryRowPixels = 2'000'000;
struct Histogram {
    enum Channel { Red, Green, Blue, Luminance };
    std::array<std::array<std::uint32_t, 256>, 4> counts {};
    std::uint64_t pixels = 0; // counted
};

// The luminance a pixel is counted and measured by (the weights of sRGB's primaries).
inline int luminance(int red, int green, int blue)
{
    return (54 * red + 183 * green + 19 * blue + 128) >> 8;
}

// The marks of a picture: one byte a pixel, made of these bits.
namespace marks {
constexpr std::uint8_t kHighlight = 1u << 0; // a channel at 255
constexpr std::uint8_t kShadow = 1u << 1; // every channel at 0
constexpr std::uint8_t kPeak = 1u << 2; // an edge in focus
} // namespace marks

// What was measured of one picture: the parts asked for and nothing else.
struct Inspection {
    InspectParts parts = 0;
    Histogram histogram;
    // Clipping: the shares (0 to 1) of the pixels with a channel at 255 and of those black.
    double highlightShare = 0;
    double shadowShare = 0;
    // Clipping and peaking: an Indexed8 picture of the measured picture's size whose pixels hold the
    // marks' bits; its colour table is the painter's to set.
    QImage marks;
    // Peaking: the local contrast an edge must reach in this picture (levels of luminance), and the
    // share of the pixels lit.
    double peakThreshold = 0;
    double litShare = 0;
};

// Focus peaking lights a pixel where the luminance steps steeply across it: its central difference
// (along the axis where it is larger) reaches the picture's mean difference plus kPeakSigmas
// standard deviations, and at least kPeakFloor, so that a soft picture with little contrast lights
// nothing; and the step is sharp, not the middle of a wide ramp: the difference over one pixel on
// each side is at least kPeakSteepness of the range of luminance three pixels on each side along
// that axis. A blurred edge (or a blurred thin line) spreads its step over many pixels and fails
// there, however strong it is.
constexpr double kPeakSigmas = 2.0;
constexpr int kPeakFloor = 12;
constexpr double kPeakSteepness = 0.7;

// Measures the parts of the picture (RGB32 or ARGB32; other formats are converted first). nullopt
// when `cancelled` is seen set (it is looked at between rows).
std::optional<Inspection> inspectPicture(
    const QImage& picture, InspectParts parts, const std::atomic<bool>* cancelled = nullptr);

} // namespace pelamira
