#include "bursts/difference_hash.h"

#include <algorithm>
#include <array>
#include <bit>

namespace pelamira {

namespace {

constexpr int kColumns = 9;
constexpr int kRows = 8;

struct Span {
    int first, end;
};

// The pixels cell i of n covers: the cells share the picture's pixels among them; a picture
// narrower than the cells gives each cell the one pixel under its middle.
Span span(int i, int n, int size)
{
    if (size >= n)
        return { static_cast<int>(std::int64_t(i) * size / n),
            static_cast<int>(std::int64_t(i + 1) * size / n) };
    const int middle = static_cast<int>((std::int64_t(2 * i + 1) * size) / (2 * n));
    return { middle, middle + 1 };
}

template <typename Grey> std::uint64_t hashOf(int width, int height, Grey grey)
{
    if (width <= 0 || height <= 0)
        return 0;
    std::array<Span, kColumns> columns {};
    for (int i = 0; i < kColumns; ++i)
        columns[static_cast<std::size_t>(i)] = span(i, kColumns, width);
    std::array<double, kColumns * kRows> mean {};
    for (int j = 0; j < kRows; ++j) {
        const Span rows = span(j, kRows, height);
        std::array<std::uint64_t, kColumns> sums {};
        for (int y = rows.first; y < rows.end; ++y)
            for (int i = 0; i < kColumns; ++i) {
                const Span c = columns[static_cast<std::size_t>(i)];
                // A row's part of a cell fits 32 bits (no picture is 2^24 pixels wide, each pixel
                // at most 255): summed so, the loop takes several pixels at a time.
                std::uint32_t sum = 0;
                for (int x = c.first; x < c.end; ++x)
                    sum += grey(x, y);
                sums[static_cast<std::size_t>(i)] += sum;
            }
        for (int i = 0; i < kColumns; ++i) {
            const Span c = columns[static_cast<std::size_t>(i)];
            const double count = double(c.end - c.first) * double(rows.end - rows.first);
            mean[static_cast<std::size_t>(j * kColumns + i)]
                = double(sums[static_cast<std::size_t>(i)]) / count;
        }
    }
    std::uint64_t hash = 0;
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i + 1 < kColumns; ++i) {
            hash <<= 1;
            const auto at = static_cast<std::size_t>(j * kColumns + i);
            if (mean[at] > mean[at + 1])
                hash |= 1;
        }
    return hash;
}

} // namespace

std::uint64_t differenceHash(const std::uint8_t* grey, int width, int height, std::ptrdiff_t strideBytes)
{
    return hashOf(width, height, [&](int x, int y) { return unsigned(grey[y * strideBytes + x]); });
}

std::uint64_t differenceHashRgb32(
    const std::uint32_t* pixels, int width, int height, std::ptrdiff_t strideBytes)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(pixels);
    return hashOf(width, height, [&](int x, int y) {
        const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(bytes + y * strideBytes)[x];
        // Rec. 601 weights in 1/256.
        return ((p >> 16 & 0xFF) * 77 + (p >> 8 & 0xFF) * 150 + (p & 0xFF) * 29) >> 8;
    });
}

int hashDistance(std::uint64_t a, std::uint64_t b)
{
    return std::popcount(a ^ b);
}

} // namespace pelamira
