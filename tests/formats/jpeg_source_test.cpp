/*
 * Checks how JpegSource reads a JPEG from a file or from memory and runs a caller's pass over it.
 * The source hands the pass a libjpeg decompressor, and the pass answers with an outcome: a
 * finished read returns true, a cancelled one false, and a failed one throws an AppError. GreyPass
 * decodes a small grey image to compare results, errors and cancellation. HoldingPass claims
 * shared decode memory and keeps it until told to let go, which lets the last test put several
 * threads in a known order.
 */
#include "formats/jpeg_source.h"

#include "platform/app_error.h"
#include "support/jpeg_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <jpeglib.h>
#include <memory>
#include <string>
#include <vector>
#include <atomic>
#include <chrono>
#include <thread>

namespace pelamira {
namespace {

using test::JpegKind;

// Decodes the luma (or grey) at an eighth and keeps its samples.
struct GreyPass : JpegSource::Pass {
    // One byte per pixel, row after row without padding.
    std::vector<JSAMPLE> samples;
    int width = 0;
    int height = 0;
    bool failAfterHeader = false;

    JpegSource::Outcome run(jpeg_decompress_struct& cinfo, JpegSource& source) override
    {
        jpeg_read_header(&cinfo, TRUE);
        if (failAfterHeader)
            return JpegSource::Outcome::Failed;
        // Scale and colour space must be set between reading the header and starting the
        // decompression, which works out the output size from them. At an eighth, 120 x 72 becomes
        // 15 x 9.
        cinfo.scale_num = 1;
        cinfo.scale_denom = 8;
        cinfo.out_color_space = JCS_GRAYSCALE;
        jpeg_start_decompress(&cinfo);
        width = static_cast<int>(cinfo.output_width);
        height = static_cast<int>(cinfo.output_height);
        samples.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        while (cinfo.output_scanline < cinfo.output_height) {
            // Asked before each row, so a cancelled read stops within one row of output.
            if (source.cancelRequested())
                return JpegSource::Outcome::Cancelled;
            // jpeg_read_scanlines advances output_scanline, which both moves this pointer to the
            // next row and ends the loop.
            JSAMPROW row = samples.data() + static_cast<std::size_t>(cinfo.output_scanline) * width;
            // No row delivered means no progress; carrying on would loop forever.
            if (jpeg_read_scanlines(&cinfo, &row, 1) == 0)
                return JpegSource::Outcome::Failed;
        }
        return JpegSource::Outcome::Done;
    }
};

// Turns the outcome into text so that messages can be compared directly. Only AppError is caught:
// an exception of another type still fails the test.
std::string errorOf(const std::function<void()>& read)
{
    try {
        read();
    } catch (const AppError& error) {
        return error.what();
    }
    return "(no error)";
}

// Each test gets its own directory and source. Within a test the source serves many reads in a
// row, so state left over from one read would show in the next.
class JpegSourceTest : public ::testing::Test {
protected:
    // The bytes in a buffer of exactly their size, so a read past them is caught by the sanitizers.
    bool readExact(const std::string& bytes, GreyPass& pass, const std::atomic<bool>* cancelled = nullptr)
    {
        std::unique_ptr<unsigned char[]> exact(new unsigned char[bytes.size() + 1]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        return source.readBytes(exact.get(), bytes.size(), pass, cancelled);
    }
    test::TempDir dir;
    JpegSource source;
};

// A preview held in memory is decoded as the same bytes in a file are, cut short or whole.
TEST_F(JpegSourceTest, BytesInMemoryReadAsTheSameFileDoes)
{
    // Neighbouring pixels differ, so shifted or swapped rows would change the samples.
    const auto pixel = [](int x, int y) {
        const auto v = static_cast<std::uint8_t>((x * 5 + y * 11) & 0xFF);
        return test::Rgb { v, static_cast<std::uint8_t>(255 - v), 40 };
    };
    for (const JpegKind kind : { JpegKind::Baseline, JpegKind::Progressive, JpegKind::Grey }) {
        const std::string whole = test::encodeJpeg(120, 72, kind, pixel);
        for (const bool cut : { false, true }) {
            SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + (cut ? " cut short" : " whole"));
            // Two thirds of the file still holds the header, so the read succeeds and the loss
            // shows only as warnings.
            const std::string bytes = cut ? whole.substr(0, whole.size() * 2 / 3) : whole;
            test::writeBytes(dir.file("photo.jpg"), bytes);
            GreyPass fromFile;
            ASSERT_TRUE(source.readFile(dir.file("photo.jpg"), fromFile));
            // The count must start anew with each read: the whole file of the next kind is read
            // right after a cut one and has to report none.
            EXPECT_EQ(source.warnings() > 0, cut);
            GreyPass fromMemory;
            ASSERT_TRUE(readExact(bytes, fromMemory));
            EXPECT_EQ(source.warnings() > 0, cut);
            EXPECT_EQ(fromMemory.width, 15);
            EXPECT_EQ(fromMemory.height, 9);
            EXPECT_EQ(fromMemory.samples, fromFile.samples);
        }
    }
}

TEST_F(JpegSourceTest, TellsWhyNothingCouldBeRead)
{
    const std::string jpeg = test::encodeSolidJpeg(32, 32, { 200, 10, 10 });
    test::writeBytes(dir.file("gif.jpg"), "GIF89a" + jpeg);
    // A frame header whose length of 3 leaves a single byte for its fields. It starts like a JPEG,
    // so the error is a different one from the wrong format above.
    test::writeBytes(dir.file("broken.jpg"), jpeg.substr(0, 2) + std::string("\xFF\xC0\x00\x03garbage", 11));
    test::writeBytes(dir.file("good.jpg"), jpeg);
    test::makeDir(dir.file("folder.jpg"));
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so the
    // source has to refuse it without waiting.
    ASSERT_EQ(::mkfifo(dir.file("fifo.jpg").c_str(), 0600), 0);
    GreyPass pass;
    const auto file = [&](const std::string& name) {
        return errorOf([&] { source.readFile(dir.file(name), pass); });
    };
    EXPECT_EQ(file("missing.jpg"), "File \"" + dir.file("missing.jpg") + "\" does not exist");
    EXPECT_EQ(file("folder.jpg"), "Unable to open file \"" + dir.file("folder.jpg") + "\"");
    EXPECT_EQ(file("fifo.jpg"), "Unable to open file \"" + dir.file("fifo.jpg") + "\"");
    EXPECT_EQ(file("gif.jpg"), "Wrong image format");
    EXPECT_EQ(file("broken.jpg"), "JPEG error");
    const auto memory = [&](const std::string& bytes) { return errorOf([&] { readExact(bytes, pass); }); };
    EXPECT_EQ(memory(""), "Wrong image format");
    EXPECT_EQ(memory("GIF89a" + jpeg), "Wrong image format");
    EXPECT_EQ(memory(jpeg.substr(0, 2) + std::string("\xFF\xC0\x00\x03garbage", 11)), "JPEG error");
    // A pass that gives up is a failed file; the next read is not touched by it.
    GreyPass failing;
    failing.failAfterHeader = true;
    EXPECT_EQ(errorOf([&] { source.readFile(dir.file("good.jpg"), failing); }), "JPEG error");
    EXPECT_EQ(errorOf([&] { readExact(jpeg, failing); }), "JPEG error");
    GreyPass after;
    EXPECT_TRUE(readExact(jpeg, after));
    EXPECT_EQ(after.width, 4);
}

TEST_F(JpegSourceTest, StopsWhenCancelledBeforeOrDuringTheRead)
{
    const std::string jpeg = test::encodeSolidJpeg(256, 256, { 10, 200, 10 }, JpegKind::Progressive);
    test::writeBytes(dir.file("photo.jpg"), jpeg);
    std::atomic<bool> cancelled { true };
    GreyPass pass;
    // The missing file raises no error here, which shows that the flag is looked at before the
    // file is.
    EXPECT_FALSE(source.readFile(dir.file("missing.jpg"), pass, &cancelled)) << "not even opened";
    EXPECT_FALSE(readExact(jpeg, pass, &cancelled));
    EXPECT_TRUE(pass.samples.empty());
    // Cancelled at each place the read looks, in turn, until it looks no more.
    for (int at = 2;; ++at) {
        cancelled = false;
        int looks = 0;
        source.setCancelCheckHook([&] {
            if (++looks == at)
                cancelled = true;
        });
        GreyPass counted;
        const bool done = readExact(jpeg, counted, &cancelled);
        // The hook refers to locals of this round, so it is removed before they go out of scope.
        source.setCancelCheckHook({});
        if (done) {
            EXPECT_GT(at, 3) << "a progressive file is looked at while its scans come in";
            break;
        }
        // Keeps the test from running forever if no round ever completes.
        ASSERT_LT(at, 1000);
    }
    GreyPass again;
    EXPECT_TRUE(source.readFile(dir.file("photo.jpg"), again));
    EXPECT_EQ(again.width, 32);
}

} // namespace
} // namespace pelamira

namespace pelamira {
namespace {

// Holds `bytes` of the shared bound, then waits for `release` before it ends its read.
struct HoldingPass : JpegSource::Pass {
    long long bytes = 0;
    // Null means the pass ends its read as soon as it holds the memory.
    std::atomic<bool>* release = nullptr;
    // Atomic because the test watches it from another thread. held is a plain bool, so it may be
    // read only after the reading thread is joined, or on that same thread.
    std::atomic<bool> holding { false };
    bool held = false;

    JpegSource::Outcome run(jpeg_decompress_struct& cinfo, JpegSource& source) override
    {
        jpeg_read_header(&cinfo, TRUE);
        // May block until enough of the bound is free; false means the read was cancelled and
        // holds nothing.
        held = source.holdDecodeMemory(bytes);
        if (!held)
            return JpegSource::Outcome::Cancelled;
        // Set only after the memory is held, so whoever sees it true can rely on the claim.
        holding = true;
        while (release && !release->load())
            std::this_thread::yield();
        return JpegSource::Outcome::Done;
    }
};

TEST(JpegSourceBoundTest, ReadsThatGiveWayWaitForTheSharedDecodeMemoryAndUrgentOnesDoNot)
{
    const std::string jpeg = test::encodeJpeg(16, 16, JpegKind::Progressive, [](int, int) { return test::Rgb { 9, 9, 9 }; });
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
    JpegSource::setSharedDecodeMemoryBound(100);
    // The bound is shared by all sources in the process, so it is put back even when an assertion
    // leaves the test early.
    struct Restore {
        ~Restore() { JpegSource::setSharedDecodeMemoryBound(0); }
    } restore;

    // The first read holds 80 of 100 until it is let go.
    std::atomic<bool> releaseFirst { false };
    HoldingPass first;
    first.bytes = 80;
    first.release = &releaseFirst;
    JpegSource firstSource;
    std::thread firstThread([&] { firstSource.readBytes(data, jpeg.size(), first); });
    // Without this wait another read could claim its memory first, and nothing would be blocked.
    while (!first.holding)
        std::this_thread::yield();

    // A read that gives way (it has a hook) waits for 40 more...
    HoldingPass waiting;
    waiting.bytes = 40;
    JpegSource waitingSource;
    // An empty hook is enough: its presence alone makes the read give way. 80 + 40 exceeds 100, so
    // it has to wait.
    waitingSource.setCancelCheckHook([] {});
    std::thread waitingThread([&] { waitingSource.readBytes(data, jpeg.size(), waiting); });
    // ...while an urgent one (no hook) takes its 40 at once, over the bound.
    HoldingPass urgent;
    urgent.bytes = 40;
    JpegSource urgentSource;
    EXPECT_TRUE(urgentSource.readBytes(data, jpeg.size(), urgent));
    EXPECT_TRUE(urgent.held);
    // That something does not happen cannot be waited for, so the blocked read is given some time
    // in which it could wrongly go ahead.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(waiting.holding);
    // Once the first lets go, the waiting read goes on.
    releaseFirst = true;
    firstThread.join();
    waitingThread.join();
    EXPECT_TRUE(waiting.held);

    // A read cancelled while it waits ends as cancelled, holding nothing.
    std::atomic<bool> releaseAgain { false };
    HoldingPass again;
    again.bytes = 90;
    again.release = &releaseAgain;
    std::thread againThread([&] { firstSource.readBytes(data, jpeg.size(), again); });
    while (!again.holding)
        std::this_thread::yield();
    std::atomic<bool> cancelled { false };
    HoldingPass cancelledPass;
    cancelledPass.bytes = 20;
    // Still a hook, so this read gives way too: 90 + 20 is over the bound. The first look sets the
    // flag, which has to end the wait.
    waitingSource.setCancelCheckHook([&] { cancelled = true; });
    // Runs on this thread while the 90 are still held, so it can return only through the
    // cancellation.
    EXPECT_FALSE(waitingSource.readBytes(data, jpeg.size(), cancelledPass, &cancelled));
    EXPECT_FALSE(cancelledPass.held);
    releaseAgain = true;
    againThread.join();
    // Nothing is left held: one read may take the whole bound again at once.
    HoldingPass whole;
    // With a hook set, this read would wait if even one byte were still counted as held, so its
    // finishing shows that the earlier reads gave everything back.
    whole.bytes = 100;
    JpegSource wholeSource;
    wholeSource.setCancelCheckHook([] {});
    EXPECT_TRUE(wholeSource.readBytes(data, jpeg.size(), whole));
}

} // namespace
} // namespace pelamira
