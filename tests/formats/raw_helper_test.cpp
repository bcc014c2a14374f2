#include "formats/raw_helper.h"

#include "formats/raw_preview.h"
#include "platform/app_error.h"
#include "support/dng_writer.h"
#include "support/jpeg_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace pelamira {
namespace {

// A file of 264 bytes that calls itself a Hasselblad's: LibRaw 0.20 overflows a buffer while it
// reads the model's name, which the C library's checks end the process for. (Found by fuzzing.)
std::string fileThatEndsLibRaw()
{
    const std::string hex = "49492a00080000001400fe00040001ffffffff0000000001040001000000010000000601030001000000238000000f01"
                            "020009010000fe000000100102000c000000850000000003d007e8d0b8500b0748617373656c626c6164d007e8d05007"
                            "e803e803d0b85003d007e803d007e803d007e803d007b8500bd007b80b0748617373656c626c6164d007e8d0b8500b07"
                            "48617373656c626c6164d007e8d05007e803d007b8500bd007b80b0748617373656c626c6164d007e8d0b8500b074861"
                            "7373656c626c6164d007e8d05007e803e803d0b85003d007e803d007e803d007e803d007b8500bd007b80b0748617373"
                            "656c626c6164d007e8d0b8500b0748617373656c626c6164";
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string goodDng(const test::TempDir& dir, const std::string& name)
{
    test::DngContent c;
    c.preview = test::encodeSolidJpeg(64, 48, { 200, 60, 30 });
    c.previewWidth = 64;
    c.previewHeight = 48;
    c.orientation = 6;
    c.dateTimeOriginal = "2026:05:01 10:00:07";
    const std::string path = dir.file(name);
    test::writeBytes(path, test::encodeDng(c));
    return path;
}

bool processGone(int pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(RawHelperTest, AFileThatEndsLibRawIsABrokenPhotoAndTheNextFileIsReadByAFreshHelper)
{
    test::TempDir dir;
    const std::string evil = dir.file("IMG_1.3FR");
    test::writeBytes(evil, fileThatEndsLibRaw());
    const std::string good = goodDng(dir, "IMG_2.DNG");

    RawHelperClient helper(PELAMIRA_RAW_HELPER);
    RawPicture picture;
    ASSERT_EQ(helper.read(good, picture, nullptr), std::optional(true));
    const int first = helper.helperPid();
    ASSERT_GT(first, 0);
    try {
        helper.read(evil, picture, nullptr);
        ADD_FAILURE() << "the file was read";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(), "JPEG error");
    }
    EXPECT_TRUE(processGone(first));
    EXPECT_EQ(helper.helperPid(), -1);
    // Nothing of the failed file is kept, and the next one is read as if nothing had happened.
    picture = {};
    ASSERT_EQ(helper.read(good, picture, nullptr), std::optional(true));
    EXPECT_EQ(picture.kind, RawPicture::Kind::Jpeg);
    EXPECT_EQ(picture.orientation, 6);
    EXPECT_EQ(picture.captureTime, (20574LL * 86400 + 10 * 3600 + 7) * 1000);
    EXPECT_FALSE(picture.bytes.empty());
    EXPECT_NE(helper.helperPid(), first);

    // Facts are asked the same way: none for the file, and the helper is back for the next.
    const auto none = helper.facts(evil);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    const auto facts = helper.facts(good);
    ASSERT_TRUE(facts && *facts);
    EXPECT_EQ((*facts)->orientation, 6);

    // The program's own reader goes through a helper the same way (the tests' main sets it).
    RawReader reader;
    EXPECT_THROW(reader.read(evil, picture), AppError);
    EXPECT_TRUE(reader.read(good, picture));
}

TEST(RawHelperTest, WhatTheHelperTellsOfMissingAndForeignFilesIsWhatTheReaderSays)
{
    test::TempDir dir;
    const std::string text = dir.file("IMG_3.NEF");
    test::writeBytes(text, "no raw file at all");
    struct Case {
        std::string path;
        std::string error;
    } cases[] = {
        { dir.file("IMG_4.NEF"), "File \"" + dir.file("IMG_4.NEF") + "\" does not exist" },
        { text, "Wrong image format" },
        { dir.path(), "Unable to open file \"" + dir.path() + "\"" },
    };
    RawHelperClient helper(PELAMIRA_RAW_HELPER);
    for (const Case& c : cases) {
        RawPicture picture;
        try {
            helper.read(c.path, picture, nullptr);
            ADD_FAILURE() << c.path << " was read";
        } catch (const AppError& error) {
            EXPECT_EQ(error.what(), c.error);
        }
        // A refusal is an answer: the same helper goes on.
        EXPECT_GT(helper.helperPid(), 0) << c.path;
    }
}

TEST(RawHelperTest, ACancelEndsTheHelperAtOnceAndAMissingHelperLeavesTheReadingToTheProgram)
{
    test::TempDir dir;
    // No preview: a half-size decode of 24 megapixels, which takes the helper a while.
    test::DngContent big;
    big.rawWidth = 6000;
    big.rawHeight = 4000;
    big.darkLowerHalf = true;
    const std::string path = dir.file("IMG_5.DNG");
    test::writeBytes(path, test::encodeDng(big));

    RawHelperClient helper(PELAMIRA_RAW_HELPER);
    std::atomic<bool> cancelled { false };
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        cancelled = true;
    });
    RawPicture picture;
    const auto started = std::chrono::steady_clock::now();
    const std::optional<bool> read = helper.read(path, picture, &cancelled);
    const auto took = std::chrono::steady_clock::now() - started;
    canceller.join();
    EXPECT_EQ(read, std::optional(false));
    EXPECT_EQ(helper.helperPid(), -1);
    EXPECT_TRUE(picture.bytes.empty());
    // Far below what the decode takes; only a wait for the decode's end would come near it.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 5000);

    RawHelperClient missing(dir.file("no-such-helper"));
    EXPECT_EQ(missing.read(path, picture, nullptr), std::nullopt);
    EXPECT_FALSE(missing.facts(path));
}

} // namespace
} // namespace pelamira
