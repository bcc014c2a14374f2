#include "view/picture_inspection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace pelamira {

namespace {

// Rows between two looks at the cancel flag.
constexpr int kRowsPerLook = 64;

bool cancelledNow(const std::atomic<bool>* cancelled)
{
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

// A plane of one byte a pixel that each measuring thread keeps for the next picture of a view's
// size (fresh memory costs a page fault every 4 KiB, a good part of a measure); a larger one, of a
// whole photo at 100 %, is given back at once.
class Scratch {
public:
    static constexpr std::size_t kKeptBytes = std::size_t(16) << 20;

    std::uint8_t* take(std::size_t bytes)
    {
        if (bytes > kKeptBytes) {
            large_.reset(new std::uint8_t[bytes]);
            return large_.get();
        }
        if (bytes > kept_.size())
            kept_.resize(bytes);
        return kept_.data();
    }
    void giveBack() { large_.reset(); }

private:
    std::vector<std::uint8_t> kept_;
    std::unique_ptr<std::uint8_t[]> large_;
};

// Memory for the marks of pictures of a view's size, taken back when their measure goes: fresh
// memory would cost a page fault every 4 KiB while the marks are written. Shared by the measuring
// threads; a measure may go on any thread. Never destroyed, so that marks still alive at the end
// of the program can give their memory back.
class MarkMemory {
public:
    static MarkMemory& shared()
    {
        static MarkMemory* memory = new MarkMemory;
        return *memory;
    }
    // An Indexed8 picture whose pixels live in a kept block when one fits.
    QImage picture(int width, int height)
    {
        const auto bytesPerLine = static_cast<qsizetype>((width + 3) & ~3);
        const auto bytes = static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(height);
        Block* block = nullptr;
        {
            std::lock_guard lock(mutex_);
            for (auto it = kept_.begin(); it != kept_.end(); ++it)
                if ((*it)->size >= bytes && (*it)->size <= bytes + bytes / 4) {
                    block = *it;
                    kept_.erase(it);
                    break;
                }
        }
        if (!block) {
            block = new (std::nothrow) Block { bytes, std::unique_ptr<uchar[]>(new (std::nothrow) uchar[bytes]) };
            if (!block || !block->data) {
                delete block;
                return {};
            }
        }
        return QImage(block->data.get(), width, height, bytesPerLine, QImage::Format_Indexed8, &MarkMemory::giveBack,
            block);
    }

private:
    struct Block {
        std::size_t size;
        std::unique_ptr<uchar[]> data;
    };
    static constexpr std::size_t kKeptBlocks = 8;
    static constexpr std::size_t kLargestKept = std::size_t(16) << 20;

    static void giveBack(void* info)
    {
        auto* block = static_cast<Block*>(info);
        MarkMemory& memory = shared();
        {
            std::lock_guard lock(memory.mutex_);
            if (block->size <= kLargestKept && memory.kept_.size() < kKeptBlocks) {
                memory.kept_.push_back(block);
                return;
            }
        }
        delete block;
    }

    std::mutex mutex_;
    std::vector<Block*> kept_;
};

// The scratch planes of a measure, given back whichever way it ends.
struct Planes {
    Planes(std::size_t bytes)
        : luminance(scratch(0).take(bytes))
        , steepness(scratch(1).take(bytes))
    {
    }
    ~Planes()
    {
        scratch(0).giveBack();
        scratch(1).giveBack();
    }
    static Scratch& scratch(int which)
    {
        thread_local Scratch planes[2];
        return planes[which];
    }
    std::uint8_t* luminance;
    std::uint8_t* steepness;
};

// Counted in two sets of tables, for even and odd pixels, so that a run of one colour does not
// wait on its own count.
using Counts = std::array<std::array<std::uint32_t, 256>, 8>;

// One row of the first pass: the histogram's counts, the clipping marks (and their numbers), the
// luminance plane; only what is asked for, each without a test per pixel.
template <bool Histogram, bool Clipping, bool Luminance>
void firstPassRow(const QRgb* in, int width, Counts& counts, std::uint8_t* mark, std::uint8_t* luma,
    std::uint64_t& highlights, std::uint64_t& shadows)
{
    std::uint32_t high = 0, low = 0;
    for (int x = 0; x < width; ++x) {
        const QRgb pixel = in[x];
        const unsigned r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        if constexpr (Histogram || Luminance) {
            const auto level = static_cast<unsigned>(
                luminance(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b)));
            if constexpr (Histogram) {
                auto* half = &counts[static_cast<std::size_t>((x & 1) * 4)];
                ++half[0][r];
                ++half[1][g];
                ++half[2][b];
                ++half[3][level];
            }
            if constexpr (Luminance)
                luma[x] = static_cast<std::uint8_t>(level);
        }
        if constexpr (Clipping) {
            const unsigned isHigh = (r == 255) | (g == 255) | (b == 255);
            const unsigned isLow = (pixel & 0xFFFFFF) == 0;
            mark[x] = static_cast<std::uint8_t>(isHigh * marks::kHighlight | isLow * marks::kShadow);
            high += isHigh;
            low += isLow;
        }
    }
    highlights += high;
    shadows += low;
}

using RowPass = void (*)(const QRgb*, int, Counts&, std::uint8_t*, std::uint8_t*, std::uint64_t&, std::uint64_t&);

RowPass rowPassFor(bool histogram, bool clipping, bool luminance)
{
    static constexpr RowPass kPasses[8] = {
        firstPassRow<false, false, false>,
        firstPassRow<false, false, true>,
        firstPassRow<false, true, false>,
        firstPassRow<false, true, true>,
        firstPassRow<true, false, false>,
        firstPassRow<true, false, true>,
        firstPassRow<true, true, false>,
        firstPassRow<true, true, true>,
    };
    return kPasses[(histogram ? 4 : 0) | (clipping ? 2 : 0) | (luminance ? 1 : 0)];
}

// Pixels a row's steepness is summarised by, for the peaks to pass over what lies below the
// threshold in one go.
constexpr int kChunk = 32;

// The steepness of each inner pixel of a row, max(|left - right|, |above - below|), into `out`,
// the largest of each chunk of kChunk pixels into `chunks`, with the row's sum and sum of squares;
// written for the compiler to do 16 or 32 pixels at a time.
void steepnessRow(const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* below, int width,
    std::uint8_t* out, std::uint8_t* chunks, std::uint64_t& sum, std::uint64_t& squares)
{
    out[0] = 0;
    out[width - 1] = 0;
    std::uint64_t rowSum = 0, rowSquares = 0;
    for (int start = 0; start < width; start += kChunk) {
        const int first = std::max(start, 1);
        const int end = std::min(width - 1, start + kChunk);
        std::uint32_t chunkSum = 0, chunkSquares = 0;
        std::uint8_t largest = 0;
        for (int x = first; x < end; ++x) {
            const std::uint8_t l = row[x - 1], r = row[x + 1], u = above[x], d = below[x];
            const std::uint8_t across = static_cast<std::uint8_t>(std::max(l, r) - std::min(l, r));
            const std::uint8_t down = static_cast<std::uint8_t>(std::max(u, d) - std::min(u, d));
            const std::uint8_t g = std::max(across, down);
            out[x] = g;
            largest = std::max(largest, g);
            chunkSum += g;
            chunkSquares += static_cast<std::uint32_t>(g) * g;
        }
        chunks[start / kChunk] = largest;
        rowSum += chunkSum;
        rowSquares += chunkSquares;
    }
    sum += rowSum;
    squares += rowSquares;
}

// Lights the pixels of sharp, strong edges (see kPeakSigmas and the others) in the marks.
bool markPeaks(const std::uint8_t* plane, std::uint8_t* steepness, int width, int height, Inspection& result,
    const std::atomic<bool>* cancelled)
{
    if (width < 7 || height < 7)
        return true;
    // Each inner pixel's steepness, and its mean and spread over the picture.
    const int chunksPerRow = (width + kChunk - 1) / kChunk;
    std::vector<std::uint8_t> chunks(static_cast<std::size_t>(chunksPerRow) * static_cast<std::size_t>(height), 0);
    std::uint64_t sum = 0, squares = 0;
    for (int y = 1; y < height - 1; ++y) {
        if (y % kRowsPerLook == 0 && cancelledNow(cancelled))
            return false;
        const std::uint8_t* row = plane + static_cast<std::size_t>(y) * width;
        steepnessRow(row - width, row, row + width, width, steepness + static_cast<std::size_t>(y) * width,
            chunks.data() + static_cast<std::size_t>(y) * chunksPerRow, sum, squares);
    }
    const double count = double(width - 2) * double(height - 2);
    const double mean = double(sum) / count;
    const double spread = std::sqrt(std::max(0.0, double(squares) / count - mean * mean));
    const int threshold
        = std::clamp(static_cast<int>(std::ceil(mean + kPeakSigmas * spread)), kPeakFloor, 255);
    result.peakThreshold = threshold;

    // Integer form of d1 >= kPeakSteepness * range.
    constexpr int kScale = 256;
    const int steep = static_cast<int>(std::lround(kPeakSteepness * kScale));
    std::uint64_t lit = 0;
    for (int y = 3; y < height - 3; ++y) {
        if (y % kRowsPerLook == 0 && cancelledNow(cancelled))
            return false;
        const std::uint8_t* row = plane + static_cast<std::size_t>(y) * width;
        const std::uint8_t* steeps = steepness + static_cast<std::size_t>(y) * width;
        const std::uint8_t* rowChunks = chunks.data() + static_cast<std::size_t>(y) * chunksPerRow;
        std::uint8_t* out = result.marks.scanLine(y);
        for (int chunk = 0; chunk < chunksPerRow; ++chunk) {
            // Most of a picture is below the threshold: a chunk of it is passed over in one go.
            if (rowChunks[chunk] < threshold)
                continue;
            const int end = std::min(width - 3, (chunk + 1) * kChunk);
            for (int x = std::max(3, chunk * kChunk); x < end; ++x) {
                const int d1 = steeps[x];
                if (d1 < threshold)
                    continue;
                const std::uint8_t* at = row + x;
                const int across = std::abs(int(at[1]) - int(at[-1]));
                // The range of the seven pixels along the steeper axis: a sharp step (or a thin
                // sharp line) makes its whole range within the two pixels around this one.
                const std::ptrdiff_t along = across == d1 ? 1 : width;
                int low = at[-3 * along], high = low;
                for (std::ptrdiff_t i = -2; i <= 3; ++i) {
                    low = std::min<int>(low, at[i * along]);
                    high = std::max<int>(high, at[i * along]);
                }
                if (d1 * kScale >= (high - low) * steep) {
                    out[x] |= marks::kPeak;
                    ++lit;
                }
            }
        }
    }
    result.litShare = double(lit) / (double(width) * double(height));
    return true;
}

// The bits of each tile of the marks.
void summariseTiles(Inspection& result)
{
    const QImage& marks = result.marks;
    const int width = marks.width(), height = marks.height();
    result.tilesPerRow = (width + Inspection::kTileWidth - 1) / Inspection::kTileWidth;
    const int tileRows = (height + Inspection::kTileHeight - 1) / Inspection::kTileHeight;
    result.tileBits.assign(static_cast<std::size_t>(result.tilesPerRow) * static_cast<std::size_t>(tileRows), 0);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = marks.constScanLine(y);
        std::uint8_t* tiles = result.tileBits.data()
            + static_cast<std::size_t>(y / Inspection::kTileHeight) * static_cast<std::size_t>(result.tilesPerRow);
        for (int column = 0; column < result.tilesPerRow; ++column) {
            const int end = std::min(width, (column + 1) * Inspection::kTileWidth);
            std::uint8_t bits = 0;
            for (int x = column * Inspection::kTileWidth; x < end; ++x)
                bits |= row[x];
            tiles[column] |= bits;
        }
    }
}

} // namespace

std::optional<Inspection> inspectPicture(const QImage& picture, InspectParts parts, const std::atomic<bool>* cancelled)
{
    Inspection result;
    result.parts = parts & inspect::kAll;
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return result;
    const bool direct = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
        || picture.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage source = direct ? picture : picture.convertToFormat(QImage::Format_RGB32);
    const int width = source.width();
    const int height = source.height();
    const bool histogram = (parts & inspect::kHistogram) != 0;
    const bool clipping = (parts & inspect::kClipping) != 0;
    const bool peaking = (parts & inspect::kPeaking) != 0;
    if (clipping || peaking) {
        result.marks = MarkMemory::shared().picture(width, height);
        if (result.marks.isNull())
            return result; // no memory for the marks: nothing to draw, nothing lost
        result.marks.setColorTable(QList<QRgb>(8, 0u));
        // The clipping marks are written over every pixel anyway.
        if (!clipping)
            result.marks.fill(0);
    }
    std::optional<Planes> planes;
    if (peaking)
        planes.emplace(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));

    Counts counts {};
    std::uint64_t highlights = 0, shadows = 0;
    const RowPass counted = rowPassFor(histogram, clipping, peaking);
    // A large picture's histogram counts every other row: the same curves at half the cost.
    const bool everyRow = static_cast<long long>(width) * height <= kHistogramEveryRowPixels;
    const RowPass passed = everyRow ? counted : rowPassFor(false, clipping, peaking);
    std::uint64_t rowsCounted = 0;
    for (int y = 0; y < height; ++y) {
        if (y % kRowsPerLook == 0 && cancelledNow(cancelled))
            return std::nullopt;
        const bool countedRow = y % 2 == 0 || everyRow;
        rowsCounted += countedRow;
        (countedRow ? counted : passed)(reinterpret_cast<const QRgb*>(source.constScanLine(y)), width, counts,
            clipping ? result.marks.scanLine(y) : nullptr,
            peaking ? planes->luminance + static_cast<std::size_t>(y) * width : nullptr, highlights, shadows);
    }
    const double pixels = double(width) * double(height);
    if (histogram) {
        for (std::size_t channel = 0; channel < 4; ++channel)
            for (std::size_t level = 0; level < 256; ++level)
                result.histogram.counts[channel][level] = counts[channel][level] + counts[channel + 4][level];
        result.histogram.pixels = rowsCounted * static_cast<std::uint64_t>(width);
    }
    if (clipping) {
        result.highlightShare = double(highlights) / pixels;
        result.shadowShare = double(shadows) / pixels;
    }
    if (peaking && !markPeaks(planes->luminance, planes->steepness, width, height, result, cancelled))
        return std::nullopt;
    if (!result.marks.isNull())
        summariseTiles(result);
    return result;
}

} // namespace pelamira
