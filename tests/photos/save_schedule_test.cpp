/*
 * Drives SaveSchedule with a timer moved by hand and records the time of each save, so the waits
 * are checked to the millisecond without real waiting. A save comes 500 ms after the last change,
 * but changes that keep coming cannot hold it back more than 750 ms from the oldest unsaved one.
 * Time passes only in timer.advance, so saves show up during that call and the tests look at them
 * after it.
 */
#include "photos/save_schedule.h"
#include "support/manual_timer.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace pelamira {
namespace {

using test::ManualTimer;

class SaveScheduleTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: the schedule uses the timer and
    // its callback writes to saves, so both must come before it.
    ManualTimer timer;
    std::vector<std::int64_t> saves;
    SaveSchedule schedule { timer, [this] { saves.push_back(timer.nowMs()); } };
};

TEST_F(SaveScheduleTest, ABurstOfChangesGivesOneSaveAfterItsLastChange)
{
    const std::int64_t start = timer.nowMs();
    // Changes fall at 0, 50, 100, 150 and 200 ms, and the loop leaves the clock at 250. Adding 449
    // gives 699, one short of 200 + 500.
    for (int i = 0; i < 5; ++i) {
        schedule.changed();
        timer.advance(50);
    }
    // The last change came at start + 200.
    timer.advance(449);
    EXPECT_TRUE(saves.empty());
    timer.advance(1);
    EXPECT_EQ(saves, std::vector<std::int64_t> { start + 700 });
    timer.advance(60000);
    EXPECT_EQ(saves.size(), 1u);
    EXPECT_FALSE(schedule.pending());
}

TEST_F(SaveScheduleTest, EveryChangeIsSavedWithinThreeQuartersOfASecondAndNoSaveComesWithoutOne)
{
    // The seed is fixed, and so is the sequence mt19937 gives for it, so a failure comes back on
    // the next run.
    std::mt19937 random(12);
    bool unsaved = false;
    std::int64_t lastChange = 0;
    // The oldest change not saved yet, by the end of the step it was made in.
    std::optional<std::int64_t> oldestUnsaved;
    for (int step = 0; step < 2000; ++step) {
        if (random() % 3 != 0) {
            schedule.changed();
            unsaved = true;
            lastChange = timer.nowMs();
        }
        if (unsaved && !oldestUnsaved)
            oldestUnsaved = lastChange;
        const std::size_t before = saves.size();
        // A step lasts 0 to 699 ms, so some changes fall within the 500 ms pause and others after
        // it. Changes are made only between advances, so a second save within one step would have
        // no change behind it.
        timer.advance(static_cast<std::int64_t>(random() % 700));
        if (saves.size() > before) {
            ASSERT_EQ(saves.size(), before + 1);
            EXPECT_TRUE(unsaved) << "a save without a change before it";
            EXPECT_LE(saves.back() - *oldestUnsaved, SaveSchedule::kLongestWaitMs);
            unsaved = false;
            oldestUnsaved.reset();
        }
        // Checks the clock as well as the saves, since a save that never came would not enter the
        // branch above.
        if (oldestUnsaved) {
            EXPECT_LE(timer.nowMs() - *oldestUnsaved, SaveSchedule::kLongestWaitMs)
                << "a change not saved in time";
        }
    }
    EXPECT_GT(saves.size(), 100u);
}

TEST_F(SaveScheduleTest, ChangesThatNeverPauseAreSavedThreeQuartersOfASecondAfterTheOldest)
{
    const std::int64_t start = timer.nowMs();
    // The save at 750 covers the changes from 0 to 600; the next change, at 800, is due at 800 +
    // 750 = 1550. The last change, at 4800, is still waiting when the clock stops at 5000, which
    // leaves six saves.
    for (int i = 0; i < 25; ++i) {
        schedule.changed();
        timer.advance(200);
    }
    // Changes every 200 ms from `start`: the oldest unsaved one is the first after each save.
    EXPECT_EQ(saves,
        (std::vector<std::int64_t> { start + 750, start + 1550, start + 2350, start + 3150, start + 3950,
            start + 4750 }));
}

TEST_F(SaveScheduleTest, ACancelledSaveDoesNotComeAndTheNextChangeStartsAnew)
{
    schedule.changed();
    timer.advance(300);
    schedule.cancel();
    EXPECT_FALSE(schedule.pending());
    timer.advance(5000);
    EXPECT_TRUE(saves.empty());
    // The new change gets its full 500 ms, counted from itself and not from the cancelled one.
    const std::int64_t at = timer.nowMs();
    schedule.changed();
    timer.advance(500);
    EXPECT_EQ(saves, std::vector<std::int64_t> { at + 500 });
}

} // namespace
} // namespace pelamira
