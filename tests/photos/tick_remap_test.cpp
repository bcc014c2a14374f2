/*
 * Checks how ticks follow their photos when the folder's contents have changed since the selection
 * was saved. A line's key is the index a photo had then; TickRemap::of looks up the recorded file
 * name of that index, finds it in the present list and rewrites the key. The cases compare the new
 * lines, the count of matched photos and the names of ticked photos that are gone. The second test
 * checks the message made from those results.
 */
#include "photos/tick_remap.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace pelamira {
namespace {

using Lines = std::vector<std::string>;

// The record holds bare file names but the photo list holds full paths, so the cases also show
// that only the file name is matched.
std::vector<std::string> folderOf(const std::vector<std::string>& names)
{
    std::vector<std::string> paths;
    for (const auto& name : names)
        paths.push_back("/photos/" + name);
    return paths;
}

TEST(TickRemapTest, KeysMoveToTheIndexTheirFileNameHasNow)
{
    // In the second case key 0001 was B.JPG, now at index 2, so its line becomes 0002 in the same
    // place. Among the deleted photos only A.JPG is told: B.JPG's digits are all zero, and D.JPG
    // has ones only in its last three places, which do not count as ticks. When nothing moves,
    // matched stays 0. Two lines of one key count as one match. "00001" is no key, but "12345" is:
    // four digits is the least, not the most.
    const struct {
        const char* what;
        Lines lines;
        std::map<int, std::string> recorded;
        std::vector<std::string> photos;
        bool moved;
        Lines after;
        int matched;
        std::vector<std::string> gone;
    } cases[] = {
        { "photos added after the last recorded one move nothing", { "SELECT_01_NAME=a", "0001=1000000000" },
            { { 0, "A.JPG" }, { 1, "B.JPG" } }, { "A.JPG", "B.JPG", "C.JPG" }, false,
            { "SELECT_01_NAME=a", "0001=1000000000" }, 0, {} },
        { "a photo added first; other lines stay where they are",
            { "SELECT_01_NAME=a", "0001=1000000000", "hand-written", "0000=0100000000", "SELECT_02_NAME=b" },
            { { 0, "A.JPG" }, { 1, "B.JPG" } }, { "0.JPG", "A.JPG", "B.JPG" }, true,
            { "SELECT_01_NAME=a", "0002=1000000000", "hand-written", "0001=0100000000", "SELECT_02_NAME=b" },
            2, {} },
        { "photos deleted: only ticked ones are told",
            { "0000=1000000000", "0001=0000000000", "0002=0010000000", "0003=0000000111" },
            { { 0, "A.JPG" }, { 1, "B.JPG" }, { 2, "C.JPG" }, { 3, "D.JPG" } }, { "C.JPG" }, true,
            { "0000=0010000000" }, 1, { "A.JPG" } },
        { "a key that named no photo when saved is dropped, not handed to a new photo",
            { "0000=1000000000", "0009=0000010000" }, { { 0, "B.JPG" } }, { "A.JPG", "B.JPG", "C.JPG" }, true,
            { "0001=1000000000" }, 1, {} },
        { "a second line of a key moves with the first and stays second",
            { "0001=1000000000", "SELECT_01_NAME=a", "0001=0100000000" }, { { 1, "B.JPG" } },
            { "B.JPG", "C.JPG" }, true, { "0000=1000000000", "SELECT_01_NAME=a", "0000=0100000000" }, 1, {} },
        { "names that are no photo keys are left alone",
            { "7=1", " 0001=1", "00001=1", "0001", "0001=0000010000", "12345=1" },
            { { 1, "B.JPG" }, { 12345, "Z.JPG" } }, { "B.JPG" }, true,
            { "7=1", " 0001=1", "00001=1", "0001", "0000=0000010000" }, 1, { "Z.JPG" } },
        { "a renamed photo is a photo gone", { "0000=0000010000", "0001=0000100000" },
            { { 0, "A.JPG" }, { 1, "B.JPG" } }, { "B.JPG", "renamed.JPG" }, true, { "0000=0000100000" }, 1,
            { "A.JPG" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TickRemap remap = TickRemap::of(c.lines, c.recorded, folderOf(c.photos));
        EXPECT_EQ(remap.photosMoved, c.moved);
        EXPECT_EQ(remap.lines, c.after);
        EXPECT_EQ(remap.matched, c.matched);
        EXPECT_EQ(remap.goneTicked, c.gone);
    }
}

TEST(TickRemapTest, TheMessageCountsTheMatchedAndNamesTheFirstGoneOnes)
{
    TickRemap remap;
    remap.matched = 7;
    // Without gone photos the message must leave out the part that lists them.
    EXPECT_EQ(remap.message().find("以下"), std::string::npos);
    EXPECT_NE(remap.message().find("7 張照片重新對應"), std::string::npos) << remap.message();

    // Twelve names, G0 to G11: the first ten are listed and the other two only counted.
    for (int i = 0; i < 12; ++i)
        remap.goneTicked.push_back(std::string("G").append(std::to_string(i)).append(".JPG"));
    const std::string text = remap.message();
    EXPECT_NE(text.find("以下 12 張有勾選的照片已不在資料夾中"), std::string::npos) << text;
    EXPECT_NE(text.find("\nG9.JPG"), std::string::npos);
    EXPECT_EQ(text.find("G10.JPG"), std::string::npos);
    EXPECT_NE(text.find("另有 2 張"), std::string::npos) << text;
}

} // namespace
} // namespace pelamira
