#include "bursts/burst_candidates.h"

#include "support/jpeg_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace pelamira {
namespace {

// Capture times of the folder below, in ms from its first frame.
class BurstCandidatesTest : public ::testing::Test {
protected:
    BurstCandidatesTest()
    {
        // 0 and 1 half a second apart; 2 a minute later; 3 without a capture time; 4 three seconds
        // before 2; 5 a second after 4.
        const char* times[][2] = { { "2026:05:01 10:00:00", "000" }, { "2026:05:01 10:00:00", "500" },
            { "2026:05:01 10:01:00", "" }, { "", "" }, { "2026:05:01 10:00:57", "" },
            { "2026:05:01 10:00:58", "" } };
        auto all = std::make_shared<std::vector<std::string>>();
        for (std::size_t i = 0; i < std::size(times); ++i) {
            all->push_back(dir.file("IMG_" + std::to_string(i) + ".JPG"));
            test::writeBytes(all->back(), test::encodeSeriesFrame(32, 24, times[i][0], times[i][1], false));
        }
        paths = all;
    }
    std::int64_t at(int second, int ms) const { return kFirst + second * 1000 + ms; }

    // 2026-05-01 10:00:00
    static constexpr std::int64_t kFirst = 1777629600000;
    test::TempDir dir;
    std::shared_ptr<const std::vector<std::string>> paths;
};

TEST_F(BurstCandidatesTest, APhotoTakenWithinTheGapOfANeighbourMayBelongToABurst)
{
    BurstCandidates candidates;
    candidates.open(7, paths);
    struct Case {
        const char* what;
        long long position;
        std::optional<std::int64_t> time;
        bool may;
    };
    const Case cases[] = {
        { "the first frame, its next one half a second later", 0, at(0, 0), true },
        { "the second frame, its previous one half a second earlier", 1, at(0, 500), true },
        { "a minute after its previous one and beside one without a time", 2, at(60, 0), false },
        { "no capture time", 3, std::nullopt, false },
        { "no capture time, whatever its neighbours", 1, std::nullopt, false },
        { "beside one without a time and one a second later", 4, at(57, 0), true },
        { "the last photo, its previous one a second earlier", 5, at(58, 0), true },
        { "the gap exactly", 1, at(2, 0), true },
        { "a clock that went back: the previous one is later", 5, at(55, 500), true },
        { "a millisecond more than the gap", 1, at(2, 1), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(candidates.mayBelong(7, c.position, c.time), c.may) << c.what;

    // Another list than the one open: nothing is known against it.
    EXPECT_TRUE(candidates.mayBelong(8, 2, at(60, 0)));
    EXPECT_TRUE(candidates.mayBelong(7, 99, at(60, 0)));
    EXPECT_FALSE(candidates.mayBelong(8, 2, std::nullopt));

    // A longer gap takes more in.
    candidates.setGap(60000);
    EXPECT_TRUE(candidates.mayBelong(7, 2, at(60, 0)));
}

TEST_F(BurstCandidatesTest, WhatTheScannerReadStandsForTheNeighboursFiles)
{
    BurstCandidates candidates;
    candidates.open(1, paths);
    // Told otherwise than the files say: the times told decide, so the files were not read.
    candidates.known(1, { { 1, at(30, 0) }, { 3, at(60, 900) } });
    EXPECT_FALSE(candidates.mayBelong(1, 0, at(0, 0)));
    EXPECT_TRUE(candidates.mayBelong(1, 2, at(60, 0)));
    // Times told for another list are not taken.
    candidates.known(2, { { 5, at(0, 0) } });
    EXPECT_TRUE(candidates.mayBelong(1, 4, at(57, 0)));
    // A new list forgets what was told of the old one.
    candidates.open(2, paths);
    EXPECT_TRUE(candidates.mayBelong(2, 0, at(0, 0)));
    // The photo's own time, from its decode's header, serves its neighbours.
    candidates.open(3, paths);
    EXPECT_FALSE(candidates.mayBelong(3, 2, at(30, 0)));
    ASSERT_EQ(std::remove(paths->at(2).c_str()), 0);
    EXPECT_TRUE(candidates.mayBelong(3, 1, at(29, 0))) << "photo 2's time was kept from its own question";
}

} // namespace
} // namespace pelamira
