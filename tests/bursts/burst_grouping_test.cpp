#include "bursts/burst_grouping.h"
#include "bursts/burst_preferences.h"
#include "bursts/difference_hash.h"
#include "platform/preferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace pelamira {
namespace {

// A thumbnail-sized grey picture.
struct Grey {
    int width, height;
    std::vector<std::uint8_t> pixels;
    std::uint64_t hash() const { return differenceHash(pixels.data(), width, height, width); }
};

// One of several scenes: a gradient and a few shapes of its own, drawn moved by (dx, dy) pixels,
// zoomed, brightened, blurred by a box of the given radius and with noise of the given deviation.
struct Look {
    double dx = 0, dy = 0, zoom = 1, brighter = 0, noise = 0;
    int blur = 0;
};

Grey sceneOf(unsigned scene, const Look& look, int width = 240, int height = 160)
{
    // Sizes and places are in parts of the frame, so that a scene drawn larger is the same scene.
    std::mt19937 shapes(scene);
    std::uniform_real_distribution<double> unit(0, 1);
    struct Disc {
        double x, y, r, v;
    };
    std::vector<Disc> discs;
    for (int i = 0; i < 7; ++i)
        discs.push_back({ unit(shapes), unit(shapes), 0.06 + unit(shapes) * 0.2, unit(shapes) * 160 - 80 });
    const double angle = unit(shapes) * 6.283;
    std::vector<double> v(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The point of the scene, in widths of the frame, that this pixel shows.
            const double sx = ((x - width / 2.0) / look.zoom + width / 2.0 + look.dx * width / 240.0) / width;
            const double sy
                = ((y - height / 2.0) / look.zoom + height / 2.0 + look.dy * width / 240.0) / width;
            double g = 128 + 60 * (std::cos(angle) * (sx - 0.5) + std::sin(angle) * (sy - 0.33));
            for (const Disc& d : discs)
                if (std::hypot(sx - d.x, sy - d.y * 0.67) < d.r)
                    g += d.v;
            v[static_cast<std::size_t>(y * width + x)] = g + look.brighter;
        }
    if (look.blur > 0) {
        std::vector<double> out(v.size());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                double sum = 0;
                int n = 0;
                for (int j = -look.blur; j <= look.blur; ++j)
                    for (int i = -look.blur; i <= look.blur; ++i) {
                        const int xx = std::clamp(x + i, 0, width - 1), yy = std::clamp(y + j, 0, height - 1);
                        sum += v[static_cast<std::size_t>(yy * width + xx)];
                        ++n;
                    }
                out[static_cast<std::size_t>(y * width + x)] = sum / n;
            }
        v = out;
    }
    std::mt19937 random(99);
    std::normal_distribution<double> noise(0, look.noise > 0 ? look.noise : 1);
    Grey grey { width, height, {} };
    for (const double g : v)
        grey.pixels.push_back(static_cast<std::uint8_t>(
            std::clamp(std::lround(g + (look.noise > 0 ? noise(random) : 0)), 0L, 255L)));
    return grey;
}

TEST(DifferenceHashTest, TheLimitKeepsFramesOfOneSceneTogetherAndTellsScenesApart)
{
    // What changes between neighbouring frames of a burst: the subject or the camera moves a
    // little (here up to 2.5 % of the frame), the frame is blurred, the exposure shifts, noise
    // differs. Measured when the limit was chosen: within a scene up to 11 bits (the 2.5 % move;
    // 13 for a move of 4 %), between these scenes 16 and more (most from 20 to 40).
    const std::vector<Look> frames = {
        {},
        { 4, 0 },
        { -6, 4 },
        { 0, 0, 1.04 },
        { 0, 0, 1, 25 },
        { 0, 0, 1, 0, 0, 3 },
        { 3, -3, 1, -15, 6, 1 },
        { 0, 0, 1, 0, 10 },
    };
    const BurstSettings settings;
    int widestWithin = 0;
    int closestBetween = 64;
    for (unsigned scene = 1; scene <= 8; ++scene) {
        const std::uint64_t first = sceneOf(scene, {}).hash();
        for (const Look& look : frames)
            widestWithin = std::max(widestWithin, hashDistance(first, sceneOf(scene, look).hash()));
        for (unsigned other = scene + 1; other <= 8; ++other)
            for (const Look& look : frames)
                closestBetween = std::min(closestBetween, hashDistance(first, sceneOf(other, look).hash()));
    }
    SCOPED_TRACE(::testing::Message()
        << "within a scene up to " << widestWithin << ", between scenes from " << closestBetween);
    EXPECT_LE(widestWithin, settings.maxHashDistance);
    EXPECT_GT(closestBetween, settings.maxHashDistance);
}

TEST(DifferenceHashTest, TakesAnySizeAndGivesTheSameHashForTheSamePicture)
{
    const Grey big = sceneOf(3, {}, 960, 640);
    const Grey small = sceneOf(3, {}, 240, 160);
    EXPECT_LE(hashDistance(big.hash(), small.hash()), 4);

    // A picture with padding at the end of each row, and the same as 32-bit pixels.
    const int stride = big.width + 13;
    std::vector<std::uint8_t> padded(static_cast<std::size_t>(stride * big.height), 255);
    std::vector<std::uint32_t> rgb(big.pixels.size());
    for (int y = 0; y < big.height; ++y)
        for (int x = 0; x < big.width; ++x) {
            const std::uint32_t g = big.pixels[static_cast<std::size_t>(y * big.width + x)];
            padded[static_cast<std::size_t>(y * stride + x)] = static_cast<std::uint8_t>(g);
            rgb[static_cast<std::size_t>(y * big.width + x)] = 0xFF000000u | g << 16 | g << 8 | g;
        }
    EXPECT_EQ(differenceHash(padded.data(), big.width, big.height, stride), big.hash());
    EXPECT_EQ(differenceHashRgb32(rgb.data(), big.width, big.height, big.width * 4), big.hash());

    // Pictures smaller than the 9 x 8 cells, and a left-to-right fall of brightness.
    std::vector<std::uint8_t> falling;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            falling.push_back(static_cast<std::uint8_t>(250 - 50 * x));
    const std::uint64_t fallingHash = differenceHash(falling.data(), 5, 3, 5);
    EXPECT_EQ(hashDistance(fallingHash, ~std::uint64_t(0)), 64 - std::popcount(fallingHash));
    EXPECT_GT(std::popcount(fallingHash), 0);
    const std::uint8_t one = 7;
    EXPECT_EQ(differenceHash(&one, 1, 1, 1), 0u);
    EXPECT_EQ(differenceHash(nullptr, 0, 0, 0), 0u);
}

struct Shot {
    std::optional<std::int64_t> time;
    std::optional<std::uint64_t> hash;
};

// "-" for a photo in no burst, else "<burst>:<k/n>", one per photo.
std::string placesOf(const std::vector<Shot>& shots, const BurstSettings& settings = {})
{
    std::vector<BurstPhoto> photos;
    for (const Shot& s : shots)
        photos.push_back({ s.time, s.hash });
    const BurstGrouping grouping(photos, settings);
    std::string out;
    for (int i = 0; i < grouping.photoCount(); ++i) {
        const auto place = grouping.placeOf(i);
        out += (out.empty() ? "" : " ") + (place ? std::to_string(place->burst) + ":" + place->text() : "-");
    }
    return out;
}

TEST(BurstGroupingTest, GroupsNeighboursByTimeAndSplitsThemByPicture)
{
    const std::uint64_t a = 0x0123456789ABCDEFull;
    const std::uint64_t nearA = a ^ 0xFF; // 8 bits apart
    const std::uint64_t farA = a ^ 0xFFFFFF000000ull; // 24 bits apart, 32 from nearA
    const std::nullopt_t none = std::nullopt;
    struct Case {
        const char* what;
        std::vector<Shot> shots;
        std::string places;
        BurstSettings settings = {};
    };
    const Case cases[] = {
        { "nothing", {}, "" },
        { "one photo", { { 0, a } }, "-" },
        { "three within the gap", { { 0, a }, { 400, nearA }, { 2400, a } }, "0:1/3 0:2/3 0:3/3" },
        { "exactly the gap, and one more", { { 0, {} }, { 2000, {} }, { 4001, {} } }, "0:1/2 0:2/2 -" },
        { "a run longer than the gap, by neighbours", { { 0, {} }, { 1500, {} }, { 3000, {} }, { 4500, {} } },
            "0:1/4 0:2/4 0:3/4 0:4/4" },
        { "the same second without sub-seconds", { { 5000, {} }, { 5000, {} } }, "0:1/2 0:2/2" },
        { "times going back, as a wrapped counter makes them", { { 9000, a }, { 8500, a } }, "0:1/2 0:2/2" },
        { "a photo without a time cuts the run", { { 0, a }, { none, a }, { 100, a }, { 200, a } },
            "- - 0:1/2 0:2/2" },
        { "another scene in the same second", { { 0, a }, { 300, nearA }, { 600, farA }, { 900, farA } },
            "0:1/2 0:2/2 1:1/2 1:2/2" },
        { "a missing hash splits nothing", { { 0, a }, { 300, none }, { 600, a } }, "0:1/3 0:2/3 0:3/3" },
        { "a scene change left alone on each side", { { 0, a }, { 300, farA } }, "- -" },
        { "a shorter gap from the preferences", { { 0, {} }, { 800, {} }, { 1700, {} } }, "0:1/2 0:2/2 -",
            BurstSettings { 800, 13 } },
        { "a wider hash limit", { { 0, a }, { 300, farA } }, "0:1/2 0:2/2", BurstSettings { 2000, 24 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(placesOf(c.shots, c.settings), c.places) << c.what;
}

TEST(BurstGroupingTest, TheSharpestIsTheBestScoredSoFar)
{
    const BurstGrouping grouping({ { 0, {} }, { 100, {} }, { 200, {} }, { 9000, {} }, { 9100, {} } });
    ASSERT_EQ(grouping.bursts().size(), 2u);
    EXPECT_EQ(grouping.burstOf(3), 1);
    EXPECT_EQ(grouping.burstOf(7), -1);
    std::vector<std::optional<double>> scores(5);
    EXPECT_EQ(grouping.sharpest(0, scores), std::nullopt);
    scores[1] = 0.2;
    EXPECT_EQ(grouping.sharpest(0, scores), 1);
    scores[2] = 0.5;
    scores[3] = 9.0; // another burst's
    EXPECT_EQ(grouping.sharpest(0, scores), 2);
    scores[0] = 0.5; // a tie: the first
    EXPECT_EQ(grouping.sharpest(0, scores), 0);
    EXPECT_EQ(grouping.sharpest(1, scores), 3);
    EXPECT_EQ(grouping.sharpest(2, scores), std::nullopt);
    EXPECT_EQ(grouping.sharpest(0, {}), std::nullopt);
}

TEST(BurstGroupingTest, TheGapComesFromThePreferencesOrIsTheDefault)
{
    struct Case {
        const char* line; // nullptr: no such line
        std::int64_t gapMs;
    };
    const Case cases[] = { { nullptr, 2000 }, { "4000", 4000 }, { "0", 0 }, { "3600000", 3600000 },
        { "3600001", 2000 }, { "-1", 2000 }, { "", 2000 }, { "1.5", 2000 }, { "4s", 2000 }, { " 4000", 2000 } };
    for (const Case& c : cases) {
        Preferences preferences("");
        if (c.line)
            preferences.set(kBurstGapKey, c.line);
        EXPECT_EQ(burstSettingsFrom(preferences).gapMs, c.gapMs) << (c.line ? c.line : "(none)");
        EXPECT_EQ(burstSettingsFrom(preferences).maxHashDistance, BurstSettings {}.maxHashDistance);
    }
}

} // namespace
} // namespace pelamira
