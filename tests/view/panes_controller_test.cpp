/*
 * Drives PanesController through its screens without a window. The fixture opens a session on six
 * files in a temporary folder and gives the controller a fake grid, one fake view for a single
 * photo and another for compare; the fakes record what they are told and the tests read it back.
 * Background jobs wait in a manual executor until runAll, so a test can look at the panes before
 * or after the work is done. Two tests follow the screens and the grid's current cell; the last
 * writes real pictures and follows their measures.
 */
#include "view/panes_controller.h"

#include "session/sorting_session.h"
#include "support/jpeg_fixtures.h"
#include "support/manual_executor.h"
#include "support/manual_timer.h"
#include "support/temp_dir.h"
#include "thumbs/thumb_loader.h"
#include "view/inspector.h"
#include "view/panes_view.h"
#include "view/picture_inspection.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

namespace pelamira {
namespace {

using test::TempDir;

// Panes that only remember what they were told.
class FakeView : public PanesView {
public:
    struct Pane {
        QString fileName;
        QString place;
        std::array<bool, 6> ticks {};
        QImage picture;
        QString shooting;
        std::shared_ptr<const Inspection> inspection;
    };
    void setPaneCount(int count) override
    {
        // Blanks every pane, kept ones too, and makes the first active, so an active pane chosen
        // before the count is set would be lost.
        panes.assign(static_cast<std::size_t>(count), {});
        active = 0;
    }
    int paneCount() const override { return static_cast<int>(panes.size()); }
    int activePane() const override { return active; }
    void setActivePane(int pane) override { active = pane; }
    void showPhoto(int pane, const QString& fileName, const QString& place) override
    {
        // Replaces the whole pane, so the last photo's ticks, picture, shooting line and
        // inspection go with it. What a test finds there afterwards was set for the new photo.
        at(pane) = { fileName, place, {} };
    }
    void setPlace(int pane, const QString& place) override { at(pane).place = place; }
    void setBurst(int, const QString&) override { }
    void setCategories(int pane, const std::array<QString, 6>&, const std::array<bool, 6>& ticks) override
    {
        at(pane).ticks = ticks;
    }
    void setPicture(int pane, const QImage& picture, const QImage&, QSize) override { at(pane).picture = picture; }
    void setStandIn(int, const QImage&, QSize) override { }
    void setFailure(int, const QString&) override { }
    void setShooting(int pane, const QString& line) override { at(pane).shooting = line; }
    void setInspection(int pane, std::shared_ptr<const Inspection> inspection) override
    {
        at(pane).inspection = std::move(inspection);
    }
    void setInspectToggles(const InspectToggles& shown) override { toggles = shown; }
    QImage shownPicture(int pane) const override
    {
        return pane < paneCount() ? panes[static_cast<std::size_t>(pane)].picture : QImage();
    }
    // This answer and the next are fixed, whatever pictures were set before.
    bool showsPicture(int) const override { return false; }
    bool showsStandIn(int) const override { return false; }
    const QString& failure(int) const override { return none; }
    QSize pictureArea(int) const override { return QSize(800, 600); }
    QSize photoSize(int) const override { return {}; }
    bool actualSize() const override { return false; }

    // Takes the four digits out of each file name, "IMG_0001.JPG" giving "0001", and joins them by
    // spaces in the order of the panes.
    std::string names() const
    {
        std::string text;
        for (const Pane& pane : panes)
            text += (text.empty() ? "" : " ") + pane.fileName.mid(4, 4).toStdString();
        return text;
    }
    // Grows the list to reach the pane asked for, so a test reading a pane that was never filled
    // gets a blank one with a null inspection. Growing may move the panes, so a reference holds
    // only until then.
    Pane& at(int pane)
    {
        if (pane >= paneCount())
            panes.resize(static_cast<std::size_t>(pane) + 1);
        return panes[static_cast<std::size_t>(pane)];
    }

    std::vector<Pane> panes;
    int active = 0;
    // failure() returns a reference, so the empty text has to live as long as the view.
    QString none;
    InspectToggles toggles;
};

// A grid of the session's photos: its current cell is a place in the photos shown.
class FakeHost : public PanesHost {
public:
    explicit FakeHost(SortingSession& session)
        : session(session)
    {
    }
    long long gridPhoto() const override { return session.photoAt(current); }
    // Moves the current cell but leaves the range alone, so a collapse of the range can be told
    // from a mere move.
    void showPositionInGrid(long long position) override { current = position; }
    GridRange gridRange() const override { return range; }
    void putBackGridRange(const GridRange& back) override { putBack.push_back(back.cells); }
    // The fake grid is a single row: with cell 1 current, the range becomes column 1, row 0, one
    // cell wide.
    void collapseGridRange() override { range.cells = QRect(static_cast<int>(current), 0, 1, 1); }
    void screenChanged(Screen screen) override { screens.push_back(screen); }
    std::array<QString, 6> categoryNames() const override { return {}; }
    QString burstText(long long) const override { return {}; }
    void tickPhotos(int digit, std::vector<long long> photos) override
    {
        // The session is changed for real, and the photos are noted as well, one list for each
        // call.
        session.toggleCategory(digit, photos);
        ticked.push_back(photos);
    }
    void gridPicturesChanged() override { ++gridAsks; }
    void inspectTogglesChanged(const InspectToggles& toggles) override { kept.push_back(toggles); }

    SortingSession& session;
    long long current = 0;
    // Starts three cells wide, so that opening one photo visibly collapses it.
    GridRange range { 0, QRect(0, 0, 3, 1) };
    std::vector<Screen> screens;
    std::vector<QRect> putBack;
    std::vector<std::vector<long long>> ticked;
    int gridAsks = 0;
    // One entry for each time the host is told, so an unchanged size shows that a key was ignored.
    std::vector<InspectToggles> kept;
};

class PanesControllerTest : public ::testing::Test {
protected:
    PanesControllerTest()
        : loader(executor(run))
    {
        const std::string folder = temp.file("photos");
        test::makeDir(folder);
        for (int i = 0; i < 6; ++i)
            test::writeBytes(folder + "/IMG_000" + std::to_string(i) + ".JPG", "");
        session = std::make_unique<SortingSession>(StateStore(temp.file("state")));
        session->setSaveTimer(timer, [](const SelectionKeeper::Saved&) {});
        // Brings the session to an opened folder step by step: the folder, its list of photos,
        // then the selection, whose names are handed straight back as the ones shown.
        session->setSourceDir(folder);
        session->listPhotos(folder + "/*.JPG");
        session->namesShown(session->openSelection([](const std::string&) { return false; }).names);
        session->opened();
        // Made last, since the host keeps a reference to the session and the controller is given
        // both.
        host = std::make_unique<FakeHost>(*session);
        panes = std::make_unique<PanesController>(*host, one, several, *session, loader);
    }

    // The loader takes ownership of the executor; the plain pointer left in "to" lets the tests
    // run its jobs, and is good only while the executor lives.
    static std::unique_ptr<test::ManualExecutor> executor(test::ManualExecutor*& to)
    {
        auto made = std::make_unique<test::ManualExecutor>();
        to = made.get();
        return made;
    }
    // Runs every job waiting, the loader's and the inspector's, and hands their results over.
    void runAll()
    {
        // Events are handled before the first job and after each one, because a result handed over
        // may queue another job, which the loop then finds.
        QCoreApplication::processEvents();
        while (run->runNext())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Members are destroyed from the last to the first: the controller goes before the views,
    // host, session and loader it was given, and the temporary folder goes at the end.
    TempDir temp;
    test::ManualTimer timer;
    // Must stay above the loader. Members are initialized in this order, and the loader's
    // initializer fills the pointer in; declared below it, the pointer would be set back to null.
    test::ManualExecutor* run = nullptr;
    ThumbLoader loader;
    std::unique_ptr<SortingSession> session;
    std::unique_ptr<FakeHost> host;
    FakeView one;
    FakeView several;
    std::unique_ptr<PanesController> panes;
};

// Grid -> one photo -> grid -> compare -> one photo over compare -> compare -> grid, the keys of the
// panes on the way: each screen shows what it must, and the grid's current cell follows.
TEST_F(PanesControllerTest, ScreensFollowOneAnotherAndTheGridFollowsThePhotoSeen)
{
    EXPECT_EQ(panes->screen(), Screen::Grid);
    host->current = 1;
    panes->openPhoto();
    EXPECT_EQ(panes->screen(), Screen::Photo);
    EXPECT_EQ(one.names(), "0001");
    // Photos are numbered from 0 but the place shown counts from 1, so photo 1 is "2 / 6".
    EXPECT_EQ(one.panes[0].place.toStdString(), "2 / 6");
    EXPECT_EQ(host->range.cells, QRect(1, 0, 1, 1)) << "the view files one photo";

    panes->keyPressed(KeyAction::Step, static_cast<int>(PaneStep::Next));
    EXPECT_EQ(host->current, 2);
    EXPECT_EQ(one.names(), "0002");
    panes->keyPressed(KeyAction::Step, static_cast<int>(PaneStep::Last));
    EXPECT_EQ(one.names(), "0005");
    panes->keyPressed(KeyAction::Step, static_cast<int>(PaneStep::Next));
    EXPECT_EQ(host->current, 5) << "no step past the last photo";
    panes->keyPressed(KeyAction::Tick, 3);
    EXPECT_EQ(host->ticked, (std::vector<std::vector<long long>> { { 5 } }));
    EXPECT_EQ(panes->shownPhotos(), (std::vector<long long> { 5 }));
    panes->keyPressed(KeyAction::Close, 0);
    EXPECT_EQ(panes->screen(), Screen::Grid);
    EXPECT_TRUE(panes->shownPhotos().empty());

    // The visit to a single photo collapsed the range, so it is set again, to cells 1 to 3, for
    // compare to remember.
    host->range = { 0, QRect(1, 0, 3, 1) };
    host->current = 1;
    // The second argument is a photo, not a pane: photo 2 stands in the pane with index 1, which
    // becomes the active one.
    panes->openCompare({ 1, 2, 3 }, 2);
    EXPECT_EQ(panes->screen(), Screen::Compare);
    EXPECT_EQ(several.names(), "0001 0002 0003");
    EXPECT_EQ(several.active, 1);
    EXPECT_EQ(host->current, 2) << "the grid's current cell is the active photo's";
    panes->keyPressed(KeyAction::Step, static_cast<int>(PaneStep::Next));
    // Only the active pane steps, from photo 2 to 3, even though its neighbour already shows 3.
    EXPECT_EQ(panes->comparedPhotos(), (std::vector<long long> { 1, 3, 3 }));
    EXPECT_EQ(host->current, 3);
    panes->keyPressed(KeyAction::Tick, 1);
    // Photo 3 now stands in two panes, yet the tick names it once.
    EXPECT_EQ(host->ticked.back(), (std::vector<long long> { 3 }));

    panes->keyPressed(KeyAction::OpenFromCompare, 0);
    EXPECT_EQ(panes->screen(), Screen::PhotoOverCompare);
    EXPECT_EQ(one.names(), "0003");
    panes->keyPressed(KeyAction::Step, static_cast<int>(PaneStep::Next));
    EXPECT_EQ(one.names(), "0004");
    EXPECT_EQ(panes->comparedPhotos(), (std::vector<long long> { 1, 3, 3 })) << "the panes stay as they were";

    panes->keyPressed(KeyAction::Close, 0);
    EXPECT_EQ(panes->screen(), Screen::Compare);
    EXPECT_EQ(host->current, 3) << "back at the active photo";
    panes->doubleClicked();
    EXPECT_EQ(panes->screen(), Screen::PhotoOverCompare);
    panes->keyPressed(KeyAction::Close, 0);
    panes->keyPressed(KeyAction::Close, 0);
    EXPECT_EQ(panes->screen(), Screen::Grid);
    // A single entry: the range is put back on leaving compare for the grid, not when the large
    // view closes back to compare.
    EXPECT_EQ(host->putBack, (std::vector<QRect> { QRect(1, 0, 3, 1) })) << "the range before compare comes back";
    EXPECT_TRUE(panes->comparedPhotos().empty());

    // One entry for each change of screen; steps and ticks add none.
    EXPECT_EQ(host->screens,
        (std::vector<Screen> { Screen::Photo, Screen::Grid, Screen::Compare, Screen::PhotoOverCompare, Screen::Compare,
            Screen::PhotoOverCompare, Screen::Compare, Screen::Grid }));
}

// Going to the grid from a photo opened over compare takes one call, without a stop at compare,
// and forgets the compared photos.
TEST_F(PanesControllerTest, AChangeOfFolderLeavesAnyScreenForTheGridAndNothingOpensOnAnEmptyCell)
{
    panes->openCompare({ 0, 1 }, 0);
    panes->keyPressed(KeyAction::OpenFromCompare, 0);
    ASSERT_EQ(panes->screen(), Screen::PhotoOverCompare);
    panes->toGrid();
    EXPECT_EQ(panes->screen(), Screen::Grid);
    EXPECT_TRUE(panes->comparedPhotos().empty());

    // Six photos fill places 0 to 5, so 6 is the first cell without one.
    host->current = 6; // past the last photo
    panes->openPhoto();
    EXPECT_EQ(panes->screen(), Screen::Grid);
    panes->openCompare({ 2 }, 2);
    EXPECT_EQ(panes->screen(), Screen::Grid) << "one photo is nothing to compare";
}

// The measures the toggles ask for are made off the window's thread, for the photo seen and ahead
// for the photo a step comes to, which then shows its measure at once; a key adds to them, a
// measure stopped by another hand is asked for again, and with the toggles off nothing is made.
TEST_F(PanesControllerTest, TheToggledMeasuresAreMadeAheadOfAStepAndStopWithTheToggles)
{
    for (int i = 0; i < 6; ++i)
        test::writeSolidJpeg(temp.file("photos/IMG_000" + std::to_string(i) + ".JPG"), 64, 48,
            { static_cast<std::uint8_t>(40 * i), 255, 0 });
    // The pictures reach the controller as the window hands them on.
    QObject::connect(&loader, &ThumbLoader::previewReady, &loader,
        [this](const std::string& path, long long photo, const ThumbEntry& preview) {
            panes->previewArrived(path, photo, preview);
        });
    InspectToggles histogram;
    histogram.histogram = true;
    // Both views are told at once, though neither is on screen yet.
    panes->setInspectToggles(histogram);
    EXPECT_TRUE(one.toggles == histogram && several.toggles == histogram);
    host->current = 1;
    panes->openPhoto();
    runAll();
    ASSERT_TRUE(one.at(0).inspection);
    // All 3072 pixels are counted, and since each has green at 255, that one level holds them all.
    EXPECT_EQ(one.at(0).inspection->histogram.pixels, 64u * 48u);
    EXPECT_EQ(one.at(0).inspection->histogram.counts[Histogram::Green][255], 64u * 48u);
    EXPECT_EQ(panes->inspector().pendingCount(), 0u);

    // The next photo's measure was made with its picture, before the step.
    panes->step(PaneStep::Next);

    // No job has run since the step, and the step blanked the pane, so an inspection here was made
    // ahead for photo 2.
    ASSERT_TRUE(one.at(0).inspection);
    const auto& red = one.at(0).inspection->histogram.counts[Histogram::Red];
    // The mean red level tells whose measure this is: red is 40 times the photo's number, so 80
    // for photo 2 and 40 for photo 1. The tolerance leaves room for JPEG's losses.
    double sum = 0;
    for (std::size_t level = 0; level < 256; ++level)
        sum += double(level) * red[level];
    EXPECT_NEAR(sum / (64 * 48), 80, 4) << "photo 2's red";

    // A key adds the clipped areas: measured anew, the window told to keep the toggles.
    panes->keyPressed(KeyAction::Inspect, static_cast<int>(InspectToggle::Clipping));
    // The host hears of the key at once, before any job runs; the new measure has to wait for
    // runAll.
    ASSERT_FALSE(host->kept.empty());
    EXPECT_TRUE(host->kept.back().histogram && host->kept.back().clipping);
    EXPECT_TRUE(one.toggles.clipping);
    runAll();
    ASSERT_TRUE(one.at(0).inspection);
    EXPECT_EQ(one.at(0).inspection->parts, inspect::kHistogram | inspect::kClipping);
    EXPECT_DOUBLE_EQ(one.at(0).inspection->highlightShare, 1.0) << "green at 255 everywhere";

    // Side work stopped by someone else (a new folder stops all of it) is asked for again.
    panes->keyPressed(KeyAction::Inspect, static_cast<int>(InspectToggle::Peaking));
    // Called before any job has run, so the measure that the key asked for is stopped while still
    // waiting and has to be requested once more.
    loader.cancelSideJobs();
    runAll();
    ASSERT_TRUE(one.at(0).inspection);
    EXPECT_EQ(one.at(0).inspection->parts, inspect::kAll);

    // Off, nothing is measured; on the grid the keys do nothing.
    for (const InspectToggle toggle : { InspectToggle::Histogram, InspectToggle::Clipping, InspectToggle::Peaking })
        panes->keyPressed(KeyAction::Inspect, static_cast<int>(toggle));
    // The three keys have just switched their parts off again, so this step must queue no measure,
    // neither for the new photo nor ahead.
    panes->step(PaneStep::Next);
    EXPECT_EQ(panes->inspector().pendingCount(), 0u);
    EXPECT_FALSE(panes->inspectToggles().any());
    panes->closePhoto();
    // Counted after the return to the grid, so that the next key can be shown to flip nothing and
    // tell the host nothing.
    const std::size_t told = host->kept.size();
    panes->keyPressed(KeyAction::Inspect, static_cast<int>(InspectToggle::Shooting));
    EXPECT_FALSE(panes->inspectToggles().shooting);
    EXPECT_EQ(host->kept.size(), told);
}

} // namespace
} // namespace pelamira
