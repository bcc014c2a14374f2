#include "session/sorting_session.h"

#include "platform/files.h"
#include "platform/paths.h"
#include "support/environment_variable.h"
#include "support/manual_background_work.h"
#include "support/manual_timer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <random>

#include <unistd.h>

namespace pelamira {
namespace {

using test::ManualTimer;
using test::TempDir;
using test::writeBytes;

// A session on a folder of `count` photos (empty files: the session never reads them) whose
// selection file holds the lines.
class SortingSessionTest : public ::testing::Test {
protected:
    SortingSession& open(int count, const std::vector<std::string>& lines = {}, const std::string& name = "photos",
        const std::vector<std::string>& otherFiles = {})
    {
        const std::string folder = temp.file(name);
        test::makeDir(folder);
        for (const auto& other : otherFiles)
            writeBytes(folder + "/" + other, "");
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/IMG_%04d.JPG", i);
            writeBytes(folder + name, "");
        }
        if (!lines.empty()) {
            std::string bytes;
            for (const auto& line : lines)
                bytes += line + "\r\n";
            writeBytes(folder + "/SELECT.TXT", bytes);
        }
        session = std::make_unique<SortingSession>(StateStore(temp.file("state")));
        session->setSaveTimer(timer, [this](const SelectionKeeper::Saved&) { ++saves; });
        session->setSourceDir(folder);
        session->listPhotos(folder + "/*.JPG");
        const auto opened = session->openSelection([](const std::string&) { return false; });
        session->namesShown(opened.names);
        session->opened();
        return *session;
    }
    std::string flags(long long index)
    {
        return session->selectList().value(photoKey(static_cast<int>(index)));
    }
    std::vector<int> counts()
    {
        std::vector<int> result;
        for (int n = 1; n <= 6; ++n)
            result.push_back(session->counts().count(n));
        return result;
    }

    TempDir temp;
    ManualTimer timer;
    int saves = 0;
    std::unique_ptr<SortingSession> session;
};

TEST_F(SortingSessionTest, OperationsStoreWhatTheBoxesWouldAndUndoRedoThemStepByStep)
{
    // Photo 2 carries a hand-edited value whose tail and odd characters must survive.
    SortingSession& s = open(6, { "0001=0100000000", "0002=1x0000000000ab" });
    struct Step {
        const char* what;
        std::function<std::vector<long long>()> run;
        std::vector<long long> changed;
        std::vector<std::string> flags; // photos 0 ... 3 afterwards ("" for no entry)
        std::vector<int> counts;
    };
    const std::vector<Step> steps = {
        { "3 on photo 0", [&] { return s.setCategory(3, true, { 0 }); }, { 0 },
            { "0010000000", "0100000000", "1x0000000000ab", "" }, { 1, 1, 1, 0, 0, 0 } },
        { "2 toggled on a range where photo 1 has it",
            [&] {
                return s.toggleCategory(2, { 0, 1, 2, 3 });
            },
            { 0, 2, 3 }, { "0110000000", "0100000000", "110000000000ab", "0100000000" },
            { 1, 4, 1, 0, 0, 0 } },
        { "2 toggled again: all have it, all lose it",
            [&] {
                return s.toggleCategory(2, { 0, 1, 2, 3 });
            },
            { 0, 1, 2, 3 }, { "0010000000", "0000000000", "100000000000ab", "0000000000" },
            { 1, 0, 1, 0, 0, 0 } },
        { "0 on photos 0 and 2",
            [&] {
                return s.clearPhotos({ 0, 2, 3 });
            },
            { 0, 2 }, { "0000000000", "0000000000", "000000000000ab", "0000000000" }, { 0, 0, 0, 0, 0, 0 } },
    };
    for (const auto& step : steps) {
        EXPECT_EQ(step.run(), step.changed) << step.what;
        for (long long i = 0; i < 4; ++i)
            EXPECT_EQ(flags(i), step.flags[static_cast<std::size_t>(i)]) << step.what << " photo " << i;
        EXPECT_EQ(counts(), step.counts) << step.what;
    }
    // Back through every step: each brings the flags and counts of the step before (a photo that
    // had no entry is left with zeros, as a cleared box leaves it).
    const auto noEntryAsZeros = [](const std::string& value) { return value.empty() ? "0000000000" : value; };
    for (std::size_t k = steps.size(); k-- > 1;) {
        const auto replayed = s.undo();
        ASSERT_TRUE(replayed.done);
        EXPECT_EQ(replayed.photos, steps[k].changed) << "undo " << steps[k].what;
        for (long long i = 0; i < 4; ++i)
            EXPECT_EQ(
                noEntryAsZeros(flags(i)), noEntryAsZeros(steps[k - 1].flags[static_cast<std::size_t>(i)]))
                << "undo " << steps[k].what;
        EXPECT_EQ(counts(), steps[k - 1].counts) << "undo " << steps[k].what;
    }
    // The first step, on a photo without an entry, leaves the zeros a cleared box leaves.
    s.undo();
    EXPECT_EQ(flags(0), "0000000000");
    EXPECT_FALSE(s.canUndo());
    EXPECT_FALSE(s.undo().done);
    // And forward again to the end.
    for (const auto& step : steps) {
        EXPECT_EQ(s.redo().photos, step.changed);
        EXPECT_EQ(counts(), step.counts) << "redo " << step.what;
    }
    EXPECT_EQ(flags(2), "000000000000ab");
    EXPECT_FALSE(s.redo().done);
}

TEST_F(SortingSessionTest, ANewChangeDropsWhatCouldBeRedoneAndNothingChangedIsNoStep)
{
    SortingSession& s = open(3);
    s.setCategory(1, true, { 0 });
    s.setCategory(1, true, { 1 });
    s.undo();
    EXPECT_TRUE(s.canRedo());
    EXPECT_TRUE(s.setCategory(1, true, { 0 }).empty()); // already ticked: no step
    EXPECT_TRUE(s.canRedo());
    s.setCategory(4, true, { 2 });
    EXPECT_FALSE(s.canRedo());
    EXPECT_EQ(s.undo().photos, std::vector<long long> { 2 });
    EXPECT_EQ(s.undo().photos, std::vector<long long> { 0 });
    EXPECT_FALSE(s.canUndo());
}

TEST_F(SortingSessionTest, TypingANameIsOneStepUntilTheBoxIsLeftAndTheFileGetsItsBytes)
{
    SortingSession& s = open(2, { "SELECT_01_NAME=貓", "SELECT_02_NAME=狗" });
    s.renameCategory(1, "貓咪");
    s.renameCategory(1, "貓咪們");
    s.endRename();
    s.renameCategory(1, "貓");
    s.setCategory(1, true, { 0 });
    s.renameCategory(2, "小狗");

    auto replayed = s.undo();
    EXPECT_EQ(replayed.renamed, 2);
    EXPECT_EQ(s.categoryName(2), "狗");
    EXPECT_EQ(s.undo().photos, std::vector<long long> { 0 });
    EXPECT_EQ(s.undo().renamed, 1);
    EXPECT_EQ(s.categoryName(1), "貓咪們");
    EXPECT_EQ(s.undo().renamed, 1);
    EXPECT_EQ(s.categoryName(1), "貓");
    EXPECT_FALSE(s.canUndo());
    s.redo();
    EXPECT_EQ(s.categoryName(1), "貓咪們");

    // What is saved holds the names as they stand.
    ASSERT_TRUE(s.save().written);
    EXPECT_EQ(s.selectList().value("SELECT_01_NAME"), "貓咪們");
    EXPECT_EQ(s.selectList().value("SELECT_02_NAME"), "狗");
}

TEST_F(SortingSessionTest, ChangesAndTheirUndoArmTheSaveAndShowingAPhotoIsNoStep)
{
    SortingSession& s = open(3);
    EXPECT_FALSE(s.savePending());
    // Boxes that showed 2 and 5 over a photo without an entry: it gains zeros, and no step.
    s.showInBoxes(1, { false, true, false, false, true, false });
    EXPECT_EQ(flags(1), "0000000000");
    EXPECT_FALSE(s.canUndo());
    s.setCategory(6, true, { 2 });
    EXPECT_TRUE(s.savePending());
    timer.advance(2000);
    EXPECT_EQ(saves, 1);
    s.undo();
    EXPECT_TRUE(s.savePending());
    timer.advance(2000);
    EXPECT_EQ(saves, 2);
}

TEST_F(SortingSessionTest, AnotherFolderStartsWithoutHistoryOrFilter)
{
    SortingSession& s = open(4);
    s.setCategory(1, true, { 0 });
    s.setFilter(PhotoFilter { 1, false });
    ASSERT_TRUE(s.canUndo());
    s.listPhotos(temp.file("photos") + "/*.JPG");
    const auto opened = s.openSelection([](const std::string&) { return false; });
    s.namesShown(opened.names);
    EXPECT_FALSE(s.canUndo());
    EXPECT_FALSE(s.filter().active());
    EXPECT_EQ(s.shownCount(), 4u);
}

TEST_F(SortingSessionTest, TheFilterShowsWhatABruteForceFilterFindsOnRandomSelections)
{
    std::mt19937 random(20261215);
    for (int round = 0; round < 20; ++round) {
        const int count = 1 + static_cast<int>(random() % 60);
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i) {
            if (random() % 4 == 0)
                continue; // no entry
            std::string value(10, '0');
            for (int n = 0; n < 6; ++n)
                if (random() % 3 == 0)
                    value[static_cast<std::size_t>(n)] = '1';
            lines.push_back(photoKey(i) + "=" + value);
        }
        SortingSession& s = open(count, lines, "round" + std::to_string(round));
        const PhotoFilter filter { static_cast<std::uint8_t>(random() % 64), random() % 2 == 0 };
        s.setFilter(filter);

        std::vector<long long> expected;
        for (int i = 0; i < count; ++i) {
            const std::string value = flags(i);
            bool any = false;
            bool in = false;
            for (int n = 1; n <= 6; ++n) {
                const bool ticked = value.size() >= static_cast<std::size_t>(n) && value[n - 1] == '1';
                any = any || ticked;
                in = in || (ticked && ((filter.categories >> (n - 1)) & 1));
            }
            if (!filter.active() || in || (filter.unticked && !any))
                expected.push_back(i);
        }
        std::vector<long long> shown;
        for (long long p = 0; p < static_cast<long long>(s.shownCount()); ++p)
            shown.push_back(s.photoAt(p));
        EXPECT_EQ(shown, expected) << "round " << round;
        EXPECT_EQ(s.matchingCount(), expected.size()) << "round " << round;
        for (std::size_t p = 0; p < expected.size(); ++p)
            EXPECT_EQ(s.positionOf(expected[p]), static_cast<long long>(p));
    }
}

TEST_F(SortingSessionTest, APhotoThatStopsMatchingStaysShownUntilTheShownPhotosAreRefreshed)
{
    SortingSession& s = open(5, { "0001=1000000000", "0003=1000000000", "0004=1000000000" });
    s.setFilter(PhotoFilter {}.toggled(1));
    ASSERT_EQ(s.shownCount(), 3u);
    s.setCategory(1, false, { 3 });
    EXPECT_EQ(s.shownCount(), 3u);
    EXPECT_EQ(s.positionOf(3), 1);
    EXPECT_EQ(s.matchingCount(), 2u);
    s.refreshShown();
    EXPECT_EQ(s.shownCount(), 2u);
    EXPECT_EQ(s.positionOf(3), -1);
    EXPECT_EQ(s.positionFrom(3), 1); // photo 4 comes next
    EXPECT_EQ(s.photoAt(2), -1); // past the end of a filtered list there is no photo
    // Taking a part away again, and the unticked.
    s.setFilter(s.filter().toggled(1));
    EXPECT_FALSE(s.filter().active());
    EXPECT_EQ(s.shownCount(), 5u);
    s.setFilter(PhotoFilter {}.toggled(0));
    EXPECT_EQ(s.shownCount(), 3u); // photos 0, 2 and 3
    EXPECT_EQ(s.photoAt(2), 3);
}

TEST_F(SortingSessionTest, ASecondSessionOnAFolderOnlyLooksUntilTheFirstLeavesIt)
{
    test::EnvironmentVariable runtime { "XDG_RUNTIME_DIR", std::nullopt };
    SortingSession& first = open(4, { "SELECT_01_NAME=a", "0001=1000000000" });
    ASSERT_FALSE(first.readOnly());
    const std::string folder = first.sourceDir();
    // The clock outlives the session whose schedule runs on it.
    ManualTimer secondTimer;
    const auto second = std::make_unique<SortingSession>(StateStore(temp.file("state")));
    int secondSaves = 0;
    second->setSaveTimer(secondTimer, [&](const SelectionKeeper::Saved&) { ++secondSaves; });
    // The same folder, written another way, is the same folder.
    second->setSourceDir(folder + "/");
    second->listPhotos(folder + "/*.JPG");
    const auto opened = second->openSelection([](const std::string&) { return true; });
    second->namesShown(opened.names);
    second->opened();
    EXPECT_TRUE(second->readOnly());
    EXPECT_EQ(second->flags(1).text(), "1000000000");

    // Nothing it is asked to do changes its list or reaches the folder.
    EXPECT_TRUE(second->setCategory(2, true, { 0, 1 }).empty());
    EXPECT_TRUE(second->toggleCategory(3, { 2 }).empty());
    EXPECT_TRUE(second->clearPhotos({ 1 }).empty());
    second->renameCategory(1, "b");
    EXPECT_EQ(second->categoryName(1), "a");
    EXPECT_FALSE(second->undo().done);
    EXPECT_FALSE(second->keepWork(true));
    EXPECT_FALSE(second->saveIfWork());
    EXPECT_EQ(second->counts().count(2), 0);
    EXPECT_FALSE(second->takeLockIfFree());

    // The first one sorts on and leaves: the folder is the second one's now.
    first.setCategory(2, true, { 3 });
    ASSERT_TRUE(first.keepWork(false));
    session.reset();
    EXPECT_TRUE(second->takeLockIfFree());
    EXPECT_FALSE(second->readOnly());
    second->openSelection({});
    EXPECT_EQ(second->flags(3).text(), "0100000000");
    EXPECT_EQ(second->setCategory(4, true, { 0 }), std::vector<long long> { 0 });

    // A third session is refused again while the second one holds it.
    SortingSession third(StateStore(temp.file("state")));
    third.setSourceDir(folder);
    third.listPhotos(folder + "/*.JPG");
    third.openSelection({});
    EXPECT_TRUE(third.readOnly());
}

TEST_F(SortingSessionTest, AFileChangedByAnotherProgramIsNeverOverwrittenSilently)
{
    // The photo line of each version, found in the file or the recovery copy afterwards.
    const std::string theirs = "0002=0000010000";
    const std::string ours = "0000=0100000000";
    for (const bool takeFile : { true, false }) {
        SCOPED_TRACE(takeFile ? "the file taken" : "this session's work kept");
        SortingSession& s = open(4, { "SELECT_01_NAME=a" }, takeFile ? "taken" : "kept");
        const std::string file = s.sourceDir() + "/SELECT.TXT";
        std::vector<std::string> questions;
        s.setAsk([&](const std::string& question) {
            questions.push_back(question);
            return takeFile;
        });
        s.setCategory(2, true, { 0 });
        ASSERT_TRUE(s.saveIfWork()->written);
        EXPECT_TRUE(questions.empty());

        writeBytes(file, "SELECT_01_NAME=theirs\r\n" + theirs + "\r\n");
        const auto saved = s.save();
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_NE(questions[0].find(file), std::string::npos);
        EXPECT_TRUE(saved.kept);
        EXPECT_EQ(saved.reloaded, takeFile);
        EXPECT_TRUE(saved.tell);
        const std::string copy = s.store().recoveryPath(s.sourceDir());
        EXPECT_NE(saved.message.find(copy), std::string::npos) << saved.message;
        const std::string inFile = test::readBytes(file);
        const std::string inCopy = test::readBytes(copy);
        EXPECT_NE(inFile.find(takeFile ? theirs : ours), std::string::npos) << inFile;
        EXPECT_EQ(inFile.find(takeFile ? ours : theirs), std::string::npos) << inFile;
        EXPECT_NE(inCopy.find(takeFile ? ours : theirs), std::string::npos) << inCopy;
        EXPECT_EQ(s.categoryName(1), takeFile ? "theirs" : "a");
        EXPECT_EQ(s.flags(2).has(6), takeFile);
        EXPECT_EQ(s.flags(0).has(2), !takeFile);

        // Settled: the next save asks nothing and leaves the copy of the version not taken.
        s.setCategory(6, true, { 1 });
        ASSERT_TRUE(s.saveIfWork());
        EXPECT_EQ(questions.size(), 1u);
        EXPECT_EQ(test::readBytes(copy), inCopy);
    }
}

// A conflict keeps the other program's version in a copy of its own: a second conflict never
// writes over the first one's copy, and each message names the copy of its own version.
TEST_F(SortingSessionTest, TwoConflictsInARowKeepBothVersions)
{
    SortingSession& s = open(4, { "SELECT_01_NAME=a" });
    const std::string file = s.sourceDir() + "/SELECT.TXT";
    int questions = 0;
    s.setAsk([&](const std::string&) {
        ++questions;
        return false; // keep this window's work
    });
    s.setCategory(1, true, { 0 });
    ASSERT_TRUE(s.saveIfWork()->written);

    std::vector<std::string> copies;
    for (const std::string version : { "0003=0000010000", "0003=0000100000" }) {
        SCOPED_TRACE(version);
        writeBytes(file, "SELECT_01_NAME=theirs\r\n" + version + "\r\n");
        s.setCategory(2, !s.flags(1).has(2), { 1 });
        const auto saved = s.saveIfWork();
        ASSERT_TRUE(saved && saved->written);
        const std::string copy = s.store().recoveryPath(s.sourceDir());
        EXPECT_NE(saved->message.find(copy), std::string::npos) << saved->message;
        EXPECT_NE(test::readBytes(copy).find(version), std::string::npos);
        copies.push_back(copy);
    }
    EXPECT_EQ(questions, 2);
    ASSERT_NE(copies[0], copies[1]);
    EXPECT_NE(test::readBytes(copies[0]).find("0003=0000010000"), std::string::npos);
    EXPECT_NE(test::readBytes(copies[1]).find("0003=0000100000"), std::string::npos);
    const auto kept = s.store().recoveries(s.sourceDir());
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].path, copies[1]); // newest first
    EXPECT_NE(test::readBytes(file).find("0000=1000000000"), std::string::npos);
}

// Another program replaces the file after the save took its snapshot, right before the rename:
// the save writes nothing over it, asks, and each version ends up in the file or in a copy.
TEST_F(SortingSessionTest, AFileChangedRightBeforeTheRenameIsNeverWrittenOver)
{
    const std::string theirs = "0002=0000010000";
    const std::string ours = "0000=0100000000";
    for (const bool background : { false, true }) {
        for (const bool takeFile : { false, true }) {
            SCOPED_TRACE(std::string(background ? "on the writer" : "at once") + (takeFile ? ", file taken" : ", work kept"));
            SortingSession& s = open(4, { "SELECT_01_NAME=a" }, std::string(background ? "b" : "s") + (takeFile ? "t" : "k"));
            test::ManualBackgroundWork writer;
            if (background)
                s.setSaveWriter(&writer);
            const std::string file = s.sourceDir() + "/SELECT.TXT";
            int questions = 0;
            s.setAsk([&](const std::string&) {
                ++questions;
                return takeFile;
            });
            int changes = 0;
            s.setBeforeReplace([&] {
                if (changes++ == 0)
                    writeBytes(file, "SELECT_01_NAME=theirs\r\n" + theirs + "\r\n");
            });
            s.setCategory(2, true, { 0 });
            std::optional<SelectionKeeper::Saved> saved;
            if (background) {
                s.saveInBackground([&](const SelectionKeeper::Saved& heard) { saved = heard; });
                ASSERT_TRUE(writer.busy());
                writer.work();
                // Not yet heard: the other program's file is untouched and ours is aside.
                EXPECT_NE(test::readBytes(file).find(theirs), std::string::npos);
                EXPECT_EQ(questions, 0);
                writer.hear();
                writer.finish();
            } else {
                saved = s.saveIfWork();
            }
            ASSERT_TRUE(saved);
            EXPECT_EQ(questions, 1);
            EXPECT_TRUE(saved->kept);
            EXPECT_TRUE(saved->tell);
            const std::string inFile = test::readBytes(file);
            EXPECT_NE(inFile.find(takeFile ? theirs : ours), std::string::npos) << inFile;
            EXPECT_EQ(inFile.find(takeFile ? ours : theirs), std::string::npos) << inFile;
            // The version not in the file is in exactly one copy, which the message names.
            const auto copies = s.store().recoveries(s.sourceDir());
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_NE(saved->message.find(copies[0].path), std::string::npos) << saved->message;
            const std::string inCopy = test::readBytes(copies[0].path);
            EXPECT_NE(inCopy.find(takeFile ? ours : theirs), std::string::npos) << inCopy;

            // Settled: the next save asks nothing.
            s.setBeforeReplace({});
            s.setCategory(6, true, { 1 });
            s.saveInBackground([](const SelectionKeeper::Saved&) {});
            s.settleSave();
            EXPECT_EQ(questions, 1);
            EXPECT_TRUE(s.flags(1).has(6));
            EXPECT_NE(test::readBytes(file).find("0001=0000010000"), std::string::npos);
            s.setSaveWriter(nullptr);
        }
    }
}

// Several copies newer than the folder's file are offered newest first, one question each, until
// one is taken; the copies not taken stay, and the one taken goes once its work is in the folder.
TEST_F(SortingSessionTest, RecoveryCopiesAreOfferedNewestFirstUntilOneIsTaken)
{
    const std::string folder = temp.file("photos");
    test::makeDir(folder);
    for (const char* name : { "/IMG_0000.JPG", "/IMG_0001.JPG" })
        writeBytes(folder + name, "");
    const StateStore store(temp.file("state"));
    const std::string older = store.writeRecovery(folder, { "0000=1000000000" }, {}, std::nullopt);
    const std::string newer = store.writeRecovery(folder, { "0001=0100000000" }, {}, std::nullopt);
    for (const bool takeNewest : { false, true }) {
        SCOPED_TRACE(takeNewest ? "the newest taken" : "the newest declined");
        SortingSession s(StateStore(temp.file("state")));
        s.setSourceDir(folder);
        s.listPhotos(folder + "/*.JPG");
        std::vector<std::string> questions;
        const auto opened = s.openSelection([&](const std::string& question) {
            questions.push_back(question);
            return takeNewest || questions.size() == 2;
        });
        s.namesShown(opened.names);
        ASSERT_EQ(questions.size(), takeNewest ? 1u : 2u);
        EXPECT_NE(questions[0].find(newer), std::string::npos);
        if (!takeNewest)
            EXPECT_NE(questions[1].find(older), std::string::npos);
        EXPECT_TRUE(opened.mustSave);
        EXPECT_NE(s.flags(takeNewest ? 1 : 0).ticks(), 0);
        ASSERT_TRUE(s.save().written);
        EXPECT_EQ(pathExists(older), false); // taken the first time round
        EXPECT_EQ(pathExists(newer), !takeNewest);
        ::unlink((folder + "/SELECT.TXT").c_str());
    }
}

TEST_F(SortingSessionTest, RawFilesLeaveTheJpegsKeysAndSelectFileAsTheyAreAndRawOnlyShotsFollow)
{
    // The same ticks on a folder with and without its raw files and sidecars: the same bytes.
    std::string bytes[2];
    for (const bool withRaws : { false, true }) {
        SortingSession& s = open(4, { "SELECT_01_NAME=a" }, withRaws ? "raws" : "jpegs",
            withRaws ? std::vector<std::string> { "IMG_0001.CR2", "IMG_0001.CR2.xmp", "IMG_0002.nef", "IMG_0002.xmp" }
                     : std::vector<std::string> {});
        ASSERT_EQ(s.photoList().size(), 4u);
        s.setCategory(2, true, { 1, 2 });
        s.setCategory(5, true, { 3 });
        ASSERT_TRUE(s.save().written);
        bytes[withRaws] = test::readBytes(s.sourceDir() + "/SELECT.TXT");
        if (withRaws)
            EXPECT_EQ(s.shots()[1].files().size(), 3u);
    }
    EXPECT_FALSE(bytes[0].empty());
    EXPECT_EQ(bytes[1], bytes[0]);

    // Raw-only shots take the keys after the JPEGs, even when their names sort first.
    SortingSession& s = open(2, {}, "rawonly", { "AAA.NEF", "ZZZ.DNG" });
    ASSERT_EQ(s.photoList().size(), 4u);
    EXPECT_EQ(afterLastSeparator(s.photoList()[2]), "AAA.NEF");
    EXPECT_EQ(afterLastSeparator(s.photoList()[3]), "ZZZ.DNG");
    s.setCategory(3, true, { 2 });
    s.setCategory(1, true, { 1 });
    ASSERT_TRUE(s.save().written);
    EXPECT_EQ(flags(2), "0010000000");
    EXPECT_NE(test::readBytes(s.sourceDir() + "/SELECT.TXT").find(photoKey(2) + "=0010000000"), std::string::npos);

    // The raw's JPEG arrives later and sorts first: the shot's tick follows it, and so does the
    // tick of the JPEG that moved on.
    writeBytes(s.sourceDir() + "/AAA.JPG", "");
    writeBytes(s.sourceDir() + "/IMG_0000.ARW", "");
    const auto relisted = s.relistPhotos(s.sourceDir() + "/*.JPG");
    EXPECT_TRUE(relisted.changed);
    ASSERT_EQ(s.photoList().size(), 4u);
    EXPECT_EQ(afterLastSeparator(s.photoList()[0]), "AAA.JPG");
    EXPECT_EQ(s.shots()[0].raws.size(), 1u);
    EXPECT_EQ(s.shots()[1].raws.size(), 1u);
    EXPECT_TRUE(s.flags(0).has(3));
    EXPECT_TRUE(s.flags(2).has(1));
    EXPECT_FALSE(s.flags(1).has(1));
    EXPECT_FALSE(s.flags(2).has(3));

    // A raw file that comes or goes beside a JPEG changes the shot, never a key.
    ::unlink((s.sourceDir() + "/IMG_0000.ARW").c_str());
    const std::string before = s.selectList().lines().toVector().empty() ? "" : flags(1) + flags(2);
    EXPECT_TRUE(s.relistPhotos(s.sourceDir() + "/*.JPG").changed);
    EXPECT_TRUE(s.shots()[1].raws.empty());
    EXPECT_EQ(flags(1) + flags(2), before);
    EXPECT_FALSE(s.relistPhotos(s.sourceDir() + "/*.JPG").changed);
}

TEST_F(SortingSessionTest, TicksOfARawOnlyShotFollowItsJpegArrivingBetweenRuns)
{
    {
        SortingSession& s = open(2, {}, "between", { "M.NEF" });
        s.setCategory(4, true, { 2 });
        ASSERT_TRUE(s.save().written);
    }
    writeBytes(temp.file("between") + "/B.JPG", "");
    writeBytes(temp.file("between") + "/M.JPG", "");
    SortingSession& s = open(2, {}, "between");
    // B.JPG, IMG_0000, IMG_0001, M.JPG (with M.NEF).
    ASSERT_EQ(s.photoList().size(), 4u);
    EXPECT_EQ(afterLastSeparator(s.photoList()[3]), "M.JPG");
    EXPECT_TRUE(s.flags(3).has(4));
    EXPECT_FALSE(s.flags(2).has(4));
}

} // namespace
} // namespace pelamira
