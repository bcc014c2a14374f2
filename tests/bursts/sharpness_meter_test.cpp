/*
 * Checks that the sharpness score puts an unblurred frame above blurred ones of the same scene,
 * and that measuring copes with broken files, huge claimed sizes and cancellation. Test pictures
 * are computed in floating point by scene and render, then optionally blurred and given noise, and
 * rounded to 8 bits when encoded as a JPEG. The fixture writes that file and has its meter measure
 * it, so decoding is part of what is tested. A measurement ends in a score, in an AppError, or in
 * no value when it was cancelled.
 */
#include "bursts/sharpness_meter.h"

#include "platform/app_error.h"
#include "support/jpeg_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace pelamira {
namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 320;

// A grey picture in floating point, row by row.
struct Picture {
    // The pixel buffer is sized from the constants and not from these two fields, so a picture of
    // another size would need its own buffer as well. The accessors check no bounds; blurred
    // clamps its coordinates before calling them.
    int width = kWidth, height = kHeight;
    std::vector<double> grey = std::vector<double>(static_cast<std::size_t>(kWidth * kHeight));
    double& at(int x, int y) { return grey[static_cast<std::size_t>(y * width + x)]; }
    double at(int x, int y) const { return grey[static_cast<std::size_t>(y * width + x)]; }
};

// One scene as a camera might see it, drawn at any offset so that a moved frame is exact: a soft
// gradient, shapes with hard edges, a fine grating and a patch of fine random texture. With
// `subjectOnly` everything but a subject in one part of the frame (a sixth of it) stays smooth;
// with `edgeOnly` the one hard edge is the disc's outline.
double scene(double x, double y, bool subjectOnly, bool edgeOnly = false)
{
    // Both waves are longer than the frame is wide or high, about 571 pixels across and 370 down,
    // so they add brightness changes without fine detail.
    const double background = 110 + 40 * std::sin(x * 0.011) + 25 * std::cos(y * 0.017);
    // This returns first, so `edgeOnly` wins when both flags are set.
    if (edgeOnly)
        return background + (std::hypot(x - 120, y - 100) < 55 ? 70 : 0);
    const bool inSubject = x > 300 && x < 440 && y > 170 && y < 300;
    if (subjectOnly && !inSubject)
        return background;
    double v = background;
    if (std::hypot(x - 120, y - 100) < 55)
        v += 70;
    if (x > 250 && x < 330 && y > 40 && y < 140)
        v -= 60;
    // Slanted stripes, 20 pixels on and 20 off along a row, which spread hard edges over the whole
    // frame.
    if (std::fmod(x + 2 * y, 40.0) < 20)
        v += 15;
    if (x > 60 && x < 200 && y > 190 && y < 290)
        v += 30 * std::sin(x * 0.9) * std::sin(y * 0.7);
    if (inSubject) {
        // Fine random texture: a hash of the whole pixel the point falls in.
        const auto ix = static_cast<std::uint32_t>(std::floor(x)),
                   iy = static_cast<std::uint32_t>(std::floor(y));
        // Unsigned arithmetic wraps by definition, so the texture is the same on any platform. It
        // depends on the scene's coordinates, not the frame's, so it moves along with the subject.
        // The remainder of 61 gives 0 to 60, hence -30 to 30 grey levels.
        std::uint32_t h = ix * 73856093u ^ iy * 19349663u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        v += static_cast<double>(h % 61) - 30;
    }
    return v;
}

// Pixel (x, y) shows the scene's point (x + dx, y + dy), so with dx = 3 the disc centred on 120
// appears at column 117. Nothing is interpolated, which would soften a moved frame and spoil the
// comparison.
Picture render(int dx, int dy, bool subjectOnly = false, bool edgeOnly = false)
{
    Picture p;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.at(x, y) = scene(x + dx, y + dy, subjectOnly, edgeOnly);
    return p;
}

// A separable Gaussian blur; the edges repeat their outermost pixels.
Picture blurred(const Picture& in, double sigma)
{
    // Three deviations hold nearly all of the bell curve's weight: sigma 1.5 gives a radius of 5
    // and 11 weights. Sigma must be above 0, as it is divided by below; the ranking test skips the
    // call for an unblurred frame.
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> kernel;
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        kernel.push_back(std::exp(-i * i / (2 * sigma * sigma)));
        sum += kernel.back();
    }
    // Weights that add up to 1 keep the overall brightness, so a blurred frame differs from the
    // sharp one in detail and not in level.
    for (double& k : kernel)
        k /= sum;
    // Rows go into `across` first, and the columns are then taken from there. Writing either pass
    // back into its own source would mix blurred pixels into the sums of their neighbours.
    Picture across = in, out = in;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            double v = 0;
            for (int i = -radius; i <= radius; ++i)
                v += kernel[static_cast<std::size_t>(i + radius)]
                    * in.at(std::clamp(x + i, 0, in.width - 1), y);
            across.at(x, y) = v;
        }
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            double v = 0;
            for (int i = -radius; i <= radius; ++i)
                v += kernel[static_cast<std::size_t>(i + radius)]
                    * across.at(x, std::clamp(y + i, 0, in.height - 1));
            out.at(x, y) = v;
        }
    return out;
}

// Gaussian noise of the given deviation, the same for every frame made with the same seed.
Picture withNoise(Picture p, double deviation, unsigned seed = 7)
{
    // Starting a new generator on each call is what makes the noise repeat: pixel n gets the same
    // deviation in every frame of a series, so the noise cannot favour one frame by chance.
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, deviation);
    for (double& v : p.grey)
        v += noise(random);
    return p;
}

std::string encoded(const Picture& p, test::JpegKind kind = test::JpegKind::Baseline, int quality = 90)
{
    return test::encodeJpeg(
        p.width, p.height, kind,
        [&p](int x, int y) {
            // Noise can push a value out of range; without the clamp, -3 would wrap to 253 and put
            // a bright speck in a dark place. The bounds are long because lround returns long and
            // std::clamp wants one type.
            const auto g = static_cast<std::uint8_t>(std::clamp(std::lround(p.at(x, y)), 0L, 255L));
            return test::Rgb { g, g, g };
        },
        quality);
}

class SharpnessMeterTest : public ::testing::Test {
protected:
    double scoreOf(const Picture& p, test::JpegKind kind = test::JpegKind::Baseline)
    {
        const std::string path = dir.file("frame.jpg");
        test::writeBytes(path, encoded(p, kind));
        // No cancel flag is passed, so a score is expected. The -1 merely lets the test go on
        // after the failure is recorded.
        const auto score = meter.measure(path);
        EXPECT_TRUE(score.has_value());
        return score.value_or(-1);
    }

    // GoogleTest makes a new fixture for each test, so the folder and the meter are shared by the
    // measurements within a test but not between tests.
    test::TempDir dir;
    SharpnessMeter meter;
};

TEST_F(SharpnessMeterTest, RanksTheUnblurredFrameFirstInEverySeries)
{
    struct Frame {
        double sigma; // 0: unblurred
        int dx, dy;
    };
    struct Series {
        const char* what;
        std::vector<Frame> frames;
        double noise = 0; // the same noise added to every frame
        // The harder way round: noise adds fine variation to the blurred frames, which a plain
        // measure of contrast could take for sharpness.
        bool blurredNoisy = false; // the noise on the blurred frames alone
        bool subjectOnly = false;
        test::JpegKind kind = test::JpegKind::Baseline;
        bool edgeOnly = false;
    };
    // The unblurred frame has to come first in these lists, since the check below compares the
    // others with entry 0.
    const std::vector<Frame> aligned = { { 0, 0, 0 }, { 1, 0, 0 }, { 1.5, 0, 0 }, { 2, 0, 0 }, { 3, 0, 0 } };
    const std::vector<Frame> moved = { { 0, 3, 2 }, { 1, 0, 0 }, { 1.5, -2, 1 }, { 2, 5, -3 }, { 3, 1, 4 } };
    const Series series[] = {
        { "aligned", aligned },
        { "moved by a few pixels", moved },
        { "noise of 4 grey levels on all", aligned, 4 },
        { "noise of 8 grey levels on all, moved", moved, 8 },
        { "a sharp subject in a sixth of the frame", aligned, 0, true },
        { "subject, noise of 6 on all, moved", moved, 6, true },
        { "progressive", moved, 4, false, false, test::JpegKind::Progressive },
        { "noise of 6 on the blurred frames alone", moved, 6, false, true },
        { "subject, noise of 6 on the blurred frames alone", aligned, 6, true, true },
        // Blur softens the low band as well: the noise must not pass for detail against it.
        { "a soft scene whose one hard edge is a disc's, noise of 10 on all", aligned, 10, false, false,
            test::JpegKind::Baseline, true },
        { "the same, moved", moved, 10, false, false, test::JpegKind::Baseline, true },
    };
    for (const Series& s : series) {
        std::vector<double> scores;
        for (const Frame& f : s.frames) {
            Picture p = render(f.dx, f.dy, s.subjectOnly, s.edgeOnly);
            // Noise goes on after the blur, as a sensor adds it to an already blurred image; the
            // other way round the blur would smooth the noise away.
            if (f.sigma > 0)
                p = blurred(p, f.sigma);
            // With `blurredNoisy` the frame of sigma 0 stays without noise; otherwise all frames
            // of the series get it.
            if (s.noise > 0 && (f.sigma > 0 || !s.blurredNoisy))
                p = withNoise(std::move(p), s.noise);
            scores.push_back(scoreOf(p, s.kind));
        }
        ::testing::Message m;
        for (std::size_t i = 0; i < scores.size(); ++i)
            m << " sigma " << s.frames[i].sigma << ": " << scores[i];
        SCOPED_TRACE(::testing::Message() << s.what << m);
        // The order among the blurred frames is left open; what counts is that the unblurred one
        // scores strictly higher than any of them.
        for (std::size_t i = 1; i < scores.size(); ++i)
            EXPECT_GT(scores[0], scores[i]);
    }
}

// Patches the frame header's size, as a damaged or crafted file might claim any.
std::string claimingSize(std::string jpeg, int width, int height)
{
    // The search starts behind the start-of-image marker, and its bound keeps the last byte
    // written, i + 8, inside the string.
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
        const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
        // C0 starts a baseline frame header and C2 a progressive one. After the marker come two
        // bytes of length and one of precision, then the height and the width, high byte first:
        // 12000 is written 2E E0.
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            jpeg[i + 5] = static_cast<char>(height >> 8);
            jpeg[i + 6] = static_cast<char>(height & 0xFF);
            jpeg[i + 7] = static_cast<char>(width >> 8);
            jpeg[i + 8] = static_cast<char>(width & 0xFF);
            break;
        }
    }
    return jpeg;
}

std::string errorText(SharpnessMeter& meter, const std::string& path)
{
    try {
        // The score is dropped, as the callers want the message. Exceptions other than AppError
        // pass through and fail the test.
        meter.measure(path);
    } catch (const AppError& e) {
        return e.what();
    }
    return "no error";
}

TEST_F(SharpnessMeterTest, AFrameWithoutDetailScoresNothingAndGreyOrColourMakesNoDifference)
{
    test::writeBytes(dir.file("flat.jpg"), test::encodeSolidJpeg(200, 120, { 90, 140, 200 }));
    EXPECT_EQ(meter.measure(dir.file("flat.jpg")), 0.0);

    // Both files are made from the same grey picture and differ in their JPEG kind alone, so the
    // scores should agree to within 5 percent of the grey one.
    const Picture p = render(0, 0);
    const double colour = scoreOf(p, test::JpegKind::Baseline);
    const double grey = scoreOf(p, test::JpegKind::Grey);
    EXPECT_NEAR(colour, grey, 0.05 * grey);
}

TEST_F(SharpnessMeterTest, RefusesWhatIsNoPhotoAndScoresWhatACutFileHolds)
{
    EXPECT_EQ(
        errorText(meter, dir.file("missing.jpg")), "File \"" + dir.file("missing.jpg") + "\" does not exist");
    test::writeBytes(dir.file("text.jpg"), "not a photo at all");
    EXPECT_EQ(errorText(meter, dir.file("text.jpg")), "Wrong image format");
    test::makeDir(dir.file("folder.jpg"));
    EXPECT_EQ(
        errorText(meter, dir.file("folder.jpg")), "Unable to open file \"" + dir.file("folder.jpg") + "\"");
    // The bytes begin like a JPEG but stop halfway through the first segment's length, so the file
    // passes as the right format and then fails in decoding, with another message than the text
    // file. The count of 5 is needed to keep the final NUL.
    test::writeBytes(dir.file("header.jpg"), std::string("\xFF\xD8\xFF\xDB\x00", 5));
    EXPECT_EQ(errorText(meter, dir.file("header.jpg")), "JPEG error");

    // Cut in the middle of its data: the lower half is missing, the upper half still counts.
    const std::string whole = encoded(render(0, 0));
    test::writeBytes(dir.file("cut.jpg"), whole.substr(0, whole.size() / 2));
    const auto cut = meter.measure(dir.file("cut.jpg"));
    ASSERT_TRUE(cut.has_value());
    EXPECT_GT(*cut, 0.0);
}

TEST_F(SharpnessMeterTest, RefusesAGiantHeaderBeforeTakingAnythingIn)
{
    // Every coefficient is decoded, so the bound applies to baseline files too: 4:2:0 up to
    // about 130 megapixels.
    struct Case {
        test::JpegKind kind;
        int width, height;
        bool refused;
    };
    // 12000 x 12000 is 144 megapixels, just past the bound, while 6000 x 4000 is 24. The accepted
    // file holds the data of a 16 x 16 picture, far less than its header claims, and must still
    // get a score.
    const Case cases[] = {
        { test::JpegKind::Baseline, 65500, 65500, true },
        { test::JpegKind::Progressive, 65500, 65500, true },
        { test::JpegKind::Baseline, 12000, 12000, true },
        { test::JpegKind::Progressive, 6000, 4000, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        const std::string path = dir.file("giant.jpg");
        test::writeBytes(
            path, claimingSize(test::encodeSolidJpeg(16, 16, { 10, 20, 30 }, c.kind), c.width, c.height));
        int looks = 0;
        // The hook runs at each look at the cancel flag, even though no flag is passed here, so
        // the count tells how far a measurement got.
        meter.setCancelCheckHook([&looks] { ++looks; });
        if (c.refused) {
            EXPECT_EQ(errorText(meter, path), "JPEG error");
            EXPECT_EQ(looks, 1); // only the look before the file was opened
        } else {
            EXPECT_TRUE(meter.measure(path).has_value());
        }
        // The hook refers to `looks`, which ends with this round of the loop, so it has to be
        // removed before then.
        meter.setCancelCheckHook({});
    }
}

TEST_F(SharpnessMeterTest, StopsAtEveryPointItLooksAtTheFlagAndThenMeasuresAsBefore)
{
    const std::string path = dir.file("photo.jpg");
    test::writeBytes(path, encoded(render(0, 0), test::JpegKind::Progressive));
    const auto expected = meter.measure(path);
    ASSERT_TRUE(expected.has_value());

    std::atomic<bool> cancelled { false };
    int total = 0;
    // A complete run counts the looks; the loop then repeats the measurement once for each of them
    // and cancels at that one.
    meter.setCancelCheckHook([&total] { ++total; });
    ASSERT_EQ(meter.measure(path, &cancelled), expected);
    for (int at = 1; at <= total; ++at) {
        SCOPED_TRACE(::testing::Message() << "cancelled at look " << at << " of " << total);
        int looks = 0;
        cancelled = false;
        // The flag is raised from within the look itself, so the meter has to read it after
        // calling the hook for that same look to stop the work.
        meter.setCancelCheckHook([&] {
            if (++looks == at)
                cancelled = true;
        });
        EXPECT_EQ(meter.measure(path, &cancelled), std::nullopt);
    }
    meter.setCancelCheckHook({});
    // The flag was left raised by the last round but is not passed here. An equal score shows that
    // the stopped runs left nothing behind in the meter.
    EXPECT_EQ(meter.measure(path), expected);
}

} // namespace
} // namespace pelamira
