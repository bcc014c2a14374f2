#include "thumbs/thumb_loader.h"

#include "support/jpeg_fixtures.h"
#include "support/manual_executor.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sys/stat.h>

#include <cstdio>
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
        while (run->runNext())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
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
    EXPECT_EQ(run->queue().size(), 0u);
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
    loader->want(1, items(0, 2, 0));
    runAll();
    writeSolidJpeg(paths[1], 128, 48, { 0, 0, 0 });
    loader->want(1, items(0, 2, 0));
    EXPECT_EQ(queuedPositions(), Strings { "1" });
    runAll();
    EXPECT_EQ(loader->find(paths[1])->picture.size(), QSize(32, 12));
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
    writeSolidJpeg(paths[0], 320, 240, { 10, 200, 30 });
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
    loader->want(LoaderClient::View, 1, around(1));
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
