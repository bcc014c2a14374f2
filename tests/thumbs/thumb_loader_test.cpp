#include "thumbs/thumb_loader.h"

#include "support/exif_writer.h"
#include "support/jpeg_fixtures.h"
#include "support/manual_executor.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelamira::test {
namespace {

// A loader whose jobs run one by one when the test says so, over a folder of small photos.
class ThumbLoaderTest : public ::testing::Test {
protected:
    ThumbLoaderTest()
    {
        makeLoader(ThumbCache::defaultBudget());
        for (int i = 0; i < 12; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/p%02d.jpg", i);
            paths.push_back(temp.path() + name);
            writeSolidJpeg(paths.back(), 64, 48, { static_cast<std::uint8_t>(20 * i), 100, 200 });
        }
    }
    void makeLoader(std::size_t budget)
    {
        auto executor = std::make_unique<ManualExecutor>();
        run = executor.get();
        loader = std::make_unique<ThumbLoader>(std::move(executor), budget);
        loader->setStoreDelay(0); // the shared cache's writes run with the rest of the jobs
        QObject::connect(loader.get(), &ThumbLoader::pictureReady, loader.get(),
            [this](const std::string& path, long long position, const QImage&, const QImage& stretched) {
                events.push_back("ready " + std::to_string(position));
                lastStretched = stretched.size();
                (void)path;
            });
        QObject::connect(loader.get(), &ThumbLoader::pictureFailed, loader.get(),
            [this](const std::string&, long long position, const std::string& message) {
                events.push_back("failed " + std::to_string(position) + " " + message);
            });
        QObject::connect(
            loader.get(), &ThumbLoader::shownDone, loader.get(), [this] { events.push_back("shown done"); });
        QObject::connect(loader.get(), &ThumbLoader::previewReady, loader.get(),
            [this](const std::string&, long long position, const ThumbEntry& preview) {
                events.push_back(
                    "preview " + std::to_string(position) + (preview.failed() ? " " + preview.error : ""));
                lastPreview = preview;
            });
    }
    // The view wants photo `shown`, then the next and the previous one.
    std::vector<ThumbWant> around(int shown, QSize view = QSize(100, 100), bool fullSize = false) const
    {
        std::vector<ThumbWant> result;
        const auto add = [&](int i, int tier, bool full) {
            if (i >= 0 && i < static_cast<int>(paths.size()))
                result.push_back({ paths[static_cast<std::size_t>(i)], i, tier, {}, PictureKind::Preview,
                    { view, full } });
        };
        add(shown, 0, fullSize);
        add(shown + 1, 1, false);
        add(shown - 1, 2, false);
        return result;
    }

    // Photos [first, first + count) as wanted items of the tier.
    std::vector<ThumbWant> items(int first, int count, int tier, QSize cell = QSize(40, 30)) const
    {
        std::vector<ThumbWant> result;
        for (int i = first; i < first + count && i < static_cast<int>(paths.size()); ++i)
            result.push_back({ paths[static_cast<std::size_t>(i)], i, tier, cell });
        return result;
    }
    // Page of 3 starting at `start` shown, the next page ahead, then the previous one.
    std::vector<ThumbWant> page(int start, QSize cell = QSize(40, 30)) const
    {
        auto all = items(start, 3, 0, cell);
        for (const auto& item : items(start + 3, 3, 1, cell))
            all.push_back(item);
        if (start >= 3)
            for (const auto& item : items(start - 3, 3, 2, cell))
                all.push_back(item);
        return all;
    }
    std::vector<std::string> queuedPositions() const
    {
        std::vector<std::string> result;
        for (const auto& path : run->queue().paths())
            for (std::size_t i = 0; i < paths.size(); ++i)
                if (paths[i] == path)
                    result.push_back(std::to_string(i));
        return result;
    }
    // The waiting jobs, best first, as "p4" (a picture for the view) or "t4" (a thumbnail).
    std::vector<std::string> queuedJobs() const
    {
        std::vector<std::string> result;
        for (const auto& job : run->queue().drain()) {
            for (std::size_t i = 0; i < paths.size(); ++i)
                if (paths[i] == job.path)
                    result.push_back((job.kind == PictureKind::Preview ? "p" : "t") + std::to_string(i));
            run->queue().push(job);
        }
        return result;
    }
    void runAll()
    {
        // Outcomes delivered before come in first, and what they start (a decode after a stand-in,
        // the shared cache's writes once their timer has run) runs too.
        for (int pass = 0; pass < 2;) {
            QCoreApplication::processEvents();
            pass = run->runNext() ? 0 : pass + 1;
        }
    }

    TempDir temp;
    std::vector<std::string> paths;
    ManualExecutor* run = nullptr;
    std::unique_ptr<ThumbLoader> loader;
    std::vector<std::string> events;
    QSize lastStretched;
    ThumbEntry lastPreview;
};

using Strings = std::vector<std::string>;

TEST_F(ThumbLoaderTest, TheShownPageComesFirstInReadingOrderThenTheNextThenThePrevious)
{
    // Given out of order on purpose: the tiers decide, then the order within a tier.
    std::vector<ThumbWant> wanted = items(0, 3, 2);
    for (const auto& item : items(3, 3, 0))
        wanted.push_back(item);
    for (const auto& item : items(6, 3, 1))
        wanted.push_back(item);
    loader->want(1, wanted);
    EXPECT_EQ(queuedPositions(), (Strings { "3", "4", "5", "6", "7", "8", "0", "1", "2" }));
    EXPECT_EQ(loader->shownPending(), 3);

    runAll();
    EXPECT_EQ(events,
        (Strings { "ready 3", "ready 4", "ready 5", "shown done", "ready 6", "ready 7", "ready 8", "ready 0",
            "ready 1", "ready 2" }));
    EXPECT_EQ(lastStretched, QSize(40, 30));
    EXPECT_EQ(loader->decodeCount(), 9);
    EXPECT_TRUE(loader->idle());
    const ThumbEntry* entry = loader->find(paths[4]);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->picture.size(), QSize(16, 12));
    EXPECT_EQ(entry->stretched.size(), QSize(40, 30));
}

TEST_F(ThumbLoaderTest, ChangingThePageCancelsWhatIsNoLongerWantedAndDropsLateResults)
{
    loader->want(1, page(0));
    auto running = run->take(); // photo 0 is being decoded ...
    ASSERT_TRUE(running);
    loader->want(1, page(6)); // ... when the user moves two pages on
    EXPECT_TRUE(running->cancelled->load());
    EXPECT_EQ(queuedPositions(), (Strings { "6", "7", "8", "9", "10", "11", "3", "4", "5" }));

    run->finish(*running);
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(loader->find(paths[0]), nullptr);

    // A job that was kept wanted keeps running and is not queued twice.
    auto kept = run->take();
    ASSERT_EQ(kept->path, paths[6]);
    loader->want(1, page(6));
    EXPECT_FALSE(kept->cancelled->load());
    EXPECT_EQ(queuedPositions(), (Strings { "7", "8", "9", "10", "11", "3", "4", "5" }));
    run->finish(*kept);
    QCoreApplication::processEvents();
    EXPECT_EQ(events, Strings { "ready 6" });

    // Another folder: everything of this one goes.
    loader->want(2, { { temp.path() + "/elsewhere.jpg", 0, 0, QSize(40, 30) } });
    EXPECT_EQ(run->queue().size(), 1u);
}

TEST_F(ThumbLoaderTest, PagingBackAndResizingDecodeNothingAlreadyDecoded)
{
    loader->want(1, page(0));
    runAll();
    loader->want(1, page(3));
    runAll();
    const long decoded = loader->decodeCount();
    EXPECT_EQ(decoded, 9); // pages 0, 1 and 2; page 0 came back from the cache

    loader->want(1, page(0));
    EXPECT_TRUE(queuedJobs().empty()); // only the check of the files
    runAll();
    EXPECT_EQ(loader->decodeCount(), decoded);
    EXPECT_TRUE(loader->idle());

    // A new cell size only stretches again, the shown page first.
    events.clear();
    loader->want(1, page(0, QSize(20, 20)));
    EXPECT_EQ(queuedPositions(), (Strings { "0", "1", "2", "3", "4", "5" }));
    runAll();
    EXPECT_EQ(loader->decodeCount(), decoded);
    EXPECT_EQ(loader->find(paths[1])->stretched.size(), QSize(20, 20));
    EXPECT_EQ(events.size(), 7u); // six pictures and the shown page's end
}

TEST_F(ThumbLoaderTest, AFileChangedOnDiskIsDecodedAgain)
{
    loader->want(1, items(0, 3, 0));
    runAll();
    writeSolidJpeg(paths[1], 128, 48, { 0, 0, 0 });
    // The want only asks: a decoding thread looks at the files, before anything else it does.
    loader->want(1, items(0, 3, 0));
    EXPECT_TRUE(queuedPositions().empty());
    EXPECT_FALSE(loader->idle());
    EXPECT_EQ(loader->find(paths[1])->picture.size(), QSize(16, 12));
    ASSERT_TRUE(run->runNext());
    QCoreApplication::processEvents();
    EXPECT_EQ(loader->find(paths[1]), nullptr);
    EXPECT_EQ(queuedPositions(), Strings { "1" });
    EXPECT_TRUE(loader->pending(paths[1]));
    events.clear();
    runAll();
    EXPECT_EQ(events, (Strings { "ready 1", "shown done" }));
    EXPECT_EQ(loader->find(paths[1])->picture.size(), QSize(32, 12));
    EXPECT_EQ(loader->decodeCount(), 4);

    // Changed while a new stretch of its old picture waits: the photo is decoded, not stretched.
    writeSolidJpeg(paths[2], 96, 48, { 0, 0, 0 });
    loader->want(1, items(0, 3, 0, QSize(20, 20)));
    EXPECT_EQ(queuedPositions(), (Strings { "0", "1", "2" }));
    runAll();
    EXPECT_EQ(loader->find(paths[2])->picture.size(), QSize(24, 12));
    EXPECT_EQ(loader->find(paths[2])->stretched.size(), QSize(20, 20));
    EXPECT_EQ(loader->decodeCount(), 5);
    EXPECT_TRUE(loader->idle());

    // A check that comes back after the photo was decoded anew leaves the new picture alone.
    writeSolidJpeg(paths[0], 128, 96, { 0, 0, 0 });
    loader->want(1, items(0, 3, 0, QSize(20, 20)));
    auto check = run->take();
    ASSERT_TRUE(check);
    loader->want(1, items(0, 3, 0, QSize(20, 20)));
    ASSERT_TRUE(run->runNext()); // the second check finds photo 0 changed ...
    QCoreApplication::processEvents();
    runAll(); // ... and it is decoded anew
    EXPECT_EQ(loader->find(paths[0])->picture.size(), QSize(32, 24));
    run->finish(*check); // the first check, late: its picture is gone already
    QCoreApplication::processEvents();
    EXPECT_EQ(loader->find(paths[0])->picture.size(), QSize(32, 24));
    EXPECT_EQ(loader->decodeCount(), 6);
    EXPECT_TRUE(loader->idle());
}

TEST_F(ThumbLoaderTest, ABrokenPhotoFailsOnceAndStaysKnown)
{
    writeBytes(paths[1], "not a jpeg");
    std::remove(paths[2].c_str());
    loader->want(1, items(0, 3, 0));
    runAll();
    EXPECT_EQ(events,
        (Strings { "ready 0", "failed 1 Wrong image format",
            "failed 2 File \"" + paths[2] + "\" does not exist", "shown done" }));
    events.clear();
    loader->want(1, items(0, 3, 0));
    EXPECT_TRUE(queuedJobs().empty());
    runAll();
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(loader->idle());
    EXPECT_TRUE(loader->find(paths[1])->failed());

    // A photo that is there again is read again.
    writeSolidJpeg(paths[2], 8, 8, { 1, 2, 3 });
    loader->want(1, items(0, 3, 0));
    runAll();
    EXPECT_EQ(events, (Strings { "ready 2", "shown done" }));
}

TEST_F(ThumbLoaderTest, APaintedCellThatWasNotAskedForIsAddedToTheShownPhotos)
{
    loader->want(1, items(0, 2, 0));
    loader->wantAlso(1, { paths[5], 5, 0, QSize(40, 30) });
    loader->wantAlso(1, { paths[5], 5, 0, QSize(40, 30) });
    loader->wantAlso(7, { paths[6], 6, 0, QSize(40, 30) }); // from another list: ignored
    EXPECT_EQ(queuedPositions(), (Strings { "0", "1", "5" }));
    EXPECT_TRUE(loader->pending(paths[5]));
    runAll();
    EXPECT_FALSE(loader->pending(paths[5]));
}

TEST_F(ThumbLoaderTest, TheBudgetEvictsTheFarthestPageFirst)
{
    // Every photo costs the same; the budget holds three pages of three.
    loader->want(1, items(0, 1, 0));
    runAll();
    const std::size_t each = loader->cache().bytes();
    ASSERT_GT(each, 0u);
    makeLoader(9 * each);

    for (int start : { 0, 3, 6, 9 }) {
        loader->want(1, items(start, 3, 0));
        runAll();
    }
    EXPECT_EQ(loader->cache().size(), 9u);
    // Shown: page 9; the farthest page (0) went.
    EXPECT_EQ(loader->find(paths[0]), nullptr);
    EXPECT_EQ(loader->find(paths[2]), nullptr);
    EXPECT_NE(loader->find(paths[3]), nullptr);
    EXPECT_NE(loader->find(paths[11]), nullptr);

    // Back at page 0: page 9 is now the farthest and goes first.
    loader->want(1, items(0, 3, 0));
    runAll();
    EXPECT_NE(loader->find(paths[0]), nullptr);
    EXPECT_NE(loader->find(paths[3]), nullptr);
    EXPECT_EQ(loader->find(paths[9]), nullptr);
    EXPECT_LE(loader->cache().bytes(), loader->cache().budget());
}

TEST_F(ThumbLoaderTest, TheViewsWorkComesFirstAndNeitherClientWipesTheOther)
{
    loader->want(1, page(0));
    loader->want(LoaderClient::View, 1, around(4));
    EXPECT_EQ(queuedJobs(), (Strings { "p4", "p5", "p3", "t0", "t1", "t2", "t3", "t4", "t5" }));

    // The grid moves on: the view's pictures stay wanted, and first.
    loader->want(1, page(3));
    EXPECT_EQ(
        queuedJobs(), (Strings { "p4", "p5", "p3", "t3", "t4", "t5", "t6", "t7", "t8", "t0", "t1", "t2" }));
    // One step on, the photo being decoded stays wanted as the one before...
    auto shown = run->take();
    ASSERT_EQ(shown->path, paths[4]);
    loader->want(LoaderClient::View, 1, around(5));
    EXPECT_FALSE(shown->cancelled->load());
    EXPECT_EQ(queuedJobs().front(), "p5");
    // ... three steps on, its decode is stopped, its late result dropped, and the new photo first.
    loader->want(LoaderClient::View, 1, around(7));
    EXPECT_TRUE(shown->cancelled->load());
    EXPECT_EQ(
        queuedJobs(), (Strings { "p7", "p8", "p6", "t3", "t4", "t5", "t6", "t7", "t8", "t0", "t1", "t2" }));
    run->finish(*shown);
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.empty());

    // The view closes: only the grid's work is left, and the grid's page alone counts as shown.
    loader->want(LoaderClient::View, 1, {});
    EXPECT_EQ(queuedJobs(), (Strings { "t3", "t4", "t5", "t6", "t7", "t8", "t0", "t1", "t2" }));
    EXPECT_EQ(loader->shownPending(), 3);
}

TEST_F(ThumbLoaderTest, APhotoKeepsItsThumbnailAndItsPictureForTheViewApart)
{
    writeSolidJpeg(paths[0], 320, 240, { 10, 200, 30 });
    loader->want(1, items(0, 1, 0));
    loader->want(LoaderClient::View, 1, around(0));
    runAll();
    // The view's picture comes first as decoded, then stretched; the neighbour is as small as it
    // fits, and needs no stretch.
    EXPECT_EQ(events, (Strings { "preview 0", "preview 0", "preview 1", "ready 0", "shown done" }));
    const ThumbEntry* thumbnail = loader->find(paths[0]);
    const ThumbEntry* preview = loader->findPreview(paths[0]);
    ASSERT_NE(thumbnail, nullptr);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(thumbnail->picture.size(), QSize(80, 60));
    EXPECT_EQ(thumbnail->stretched.size(), QSize(40, 30));
    // 320 x 240 fitted into 100 x 100 is 100 x 75: 3/8 (120 x 90) is the least that covers it.
    EXPECT_EQ(preview->eighths, 3);
    EXPECT_EQ(preview->picture.size(), QSize(120, 90));
    EXPECT_EQ(preview->stretched.size(), QSize(100, 75));
    EXPECT_EQ(preview->photoSize, QSize(320, 240));
    EXPECT_EQ(lastPreview.photoSize, QSize(64, 48)); // the neighbour, smaller than the view
}

TEST_F(ThumbLoaderTest, TheViewsPictureIsDecodedAgainOnlyWhenItsScaleNoLongerCovers)
{
    // How the photo was taken stays with its picture, made again or only stretched anew.
    writeBytes(paths[0],
        withSegment(encodeSolidJpeg(320, 240, { 10, 200, 30 }),
            exifFieldsSegment({}, { ExifField::rational(0x829A, 1, 30) })));
    const auto shownOnly = [&](QSize view, bool full) {
        auto wanted = around(0, view, full);
        wanted.resize(1);
        return wanted;
    };
    struct Step {
        QSize view;
        bool full;
        long decodes; // in all, after the step
        int eighths;
        QSize stretched;
    };
    const Step steps[] = {
        { { 100, 100 }, false, 1, 3, { 100, 75 } },
        { { 110, 110 }, false, 1, 3, { 110, 82 } }, // 3/8 still covers: stretched again only
        { { 200, 200 }, false, 2, 5, { 200, 150 } }, // 5/8 needed
        { { 100, 100 }, false, 2, 5, { 100, 75 } }, // more than enough
        { { 100, 100 }, true, 3, 8, { 100, 75 } }, // 100 %
        { { 400, 400 }, false, 3, 8, { 320, 240 } }, // the whole photo, never enlarged
    };
    for (const Step& step : steps) {
        loader->want(LoaderClient::View, 1, shownOnly(step.view, step.full));
        runAll();
        const ThumbEntry* preview = loader->findPreview(paths[0]);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(loader->decodeCount(), step.decodes) << step.view.width() << (step.full ? " full" : "");
        EXPECT_EQ(preview->eighths, step.eighths) << step.view.width();
        EXPECT_EQ(preview->stretched.size(), step.stretched) << step.view.width();
        EXPECT_EQ(shootingLine(preview->shooting), "1/30 s") << step.view.width();
        EXPECT_EQ(shootingLine(lastPreview.shooting), "1/30 s") << step.view.width();
    }
}

TEST_F(ThumbLoaderTest, ABrokenPhotoInTheViewIsToldToTheViewOnly)
{
    writeBytes(paths[1], "not a jpeg");
    loader->want(1, items(0, 1, 0));
    loader->want(LoaderClient::View, 1, around(1));
    runAll();
    EXPECT_EQ(events,
        (Strings { "preview 1 Wrong image format", "preview 2", "preview 0", "ready 0", "shown done" }));
    EXPECT_TRUE(loader->findPreview(paths[1])->failed());
    EXPECT_EQ(loader->find(paths[1]), nullptr);
    // Known now: asking again decodes nothing.
    events.clear();
    loader->want(LoaderClient::View, 1, around(1));
    EXPECT_TRUE(queuedJobs().empty());
    runAll();
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(loader->idle());
}

TEST_F(ThumbLoaderTest, PicturesForAClosedViewGoBeforeTheGridsThumbnails)
{
    loader->want(1, items(0, 1, 0));
    runAll();
    const std::size_t each = loader->cache().bytes();
    makeLoader(7 * each);
    // The view's pictures of these small photos (64 x 48 in a larger view) cost what a thumbnail
    // with its stretch costs, give or take; the budget holds about seven of either.
    loader->want(1, items(0, 3, 0));
    loader->want(LoaderClient::View, 1, around(1, QSize(40, 30)));
    runAll();
    ASSERT_NE(loader->findPreview(paths[0]), nullptr);
    loader->want(LoaderClient::View, 1, {});
    loader->want(1, items(3, 3, 0));
    runAll();
    loader->want(1, items(6, 3, 0));
    runAll();
    // The closed view's pictures went first; then the grid's farthest page.
    EXPECT_EQ(loader->findPreview(paths[0]), nullptr);
    EXPECT_EQ(loader->findPreview(paths[1]), nullptr);
    EXPECT_EQ(loader->findPreview(paths[2]), nullptr);
    EXPECT_NE(loader->find(paths[8]), nullptr);
    EXPECT_NE(loader->find(paths[3]), nullptr);
    EXPECT_LE(loader->cache().bytes(), loader->cache().budget());
}

// The desktop's shared cache and the camera's own thumbnails, with a cache of the test's own.
class ThumbLoaderSharedTest : public ThumbLoaderTest {
protected:
    ThumbLoaderSharedTest() { useShared(); }
    void useShared() { loader->setSharedThumbnails(shared); }
    // A photo of four coloured quarters, so that a turn or a mirror shows.
    static std::string quarters(int width, int height)
    {
        return encodeJpeg(width, height, JpegKind::Baseline, [=](int x, int y) {
            const bool right = x >= width / 2, low = y >= height / 2;
            if (!right && !low)
                return Rgb { 220, 30, 30 };
            if (right && !low)
                return Rgb { 30, 200, 40 };
            return right ? Rgb { 240, 240, 240 } : Rgb { 30, 40, 210 };
        });
    }
    // A camera's thumbnail for a 3:2 photo: 160 x 120 with black bands above and below.
    static std::string cameraThumbnail(Rgb colour)
    {
        return encodeJpeg(160, 120, JpegKind::Baseline, [=](int, int y) {
            return y >= 7 && y < 113 ? colour : Rgb { 0, 0, 0 };
        });
    }
    static void setModified(const std::string& path, long long seconds)
    {
        const struct timespec times[2] = { { 0, UTIME_NOW }, { static_cast<time_t>(seconds), 0 } };
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    static double meanDifference(const QImage& a, const QImage& b)
    {
        double sum = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q))
                    + std::abs(qBlue(p) - qBlue(q));
            }
        return sum / (3.0 * a.width() * a.height());
    }

    // How many of photos [first, first + count) have a thumbnail of `size` in the shared cache.
    int stored(int first, int count, int size = 128) const
    {
        int found = 0;
        for (int i = first; i < first + count; ++i)
            found += QImage(QString::fromStdString(shared->thumbnailPath(paths[static_cast<std::size_t>(i)], size)))
                    .isNull()
                ? 0
                : 1;
        return found;
    }

    std::shared_ptr<const SharedThumbnails> shared
        = std::make_shared<SharedThumbnails>(temp.path() + "/thumbnails");
};

TEST_F(ThumbLoaderSharedTest, AStoredThumbnailLooksLikeTheDecodedPictureInEveryOrientation)
{
    const QSize cell(80, 60);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        writeBytes(paths[0], withSegment(quarters(640, 480), exifSegment(orientation)));
        // Each version a second apart: the cache's times are whole seconds.
        setModified(paths[0], 1700000000 + orientation);
        makeLoader(ThumbCache::defaultBudget());
        useShared();
        loader->want(1, items(0, 1, 0, cell));
        runAll();
        const ThumbEntry decoded = *loader->find(paths[0]);
        ASSERT_EQ(decoded.from, PictureFrom::Photo);
        // Upright and fitted into 128 x 128: 128 x 96, or 96 x 128 for a photo on its side.
        const QImage stored(QString::fromStdString(shared->thumbnailPath(paths[0], 128)));
        ASSERT_EQ(stored.size(), orientation >= 5 ? QSize(96, 128) : QSize(128, 96)) << orientation;
        EXPECT_EQ(
            stored.pixel(4, 4), upright(decoded.picture, orientation).scaled(stored.size()).pixel(4, 4));

        // Opened again: nothing decoded, the same picture in the cell.
        makeLoader(ThumbCache::defaultBudget());
        useShared();
        loader->want(1, items(0, 1, 0, cell));
        runAll();
        EXPECT_EQ(loader->decodeCount(), 0) << orientation;
        const ThumbEntry* again = loader->find(paths[0]);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->from, PictureFrom::Stored);
        EXPECT_EQ(again->orientation, orientation);
        EXPECT_EQ(again->photoSize, decoded.photoSize);
        EXPECT_EQ(again->picture.size(), QSize(128, 96)) << orientation; // as the photo stores it
        ASSERT_EQ(again->stretched.size(), cell);
        EXPECT_LT(meanDifference(again->stretched, decoded.stretched), 6.0) << orientation;
    }
}

TEST_F(ThumbLoaderSharedTest, UprightPicturesStandWholeInEveryOrientationAndTheFormsSwitchWithoutADecode)
{
    // The quarters' colours as the file stores them: top left, top right, bottom left, bottom right.
    const QColor red(220, 30, 30), green(30, 200, 40), blue(30, 40, 210), white(240, 240, 240);
    struct Case {
        int orientation;
        std::array<QColor, 4> upright; // the quarters once the photo is turned upright
    };
    const Case cases[] = {
        { 1, { red, green, blue, white } },
        { 2, { green, red, white, blue } },
        { 3, { white, blue, green, red } },
        { 4, { blue, white, red, green } },
        { 5, { red, blue, green, white } },
        { 6, { blue, red, white, green } },
        { 7, { white, green, blue, red } },
        { 8, { green, white, red, blue } },
    };
    const QSize cell(90, 60);
    const auto want = [&](PictureFit fit) {
        auto wanted = items(0, 1, 0, cell);
        wanted[0].fit = fit;
        loader->want(1, wanted);
    };
    const auto quartersOf = [](const QImage& image, const std::array<QColor, 4>& colours) {
        const int w = image.width(), h = image.height();
        const QPoint centres[]
            = { { w / 4, h / 4 }, { 3 * w / 4, h / 4 }, { w / 4, 3 * h / 4 }, { 3 * w / 4, 3 * h / 4 } };
        for (int i = 0; i < 4; ++i) {
            const QColor seen(image.pixel(centres[i]));
            if (std::abs(seen.red() - colours[i].red()) > 40
                || std::abs(seen.green() - colours[i].green()) > 40
                || std::abs(seen.blue() - colours[i].blue()) > 40)
                return false;
        }
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        writeBytes(paths[0],
            withSegment(quarters(640, 480), exifSegmentWithThumbnail(c.orientation, quarters(160, 120))));
        setModified(paths[0], 1700000000 + c.orientation);
        // Whole and in proportion: 4:3 in a 3:2 cell, or 3:4 once turned.
        const QSize whole = c.orientation >= 5 ? QSize(45, 60) : QSize(80, 60);

        // The camera's picture first, then the decoded one: both upright.
        makeLoader(ThumbCache::defaultBudget());
        useShared();
        want(PictureFit::Upright);
        ASSERT_TRUE(run->runNext());
        QCoreApplication::processEvents();
        const ThumbEntry* standIn = loader->find(paths[0]);
        ASSERT_TRUE(standIn && standIn->provisional());
        EXPECT_EQ(standIn->stretched.size(), whole);
        EXPECT_TRUE(quartersOf(standIn->stretched, c.upright));
        runAll();
        const ThumbEntry* decoded = loader->find(paths[0]);
        ASSERT_EQ(decoded->from, PictureFrom::Photo);
        EXPECT_EQ(decoded->stretched.size(), whole);
        EXPECT_TRUE(quartersOf(decoded->stretched, c.upright));

        // Stretched over the cell as stored, and back: the decoded picture serves both.
        want(PictureFit::Stretch);
        runAll();
        EXPECT_EQ(loader->find(paths[0])->stretched.size(), cell);
        EXPECT_TRUE(quartersOf(loader->find(paths[0])->stretched, { red, green, blue, white }));
        want(PictureFit::Upright);
        runAll();
        EXPECT_EQ(loader->find(paths[0])->stretched.size(), whole);
        EXPECT_EQ(loader->decodeCount(), 1);

        // The stored thumbnail of the next run serves the upright form as well.
        makeLoader(ThumbCache::defaultBudget());
        useShared();
        want(PictureFit::Upright);
        runAll();
        EXPECT_EQ(loader->decodeCount(), 0);
        EXPECT_EQ(loader->find(paths[0])->from, PictureFrom::Stored);
        EXPECT_EQ(loader->find(paths[0])->stretched.size(), whole);
        EXPECT_TRUE(quartersOf(loader->find(paths[0])->stretched, c.upright));
    }
}

TEST_F(ThumbLoaderSharedTest, AThumbnailOfAnotherProgramServesAndLargerCellsDecode)
{
    writeBytes(paths[0], quarters(1280, 960));
    QImage theirs(128, 96, QImage::Format_RGB32);
    theirs.fill(QColor(255, 0, 255));
    theirs.setText("Thumb::URI", QString::fromStdString(SharedThumbnails::uriOf(paths[0])));
    theirs.setText("Thumb::MTime", QString::number(fileStamp(paths[0])->modifiedSeconds));
    theirs.setText("Software", "a file manager");
    makeDir(shared->folder() + "/normal");
    ASSERT_TRUE(theirs.save(QString::fromStdString(shared->thumbnailPath(paths[0], 128)), "PNG"));

    loader->want(1, items(0, 1, 0, QSize(80, 60)));
    runAll();
    EXPECT_EQ(loader->decodeCount(), 0);
    EXPECT_EQ(loader->find(paths[0])->stretched.pixel(40, 30), QColor(255, 0, 255).rgb());

    // Cells it no longer covers (here through the screen's pixel ratio): the photo is decoded.
    auto larger = items(0, 1, 0, QSize(80, 60));
    larger[0].pixelRatio = 2;
    loader->want(1, larger);
    runAll();
    EXPECT_EQ(loader->decodeCount(), 1);
    EXPECT_EQ(loader->find(paths[0])->from, PictureFrom::Photo);
    EXPECT_NE(loader->find(paths[0])->stretched.pixel(10, 10), QColor(255, 0, 255).rgb());
    // ... and its thumbnail of the size that covers them stored: 160 x 120 at 2 is 256 x 192.
    EXPECT_EQ(QImage(QString::fromStdString(shared->thumbnailPath(paths[0], 256))).size(), QSize(256, 192));
}

TEST_F(ThumbLoaderSharedTest, ABrokenPhotoIsToldFromItsFailureEntryUntilItChanges)
{
    writeBytes(paths[1], "not a jpeg");
    loader->want(1, items(0, 2, 0));
    runAll();
    ASSERT_TRUE(shared->failure(paths[1], *fileStamp(paths[1])));

    makeLoader(ThumbCache::defaultBudget());
    useShared();
    events.clear();
    loader->want(1, items(0, 2, 0));
    runAll();
    EXPECT_EQ(events, (Strings { "ready 0", "failed 1 Wrong image format", "shown done" }));
    EXPECT_EQ(loader->find(paths[1])->from, PictureFrom::Stored);

    // A photo whose file changed is read again.
    writeSolidJpeg(paths[1], 64, 48, { 1, 2, 3 });
    setModified(paths[1], fileStamp(paths[1])->modifiedSeconds + 10);
    events.clear();
    loader->want(1, items(0, 2, 0));
    runAll();
    EXPECT_EQ(events, (Strings { "ready 1", "shown done" }));
    EXPECT_EQ(loader->find(paths[1])->from, PictureFrom::Photo);
}

TEST_F(ThumbLoaderSharedTest, TheCamerasThumbnailsStandInForTheWholePageBeforeAnyDecode)
{
    for (int i = 0; i < 3; ++i)
        writeBytes(paths[static_cast<std::size_t>(i)],
            withSegment(encodeSolidJpeg(600, 400, { 10, 10, 250 }),
                exifSegmentWithThumbnail(1, cameraThumbnail({ 250, 250, 10 }), i == 1)));
    loader->want(1, items(0, 4, 0)); // photo 3 has no thumbnail of its own
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(run->runNext());
    QCoreApplication::processEvents();
    EXPECT_EQ(events, (Strings { "ready 0", "ready 1", "ready 2" }));
    EXPECT_EQ(loader->decodeCount(), 0);
    for (int i = 0; i < 3; ++i) {
        const ThumbEntry* standIn = loader->find(paths[static_cast<std::size_t>(i)]);
        ASSERT_NE(standIn, nullptr);
        EXPECT_TRUE(standIn->provisional());
        EXPECT_EQ(standIn->picture.size(), QSize(160, 106)); // the bands cut away
        EXPECT_EQ(standIn->stretched.size(), QSize(40, 30));
        EXPECT_GT(qRed(standIn->stretched.pixel(20, 1)), 200); // yellow up to the edge
        EXPECT_TRUE(loader->pending(paths[static_cast<std::size_t>(i)]));
    }
    EXPECT_EQ(loader->shownPending(), 4);
    // The rest of the look-ups (photo 3 decodes at once: it has nothing to show), then the decodes.
    events.clear();
    runAll();
    EXPECT_EQ(events, (Strings { "ready 3", "ready 0", "ready 1", "ready 2", "shown done" }));
    EXPECT_EQ(loader->decodeCount(), 4);
    for (int i = 0; i < 3; ++i) {
        const ThumbEntry* decoded = loader->find(paths[static_cast<std::size_t>(i)]);
        EXPECT_FALSE(decoded->provisional());
        EXPECT_LT(qRed(decoded->stretched.pixel(20, 15)), 60); // the photo's own blue
    }
}

// The camera's picture stands in while the photo's own decode is far off; when this machine
// decodes such a file within a frame, the decode comes in its place and the cell is painted once.
TEST_F(ThumbLoaderSharedTest, TheCamerasPictureStandsInOnlyForADecodeLongerThanAFrame)
{
    writeBytes(paths[0],
        withSegment(encodeSolidJpeg(600, 400, { 10, 10, 250 }),
            exifSegmentWithThumbnail(1, cameraThumbnail({ 250, 250, 10 }))));
    const std::int64_t bytes = fileStamp(paths[0])->size;
    struct Case {
        const char* what;
        std::optional<double> decodeMs; // a decode of a file as large took this long before
        bool standIn;
    };
    const Case cases[] = {
        { "nothing decoded yet", std::nullopt, true },
        { "decodes of two frames", 2 * DecodePace::kFrameMs, true },
        { "decodes of a third of a frame", DecodePace::kFrameMs / 3, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(shared->folder()); // each a first visit
        makeLoader(ThumbCache::defaultBudget());
        useShared();
        events.clear();
        if (c.decodeMs)
            loader->decodePace().note(bytes, *c.decodeMs);
        loader->want(1, items(0, 1, 0));
        ASSERT_TRUE(run->runNext());
        QCoreApplication::processEvents();
        const ThumbEntry* first = loader->find(paths[0]);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->provisional(), c.standIn);
        EXPECT_EQ(loader->decodeCount(), c.standIn ? 0 : 1);
        runAll();
        const Strings expected = c.standIn ? Strings { "ready 0", "ready 0", "shown done" }
                                           : Strings { "ready 0", "shown done" };
        EXPECT_EQ(events, expected);
        EXPECT_EQ(loader->find(paths[0])->from, PictureFrom::Photo);
    }
}

TEST_F(ThumbLoaderSharedTest, AStandInWhoseDecodeWasStoppedIsDecodedOnTheNextVisit)
{
    writeBytes(paths[0],
        withSegment(encodeSolidJpeg(600, 400, { 10, 10, 250 }),
            exifSegmentWithThumbnail(1, cameraThumbnail({ 250, 250, 10 }))));
    loader->want(1, items(0, 1, 0));
    ASSERT_TRUE(run->runNext());
    QCoreApplication::processEvents();
    ASSERT_TRUE(loader->find(paths[0])->provisional());
    loader->want(1, items(3, 1, 0)); // moved on before the decode ran
    runAll();
    loader->want(1, items(0, 1, 0));
    EXPECT_EQ(queuedPositions(), Strings { "0" });
    runAll();
    EXPECT_FALSE(loader->find(paths[0])->provisional());
}

TEST_F(ThumbLoaderSharedTest, TheDecodingThreadsStoreThumbnailsOnceThePicturesAreOut)
{
    for (int i = 0; i < 4; ++i)
        writeBytes(paths[static_cast<std::size_t>(i)], quarters(640, 480));
    const auto storedCount = [&] { return stored(0, 4); };
    {
        ThumbLoader threaded(std::make_unique<ThreadPoolExecutor>(1));
        threaded.setSharedThumbnails(shared);
        threaded.want(1, items(0, 4, 0, QSize(80, 60)));
        while (!threaded.idle())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        for (int wait = 0; wait < 500 && storedCount() < 4; ++wait)
            QThread::msleep(10);
        EXPECT_EQ(storedCount(), 4);
    }
    // A loader that goes while its thread still has thumbnails to write goes at once all the same.
    for (int i = 0; i < 4; ++i)
        writeBytes(paths[static_cast<std::size_t>(4 + i)], quarters(640, 480));
    ThumbLoader leaving(std::make_unique<ThreadPoolExecutor>(1));
    leaving.setSharedThumbnails(shared);
    leaving.want(1, items(4, 4, 0, QSize(80, 60)));
    while (!leaving.idle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The thumbnail size stored for the desktop's cache is the smallest that the same cells want on
// the next visit, in device pixels, in both of the grid's forms.
TEST(StoredThumbnailSizeTest, IsTheSmallestStandardSizeCoveringTheCellInDevicePixels)
{
    struct Case {
        const char* what;
        QSize photo;
        int orientation;
        QSize cell;
        double pixelRatio;
        int size;
    };
    const Case cases[] = {
        { "the designed window's cells", { 6000, 4000 }, 1, { 160, 117 }, 1.0, 256 },
        { "a full screen's cells (256 x 171 is short of 384)", { 6000, 4000 }, 1, { 384, 232 }, 1.0, 512 },
        { "the same cells at twice the pixels", { 6000, 4000 }, 1, { 384, 232 }, 2.0, 1024 },
        { "half the cells at twice the pixels", { 6000, 4000 }, 1, { 192, 116 }, 2.0, 512 },
        { "a fractional ratio", { 6000, 4000 }, 1, { 300, 200 }, 1.5, 512 },
        { "small cells", { 6000, 4000 }, 1, { 100, 80 }, 1.0, 128 },
        { "a tall cell, fitted upright", { 6000, 4000 }, 1, { 200, 400 }, 1.0, 1024 },
        { "a photo on its side", { 4000, 6000 }, 6, { 384, 232 }, 1.0, 512 },
        { "cells larger than any thumbnail", { 6000, 4000 }, 1, { 1000, 700 }, 2.0, 0 },
        { "a photo smaller than the cells: held whole", { 200, 150 }, 1, { 384, 232 }, 1.0, 256 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(storedThumbnailSize(c.photo, c.orientation, c.cell, c.pixelRatio), c.size) << c.what;
}

// A window maximised right after it opened its folder: the decodes under way were asked for the
// small cells. Each is stretched once, for the cells it ends in, and stored at the size those
// cells want, so that the next visit decodes nothing.
TEST_F(ThumbLoaderSharedTest, ADecodeUnderWayWhenTheCellsGrowIsMadeAndStoredForTheNewCells)
{
    writeBytes(paths[0], quarters(1280, 960)); // decoded at 320 x 240
    const QSize small(60, 45), large(150, 110); // covered by 128 x 96, and by 256 x 192
    loader->want(1, items(0, 1, 0, small));
    const auto decode = run->take();
    ASSERT_TRUE(decode);
    loader->want(1, items(0, 1, 0, large));
    run->finish(*decode);
    runAll();
    EXPECT_EQ(events, (Strings { "ready 0", "shown done" })); // one picture, no second stretch
    const ThumbEntry* entry = loader->find(paths[0]);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->cell, large);
    EXPECT_EQ(entry->stretched.size(), large);
    EXPECT_TRUE(QImage(QString::fromStdString(shared->thumbnailPath(paths[0], 128))).isNull());
    EXPECT_EQ(QImage(QString::fromStdString(shared->thumbnailPath(paths[0], 256))).size(), QSize(256, 192));

    makeLoader(ThumbCache::defaultBudget());
    useShared();
    loader->want(1, items(0, 1, 0, large));
    runAll();
    EXPECT_EQ(loader->decodeCount(), 0);
    ASSERT_NE(loader->find(paths[0]), nullptr);
    EXPECT_EQ(loader->find(paths[0])->from, PictureFrom::Stored);
    EXPECT_EQ(loader->find(paths[0])->stretched.size(), large);
}

// The thumbnails' writes wait until the shown page is full, and then until the pages ahead are
// decoded; they all get written, and the next visit decodes none of the photos.
TEST_F(ThumbLoaderSharedTest, ThumbnailsAreWrittenOnceThePageIsFullAndServeTheNextVisit)
{
    for (int i = 0; i < 6; ++i)
        writeBytes(paths[static_cast<std::size_t>(i)], quarters(640, 480));
    const auto written = [&] { return stored(0, 6); };
    const auto queuedWrites = [&] {
        int count = 0;
        for (const auto& job : run->queue().drain()) {
            count += job.whenCalm ? 1 : 0;
            run->queue().push(job);
        }
        return count;
    };
    loader->want(1, page(0, QSize(80, 60))); // three shown, three ahead
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(run->runNext());
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(queuedWrites(), 0); // a cell of the page still waits
    ASSERT_TRUE(run->runNext());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_GT(queuedWrites(), 0);
    EXPECT_EQ(queuedPositions(), (Strings { "3", "4", "5" })); // the page ahead first
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(run->runNext());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(written(), 0);
    runAll();
    EXPECT_EQ(written(), 6);
    EXPECT_TRUE(loader->idle());

    makeLoader(ThumbCache::defaultBudget());
    useShared();
    loader->want(1, page(0, QSize(80, 60)));
    runAll();
    EXPECT_EQ(loader->decodeCount(), 0);
}

TEST_F(ThumbLoaderTest, PanesOfAComparisonAreAllShownAndStayBeyondTheBudget)
{
    for (int i = 0; i < 6; ++i)
        writeSolidJpeg(paths[static_cast<std::size_t>(i)], 320, 240, { 10, 200, 30 });
    // Four panes at 100 % (tier 0), the active photo's neighbour ahead (tier 1).
    const auto panes = [&](std::vector<int> shown, int ahead) {
        std::vector<ThumbWant> wanted;
        for (int i : shown)
            wanted.push_back({ paths[static_cast<std::size_t>(i)], i, 0, {}, PictureKind::Preview,
                { QSize(100, 100), true } });
        wanted.push_back({ paths[static_cast<std::size_t>(ahead)], ahead, 1, {}, PictureKind::Preview,
            { QSize(100, 100), false } });
        return wanted;
    };
    loader->want(LoaderClient::View, 1, { panes({ 0 }, 1).front() });
    runAll();
    const std::size_t each = loader->cache().bytes();
    // Room for two full pictures: the four panes' must all stay all the same.
    makeLoader(2 * each + each / 2);
    loader->want(LoaderClient::View, 1, panes({ 3, 0, 1, 2 }, 4));
    // The panes come first, in the order given, and then what lies ahead.
    EXPECT_EQ(queuedJobs(), (Strings { "p3", "p0", "p1", "p2", "p4" }));
    runAll();
    for (int i : { 0, 1, 2, 3 }) {
        const ThumbEntry* pane = loader->findPreview(paths[static_cast<std::size_t>(i)]);
        ASSERT_NE(pane, nullptr) << i;
        EXPECT_EQ(pane->eighths, 8) << i;
    }
    EXPECT_EQ(loader->findPreview(paths[4]), nullptr); // no room left for it
    const long decodes = loader->decodeCount();
    // Asked again, nothing is decoded again.
    loader->want(LoaderClient::View, 1, panes({ 3, 0, 1, 2 }, 4));
    runAll();
    EXPECT_EQ(loader->decodeCount(), decodes + 1); // the neighbour only
    // The active pane steps on: the photo it showed is no longer shown and goes; the others stay,
    // though older.
    loader->want(LoaderClient::View, 1, panes({ 4, 0, 1, 2 }, 5));
    runAll();
    EXPECT_EQ(loader->findPreview(paths[3]), nullptr);
    for (int i : { 0, 1, 2, 4 })
        EXPECT_NE(loader->findPreview(paths[static_cast<std::size_t>(i)]), nullptr) << i;
    // Fitted again: each pane's full picture serves the fitted one, without a decode.
    const long before = loader->decodeCount();
    std::vector<ThumbWant> fitted = panes({ 4, 0, 1, 2 }, 5);
    for (auto& item : fitted)
        item.target.fullSize = false;
    loader->want(LoaderClient::View, 1, fitted);
    runAll();
    EXPECT_LE(loader->decodeCount(), before + 1); // the neighbour, when it had gone
    EXPECT_EQ(loader->findPreview(paths[0])->stretched.size(), QSize(100, 75));
    // Closed: nothing is shown any more, and the cache comes back within its budget.
    loader->want(LoaderClient::View, 1, {});
    loader->want(1, items(6, 1, 0));
    runAll();
    EXPECT_LE(loader->cache().bytes(), loader->cache().budget());
}

} // namespace
} // namespace pelamira::test
