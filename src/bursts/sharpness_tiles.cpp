#include "bursts/sharpness_tiles.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace pelamira {

namespace {

// Frequency bands by u + v of a coefficient (u, v: 0 to 7 across and down). A Gaussian blur of
// sigma 1 pixel keeps 93 % and 74 % of the amplitude at u + v = 1 and 2, but 50 % at 3 and less
// than a third from 4 on: the middle band is what such a blur takes away. Higher frequencies hold
// little of a photographed scene after the optics and the quantisation, and add only noise.
enum Band : unsigned char { kNone, kLow, kMid };
constexpr int kMidCount = 4 + 5 + 6 + 7 + 8; // u + v = 3 to 7

constexpr std::array<Band, 64> makeBands()
{
    std::array<Band, 64> bands {};
    for (int k = 1; k < 64; ++k) {
        const int r = k % 8 + k / 8;
        bands[static_cast<std::size_t>(k)] = r <= 2 ? kLow : r <= 7 ? kMid : kNone;
    }
    return bands;
}
constexpr std::array<Band, 64> kBands = makeBands();

constexpr std::array<float, 64> weightsOf(Band band)
{
    std::array<float, 64> weights {};
    for (std::size_t k = 0; k < 64; ++k)
        weights[k] = kBands[k] == band ? 1.0f : 0.0f;
    return weights;
}
constexpr std::array<float, 64> kMidWeight = weightsOf(kMid);

// The noise floor of the middle band is this quantile of the tiles' energies there: the quieter
// tiles of a frame hold noise only, as quantisation left it (and a sensor's noise is much the
// same across the frame). Taken from the same band, it needs no model of the quantisation.
constexpr double kNoiseQuantile = 0.25;
// The score is this quantile of the tiles' details.
constexpr double kScoreQuantile = 0.99;

double quantile(std::vector<double>& values, double q)
{
    if (values.empty())
        return 0;
    const auto at = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

} // namespace

void SharpnessTiles::start(int widthInBlocks, int heightInBlocks, const std::uint16_t* quant)
{
    columns_ = std::max(1, (widthInBlocks + kTileBlocks - 1) / kTileBlocks);
    rows_ = std::max(1, (heightInBlocks + kTileBlocks - 1) / kTileBlocks);
    tiles_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), Tile {});
    // A coefficient's energy is (coefficient x quant)^2: the square of the quant is taken here once,
    // and only where the middle band lies.
    for (int k = 0; k < 64; ++k)
        weight_[k] = static_cast<float>(quant[k]) * static_cast<float>(quant[k]) * kMidWeight[static_cast<std::size_t>(k)];
}

void SharpnessTiles::add(const std::int16_t* coefficients, int blockRow, int blockColumn)
{
    // Summed column by column of the block (each column a sum of its own), which the compiler
    // can do eight at a time; every thumbnail of a burst's frame passes through here. The middle
    // band (u + v from 3 to 7) lies in the first four rows and the left half of the last four.
    float midLanes[8] = {};
    for (int v = 0; v < 4; ++v)
        for (int u = 0; u < 8; ++u) {
            const float c = static_cast<float>(coefficients[v * 8 + u]);
            midLanes[u] += c * c * weight_[v * 8 + u];
        }
    for (int v = 4; v < 8; ++v)
        for (int u = 0; u < 4; ++u) {
            const float c = static_cast<float>(coefficients[v * 8 + u]);
            midLanes[u] += c * c * weight_[v * 8 + u];
        }
    float mid = 0;
    for (int u = 0; u < 8; ++u)
        mid += midLanes[u];
    const int column = std::clamp(blockColumn / kTileBlocks, 0, columns_ - 1);
    const int row = std::clamp(blockRow / kTileBlocks, 0, rows_ - 1);
    Tile& tile = tiles_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_)
        + static_cast<std::size_t>(column)];
    tile.mid += mid;
    ++tile.blocks;
}

double SharpnessTiles::score()
{
    values_.clear();
    for (const Tile& t : tiles_)
        if (t.blocks > 0)
            values_.push_back(t.mid / (kMidCount * t.blocks));
    const double midNoise = quantile(values_, kNoiseQuantile);
    // Detail above the noise floor, not against the tile's own contrast: a blur takes away from the
    // low band too, and noise common to the frames would then count for more in the more blurred
    // of them. The frames compared are of one moment, alike in contrast and exposure.
    values_.clear();
    for (const Tile& t : tiles_)
        if (t.blocks > 0)
            values_.push_back(std::max(0.0, t.mid / (kMidCount * t.blocks) - midNoise));
    return quantile(values_, kScoreQuantile);
}

void SharpnessTiles::clear()
{
    tiles_.clear();
    tiles_.shrink_to_fit();
    values_.clear();
    columns_ = rows_ = 0;
}

} // namespace pelamira
