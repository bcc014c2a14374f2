#include "photos/save_schedule.h"
#include "support/manual_timer.h"

#include <gtest/gtest.h>

#include <random>

namespace pelamira {
namespace {

using test::ManualTimer;

class SaveScheduleTest : public ::testing::Test {
protected:
    ManualTimer timer;
    std::vector<std::int64_t> saves;
    SaveSchedule schedule { timer, [this] { saves.push_back(timer.nowMs()); } };
};

TEST_F(SaveScheduleTest, ABurstOfChangesGivesOneSaveAfterItsLastChange)
{
    const std::int64_t start = timer.nowMs();
    for (int i = 0; i < 5; ++i) {
        schedule.changed();
        timer.advance(100);
    }
    // The last change came at start + 400.
    timer.advance(399);
    EXPECT_TRUE(saves.empty());
    timer.advance(1);
    EXPECT_EQ(saves, std::vector<std::int64_t> { start + 900 });
    timer.advance(60000);
    EXPECT_EQ(saves.size(), 1u);
    EXPECT_FALSE(schedule.pending());
}

TEST_F(SaveScheduleTest, EveryChangeIsSavedWithinASecondAndNoSaveComesWithoutOne)
{
    std::mt19937 random(12);
    bool unsaved = false;
    std::int64_t lastChange = 0;
    for (int step = 0; step < 2000; ++step) {
        if (random() % 3 != 0) {
            schedule.changed();
            unsaved = true;
            lastChange = timer.nowMs();
        }
        const std::size_t before = saves.size();
        timer.advance(static_cast<std::int64_t>(random() % 700));
        if (saves.size() > before) {
            ASSERT_EQ(saves.size(), before + 1);
            EXPECT_TRUE(unsaved) << "a save without a change before it";
            EXPECT_LE(saves.back() - lastChange, 1000);
            unsaved = false;
        }
        if (unsaved) {
            EXPECT_LT(timer.nowMs() - lastChange, 1000) << "a change not saved a second later";
        }
    }
    EXPECT_GT(saves.size(), 100u);
}

TEST_F(SaveScheduleTest, ChangesThatNeverPauseAreSavedEveryTwoSeconds)
{
    const std::int64_t start = timer.nowMs();
    for (int i = 0; i < 25; ++i) {
        schedule.changed();
        timer.advance(200);
    }
    EXPECT_EQ(saves, (std::vector<std::int64_t> { start + 2000, start + 4000 }));
}

TEST_F(SaveScheduleTest, ACancelledSaveDoesNotComeAndTheNextChangeStartsAnew)
{
    schedule.changed();
    timer.advance(300);
    schedule.cancel();
    EXPECT_FALSE(schedule.pending());
    timer.advance(5000);
    EXPECT_TRUE(saves.empty());
    const std::int64_t at = timer.nowMs();
    schedule.changed();
    timer.advance(500);
    EXPECT_EQ(saves, std::vector<std::int64_t> { at + 500 });
}

} // namespace
} // namespace pelamira
