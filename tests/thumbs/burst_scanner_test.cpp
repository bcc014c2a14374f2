#include "thumbs/burst_scanner.h"

#include "bursts/burst_store.h"
#include "bursts/sharpness_meter.h"
#include "platform/files.h"
#include "support/jpeg_fixtures.h"
#include "support/manual_background_work.h"
#include "support/manual_executor.h"
#include "support/manual_timer.h"
#include "support/temp_dir.h"
#include "thumbs/thumb_loader.h"

#include <QTest>

#include <gtest/gtest.h>

#include <optional>

#include <QCoreApplication>
#include <QImage>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace pelamira::test {
namespace {

std::string frame(const std::string& dateTime, const std::string& subSeconds, bool sharp)
{
    return encodeSeriesFrame(160, 120, dateTime, subSeconds, sharp);
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A scanner on a loader whose jobs run when the test says so, over a folder of series:
// photos 0-2 one burst (1 sharp), 3 alone, 4-5 one burst (5 sharp), 6 without a capture time.
class BurstScannerTest : public ::testing::Test {
protected:
    BurstScannerTest()
    {
        struct Photo {
            const char* time;
            const char* sub;
            bool sharp;
        };
        const Photo photos[] = { { "2026:05:01 10:00:00", "10", false },
            { "2026:05:01 10:00:00", "40", true }, { "2026:05:01 10:00:00", "70", false },
            { "2026:05:01 10:05:00", "", true }, { "2026:05:01 10:10:00", "", false },
            { "2026:05:01 10:10:01", "", true }, { "", "", true } };
        for (std::size_t i = 0; i < std::size(photos); ++i) {
            paths.push_back(folder + "/IMG_" + std::to_string(i) + ".JPG");
            writeFile(paths.back(), frame(photos[i].time, photos[i].sub, photos[i].sharp));
        }
        makeScanner();
    }
    void makeScanner()
    {
        scanner.reset();
        loader.reset();
        auto executor = std::make_unique<ManualExecutor>();
        run = executor.get();
        loader = std::make_unique<ThumbLoader>(std::move(executor));
        loader->setSharedThumbnails(nullptr);
        scanner = std::make_unique<BurstScanner>(*loader, state);
        auto clock = std::make_unique<ManualTimer>();
        saveClock = clock.get();
        scanner->setSaveTimer(std::move(clock));
        auto work = std::make_unique<ManualBackgroundWork>(true);
        writer = work.get();
        scanner->setWriter(std::move(work));
        QObject::connect(scanner.get(), &BurstScanner::changed, scanner.get(), [this] { ++changes; });
    }
    // Runs every job, and what their results start, to the end.
    void runAll()
    {
        for (int rounds = 0; rounds < 1000; ++rounds) {
            QCoreApplication::processEvents();
            if (run->runNext())
                continue;
            // What the last results started (a grouping anew, and the scores it plans).
            QCoreApplication::processEvents();
            if (loader->idle() && scanner->busy() == 0)
                break;
            // A regrouping waits for a pause as long as a few of the last ones took.
            QTest::qWait(2);
        }
        ASSERT_TRUE(loader->idle());
    }
    std::string place(long long photo) const
    {
        const auto p = scanner->placeOf(photo);
        return p ? p->text() : "-";
    }
    std::vector<std::string> places() const
    {
        std::vector<std::string> all;
        for (long long i = 0; i < static_cast<long long>(paths.size()); ++i)
            all.push_back(place(i));
        return all;
    }

    TempDir temp;
    std::string folder = temp.path();
    std::string state = temp.path() + "/state";
    std::vector<std::string> paths;
    ManualExecutor* run = nullptr;
    ManualTimer* saveClock = nullptr;
    ManualBackgroundWork* writer = nullptr;
    std::unique_ptr<ThumbLoader> loader;
    std::unique_ptr<BurstScanner> scanner;
    int changes = 0;
};

TEST_F(BurstScannerTest, GroupsTheFolderAndScoresTheBurstsThatTouchTheShownPhotos)
{
    scanner->open(1, folder, paths);
    scanner->show({ 0, 1, 2, 3 });
    runAll();
    EXPECT_EQ(places(), (std::vector<std::string> { "1/3", "2/3", "3/3", "-", "1/2", "2/2", "-" }));
    EXPECT_GT(changes, 0);
    EXPECT_TRUE(scanner->isSharpest(1));
    EXPECT_FALSE(scanner->isSharpest(0));
    EXPECT_FALSE(scanner->isSharpest(3)) << "a photo alone is no burst";
    // The burst away from the shown photos waits until it is shown.
    EXPECT_FALSE(scanner->facts(4)->sharpness);
    EXPECT_FALSE(scanner->isSharpest(5));
    EXPECT_EQ(scanner->burstPhotos(2), (std::vector<long long> { 0, 1, 2 }));
    EXPECT_TRUE(scanner->burstPhotos(3).empty());

    scanner->show({ 4 });
    runAll();
    EXPECT_TRUE(scanner->facts(4)->sharpness);
    EXPECT_TRUE(scanner->isSharpest(5));
    EXPECT_FALSE(scanner->isSharpest(4));
}

TEST_F(BurstScannerTest, RunsAfterTheShownPageThumbnailsAndBeforeThePagesAhead)
{
    std::vector<ThumbWant> wanted;
    for (int i = 0; i < 7; ++i)
        wanted.push_back({ paths[static_cast<std::size_t>(i)], i, i < 4 ? 0 : 1, QSize(40, 30) });
    scanner->open(1, folder, paths);
    scanner->show({ 0, 1, 2, 3 });
    loader->want(1, wanted);
    // The order the threads take the work in.
    std::vector<std::string> taken;
    for (auto& job : run->queue().drain())
        taken.push_back(job.task ? "bursts" : "thumbnail " + std::to_string(job.tier));
    EXPECT_EQ(taken,
        (std::vector<std::string> { "thumbnail 0", "thumbnail 0", "thumbnail 0", "thumbnail 0", "bursts",
            "thumbnail 1", "thumbnail 1", "thumbnail 1" }));
}

TEST_F(BurstScannerTest, AThumbnailsHashSplitsABurstWhereTheSceneChanges)
{
    scanner->open(1, folder, paths);
    scanner->show({ 0 });
    // Left bright, right dark against its mirror image: every bit of the hash differs.
    QImage one(36, 32, QImage::Format_RGB32);
    for (int x = 0; x < one.width(); ++x)
        for (int y = 0; y < one.height(); ++y)
            one.setPixel(x, y, qRgb(255 - x * 7, 255 - x * 7, 255 - x * 7));
    const QImage other = one.mirrored(true, false);
    scanner->thumbnailDecoded(paths[0], 0, one);
    scanner->thumbnailDecoded(paths[1], 1, other);
    scanner->thumbnailDecoded(paths[2], 2, other);
    runAll();
    EXPECT_EQ(place(0), "-");
    EXPECT_EQ(place(1), "1/2");
    EXPECT_EQ(place(2), "2/2");
}

// Each photo's picture regroups the folder; one that leaves every burst, place and sharpest frame
// as it was tells nothing (the window would repaint its whole page for it), one that splits a
// burst tells it.
TEST_F(BurstScannerTest, OnlyAGroupingThatChangesTheMarksIsTold)
{
    scanner->open(1, folder, paths);
    scanner->show({ 0, 1, 2, 3 });
    runAll();
    ASSERT_EQ(place(1), "2/3");
    changes = 0;
    QImage one(36, 32, QImage::Format_RGB32);
    for (int x = 0; x < one.width(); ++x)
        for (int y = 0; y < one.height(); ++y)
            one.setPixel(x, y, qRgb(255 - x * 7, 255 - x * 7, 255 - x * 7));
    scanner->thumbnailDecoded(paths[3], 3, one); // alone before, alone after
    scanner->thumbnailDecoded(paths[1], 1, one);
    scanner->thumbnailDecoded(paths[2], 2, one); // the same scene as its neighbour
    runAll();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(place(1), "2/3");

    scanner->thumbnailDecoded(paths[0], 0, one.mirrored(true, false)); // another scene
    runAll();
    EXPECT_GT(changes, 0);
    EXPECT_EQ(place(0), "-");
    EXPECT_EQ(place(1), "1/2");
}

TEST_F(BurstScannerTest, OpeningAgainReadsNothingOfUnchangedPhotos)
{
    scanner->open(1, folder, paths);
    scanner->show({ 0, 1, 2, 3, 4, 5 });
    runAll();
    ASSERT_TRUE(scanner->isSharpest(1));
    saveClock->advance(BurstScanner::kSaveDelayMs);
    ASSERT_EQ(BurstStore(state).load(folder).size(), paths.size());

    // Photo 2 is rewritten with another capture time (of the same length) and the old stamp, photo
    // 5 gets a newer stamp: the first keeps what was found of it, the second is read again.
    const auto setModified = [](const std::string& path, const FileStamp& stamp) {
        const timespec times[2] = { { stamp.modifiedSeconds, stamp.modifiedNanoseconds },
            { stamp.modifiedSeconds, stamp.modifiedNanoseconds } };
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    const FileStamp stamp2 = *fileStamp(paths[2]);
    writeFile(paths[2], frame("2026:05:01 11:00:00", "70", false));
    ASSERT_EQ(fileStamp(paths[2])->size, stamp2.size);
    setModified(paths[2], stamp2);
    const FileStamp stamp5 = *fileStamp(paths[5]);
    writeFile(paths[5], frame("2026:05:01 12:10:01", "", true));
    setModified(paths[5], { stamp5.size, stamp5.modifiedSeconds + 10, 0 });

    makeScanner();
    scanner->open(2, folder, paths);
    scanner->show({ 0, 1, 2, 3, 4, 5 });
    runAll();
    EXPECT_EQ(places(), (std::vector<std::string> { "1/3", "2/3", "3/3", "-", "-", "-", "-" }));
    EXPECT_TRUE(scanner->isSharpest(1));
}

TEST_F(BurstScannerTest, ANewFolderDropsWhatTheOldOneStillHadComing)
{
    scanner->open(1, folder, paths);
    scanner->show({ 0, 1, 2 });
    runAll();
    scanner->show({ 4, 5 }); // scoring of 4 and 5 queued ...
    const std::vector<std::string> others(paths.begin() + 3, paths.end());
    scanner->open(2, folder, others); // ... and dropped with the old list
    scanner->show({ 1 });
    runAll();
    EXPECT_EQ((std::vector<std::string> { place(0), place(1), place(2), place(3) }),
        (std::vector<std::string> { "-", "1/2", "2/2", "-" }));
    EXPECT_TRUE(scanner->isSharpest(2));
    EXPECT_FALSE(scanner->isSharpest(1));
}

TEST_F(BurstScannerTest, WritesWhatWasFoundASecondAfterItCameSoThatAKilledProgramKeepsIt)
{
    const auto kept = [this](int photo) {
        const BurstFacts facts = BurstStore(state).load(folder);
        const std::string name = paths[static_cast<std::size_t>(photo)].substr(folder.size() + 1);
        const PhotoFacts* found = facts.find(name, *fileStamp(paths[static_cast<std::size_t>(photo)]));
        // A copy: the facts read go with this call.
        return found ? std::optional(*found) : std::nullopt;
    };
    scanner->open(1, folder, paths);
    scanner->show({ 0, 1, 2 });
    runAll();
    ASSERT_TRUE(scanner->isSharpest(1));
    // Every result so far goes in one write, a second after the first of them.
    EXPECT_EQ(writer->started, 0);
    saveClock->advance(BurstScanner::kSaveDelayMs - 1);
    EXPECT_EQ(writer->started, 0);
    saveClock->advance(1);
    EXPECT_EQ(writer->started, 1);
    ASSERT_EQ(BurstStore(state).load(folder).size(), paths.size());
    EXPECT_TRUE(kept(1)->sharpness);
    EXPECT_FALSE(kept(4)->sharpness);

    // More results while the window lives on: written the same way, with nothing to close.
    scanner->show({ 4 });
    runAll();
    saveClock->advance(BurstScanner::kSaveDelayMs);
    EXPECT_EQ(writer->started, 2);
    EXPECT_TRUE(kept(4)->sharpness);
    saveClock->advance(10 * BurstScanner::kSaveDelayMs);
    EXPECT_EQ(writer->started, 2) << "nothing new, nothing written";

    // Results not yet written when the folder is left, or when the scanner ends, are written then.
    writeFile(paths[3], frame("2026:05:01 10:00:01", "", true)); // now of the first burst
    scanner->open(2, folder, paths);
    scanner->show({ 3 });
    runAll();
    ASSERT_TRUE(scanner->facts(3)->sharpness);
    EXPECT_FALSE(kept(3));
    scanner->open(3, temp.path() + "/elsewhere", {});
    EXPECT_TRUE(kept(3)->sharpness);

    writeFile(paths[6], frame("2026:05:01 10:10:02", "", true)); // now of the last burst
    scanner->open(4, folder, paths);
    scanner->show({ 6 });
    runAll();
    ASSERT_TRUE(scanner->facts(6)->sharpness);
    EXPECT_FALSE(kept(6));
    scanner.reset();
    EXPECT_TRUE(kept(6)->sharpness);
}

TEST_F(BurstScannerTest, AFrameWhoseThumbnailIsDecodedIsScoredByThatDecodeAlone)
{
    for (const bool thumbnails : { false, true }) {
        SCOPED_TRACE(thumbnails ? "thumbnails decoded" : "no thumbnails");
        makeScanner();
        if (thumbnails) {
            std::vector<ThumbWant> wanted;
            for (int i = 0; i < 4; ++i)
                wanted.push_back({ paths[static_cast<std::size_t>(i)], i, 0, QSize(40, 30) });
            loader->want(1, wanted);
        }
        scanner->open(1, folder, paths);
        scanner->show({ 0, 1, 2, 3 });
        int scoringJobs = 0;
        for (int rounds = 0; rounds < 1000; ++rounds) {
            QCoreApplication::processEvents();
            if (auto job = run->take()) {
                // Scores are placed after every other job of the page.
                if (job->task && job->order >= BurstScanner::kAfterShown + (1 << 20))
                    ++scoringJobs;
                run->finish(*job);
                continue;
            }
            QCoreApplication::processEvents();
            if (loader->idle() && scanner->busy() == 0)
                break;
            // A regrouping waits for a pause as long as a few of the last ones took.
            QTest::qWait(2);
        }
        EXPECT_EQ(scoringJobs, thumbnails ? 0 : 3);
        SharpnessMeter meter;
        for (int photo = 0; photo < 3; ++photo) {
            ASSERT_TRUE(scanner->facts(photo)->sharpness) << photo;
            EXPECT_DOUBLE_EQ(*scanner->facts(photo)->sharpness, *meter.measure(paths[static_cast<std::size_t>(photo)]));
        }
        EXPECT_TRUE(scanner->isSharpest(1));
    }
}

// A thumbnail's decode scores only a photo that can belong to a burst; one that joins a burst later
// (here: a longer gap) is scored on its own, and the burst's marks come out as before.
TEST_F(BurstScannerTest, AFrameItsDecodeLeftUnscoredIsScoredOnItsOwnOnceItJoinsABurst)
{
    BurstSettings tight;
    tight.gapMs = 100; // the first burst's frames lie 300 ms apart, the second's a second
    scanner->setSettings(tight);
    std::vector<ThumbWant> wanted;
    for (int i = 0; i < static_cast<int>(paths.size()); ++i)
        wanted.push_back({ paths[static_cast<std::size_t>(i)], i, 0, QSize(40, 30) });
    loader->want(1, wanted);
    scanner->open(1, folder, paths);
    scanner->show({ 0, 1, 2, 3, 4, 5 });
    runAll();
    EXPECT_EQ(places(), std::vector<std::string>(paths.size(), "-"));
    EXPECT_EQ(loader->decodeCount(), static_cast<long>(paths.size()));
    for (int photo = 0; photo < static_cast<int>(paths.size()); ++photo)
        EXPECT_FALSE(scanner->facts(photo)->sharpness) << photo;

    scanner->setSettings(BurstSettings {});
    runAll();
    EXPECT_EQ(places(), (std::vector<std::string> { "1/3", "2/3", "3/3", "-", "1/2", "2/2", "-" }));
    EXPECT_TRUE(scanner->isSharpest(1));
    EXPECT_TRUE(scanner->isSharpest(5));
    SharpnessMeter meter;
    for (int photo : { 0, 1, 2, 4, 5 })
        EXPECT_DOUBLE_EQ(scanner->facts(photo)->sharpness.value_or(-1), *meter.measure(paths[static_cast<std::size_t>(photo)]))
            << photo;
    EXPECT_FALSE(scanner->facts(3)->sharpness) << "alone: never scored";
}

} // namespace
} // namespace pelamira::test
