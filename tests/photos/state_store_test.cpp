/*
 * Checks what the store keeps on disk for each photo folder: a record, recovery copies of the
 * selection lines, and the photo it was left at. The tests build a store on a temporary folder,
 * write through it and read back, or change the files behind its back first. Reading answers
 * damaged or foreign state with nothing, while a write that cannot be done throws AppError. The
 * later tests cover file modes and the cleaning up, where pruneRecords and tidy take the current
 * time as an argument so that ages can be tested without waiting.
 */
#include "photos/state_store.h"

#include "platform/app_error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/deadline.h"
#include "support/planted_files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

namespace pelamira {
namespace {

using test::TempDir;
using test::writeBytes;

TEST(StateStoreTest, KeepsARecordAndARecoveryCopyPerFolder)
{
    TempDir dir;
    const StateStore store(dir.file("state/pelamira"));
    StateRecord trip;
    trip.folder = "/photos/trip";
    trip.selectFile = FileStamp { 10, 20, 30 };
    trip.photos = { { 3, "D.JPG" } };
    store.writeRecord(trip);
    EXPECT_EQ(store.record("/photos/trip"), trip);
    // A trailing separator names the same folder and must lead to the same record.
    EXPECT_EQ(store.record("/photos/trip/"), trip);
    EXPECT_FALSE(store.record("/photos/other"));
    EXPECT_FALSE(store.recovery("/photos/trip"));

    const std::vector<std::string> lines { "SELECT_01_NAME=a", "0003=1000000000" };
    const std::string copy = store.writeRecovery("/photos/trip", lines, trip.photos, trip.selectFile);
    EXPECT_EQ(copy, store.recoveryPath("/photos/trip"));
    EXPECT_EQ(copy.rfind(dir.file("state/pelamira/recovery/"), 0), 0u) << copy;
    // The copy is written with CR LF after each line, the last one included; reading it gives the
    // lines without them.
    EXPECT_EQ(test::readBytes(copy), "SELECT_01_NAME=a\r\n0003=1000000000\r\n");
    const auto recovery = store.recovery("/photos/trip");
    ASSERT_TRUE(recovery);
    EXPECT_EQ(recovery->lines, lines);
    // Two stamps are in play: this one is of the copy itself, while selectFile in its record is
    // the stamp passed in when the copy was made.
    EXPECT_EQ(recovery->stamp, fileStamp(copy));
    ASSERT_TRUE(recovery->record);
    EXPECT_EQ(recovery->record->photos, trip.photos);
    EXPECT_EQ(recovery->record->selectFile, trip.selectFile);
    EXPECT_FALSE(store.recovery("/photos/other"));

    // A folder without a selection file when the copy was made.
    store.writeRecovery("/photos/new", lines, {}, std::nullopt);
    // Size -1 stands for a selection file that did not exist.
    EXPECT_EQ(store.recovery("/photos/new")->record->selectFile.size, -1);

    store.removeRecovery(copy);
    EXPECT_FALSE(store.recovery("/photos/trip"));
    EXPECT_FALSE(pathExists(copy));
    EXPECT_EQ(store.record("/photos/trip"), trip);
}

TEST(StateStoreTest, AStateFolderThatCannotBeMadeRefusesWithTheFileName)
{
    TempDir dir;
    // A regular file stands where a folder is needed, so creating anything below it fails whatever
    // rights the test runs with.
    writeBytes(dir.file("file"), "not a folder");
    const StateStore store(dir.file("file/pelamira"));
    try {
        store.writeRecovery("/photos/trip", { "a=b" }, {}, std::nullopt);
        // Reached only if nothing was thrown. FAIL returns from the test and throws nothing, so
        // the catch below does not see it.
        FAIL() << "a recovery copy below a file";
    } catch (const AppError& error) {
        EXPECT_EQ(std::string(error.what()),
            "Unable to create file \"" + store.recoveryFolder("/photos/trip") + "/SELECT.TXT\"");
    }
    StateRecord record;
    record.folder = "/photos/trip";
    EXPECT_THROW(store.writeRecord(record), AppError);
    // Reading from a state folder that cannot exist gives nothing instead of throwing.
    EXPECT_FALSE(store.record("/photos/trip"));
}

TEST(StateStoreTest, PruningRemovesOnlyTheRecordsOfFoldersThatAreGone)
{
    TempDir dir;
    const StateStore store(dir.file("state/pelamira"));
    // Nothing to prune before the first record.
    EXPECT_EQ(store.pruneRecords(), 0);

    test::makeDir(dir.file("kept"));
    test::makeDir(dir.file("gone"));
    StateRecord kept;
    kept.folder = dir.file("kept");
    kept.photos = { { 0, "A.JPG" } };
    StateRecord gone = kept;
    gone.folder = dir.file("gone");
    store.writeRecord(kept);
    store.writeRecord(gone);
    store.writeRecovery(gone.folder, { "0000=1000000000" }, gone.photos, std::nullopt);
    // A record nobody can read says nothing of its folder.
    writeBytes(dir.file("state/pelamira/records/unreadable"), "not a record");
    ASSERT_EQ(::rmdir(dir.file("gone").c_str()), 0);

    // The count is of removed records only: one for the gone folder, none for the unreadable file.
    EXPECT_EQ(store.pruneRecords(), 1);
    EXPECT_EQ(store.record(kept.folder), kept);
    EXPECT_FALSE(store.record(gone.folder));
    // The recovery copy holds work, which outlives its folder's record.
    EXPECT_TRUE(store.recovery(gone.folder));
    EXPECT_TRUE(isFile(dir.file("state/pelamira/records/unreadable")));
}

TEST(StateStoreTest, RemembersThePhotoEachFolderWasLeftAt)
{
    TempDir dir;
    const StateStore store(dir.file("state/pelamira"));
    EXPECT_FALSE(store.lastPhoto("/photos/trip"));
    // The space and the equals sign show that the name is kept as it is and not split like a key
    // and value.
    store.writeLastPhoto("/photos/trip", "IMG 7=a.JPG");
    store.writeLastPhoto("/photos/home", "b.jpg");
    EXPECT_EQ(store.lastPhoto("/photos/trip"), "IMG 7=a.JPG");
    EXPECT_EQ(store.lastPhoto("/photos/trip/"), "IMG 7=a.JPG");
    EXPECT_EQ(store.lastPhoto("/photos/home"), "b.jpg");
    store.writeLastPhoto("/photos/trip", "c.JPG");
    EXPECT_EQ(store.lastPhoto("/photos/trip"), "c.JPG");

    // A place file that names another folder (the same hash) or holds no name is no place.
    const StateStore alone(dir.file("alone"));
    alone.writeLastPhoto("/photos/home", "b.jpg");
    // This store has written one place, so the first entry of the folder is its file and the test
    // need not know the hashed name.
    const auto file = std::filesystem::directory_iterator(dir.file("alone/places"))->path().string();
    // Built by count, because a string made from the literal "\0" would end at the NUL and be
    // empty.
    const std::string nul(1, '\0');
    // The stored form is folder, NUL, file name. The three texts have another folder, no name
    // after the NUL, and no NUL at all.
    for (const std::string& bytes :
        { "/photos/elsewhere" + nul + "b.jpg", "/photos/home" + nul, std::string("/photos/home") }) {
        writeBytes(file, bytes);
        EXPECT_FALSE(alone.lastPhoto("/photos/home")) << bytes;
    }
    // The root of the store is a regular file here, so no folder for places can be made in it.
    writeBytes(dir.file("state/file"), "");
    EXPECT_THROW(StateStore(dir.file("state/file")).writeLastPhoto("/photos/trip", "c.JPG"), AppError);
}

} // namespace
} // namespace pelamira

namespace pelamira {
namespace {

// Each place of the state folder with something planted in it: read as no file without hanging,
// and replaced by the next write.
TEST(StateStoreTest, APlantedFifoLinkOrHugeFileIsNoStateAndIsWrittenOver)
{
    const std::string folder = "/photos/trip";
    for (const test::Planting& planting : test::plantings()) {
        SCOPED_TRACE(planting.what);
        TempDir dir;
        const StateStore store(dir.file("state"));
        StateRecord record;
        record.folder = folder;
        record.photos = { { 0, "A.JPG" } };
        store.writeRecord(record);
        store.writeLastPhoto(folder, "A.JPG");
        const std::string copy = store.writeRecovery(folder, { "0000=1000000000" }, record.photos, std::nullopt);
        const std::string key = folderHashName(folder);
        const std::string recordFile = dir.file("state/records/" + key);
        const std::string placeFile = dir.file("state/places/" + key);
        const std::string copyRecord = folderPart(copy) + "record";

        // The real file has to go first, so that the planted one can take exactly its path.
        for (const std::string* path : { &recordFile, &placeFile, &copyRecord })
            ASSERT_TRUE(::unlink(path->c_str()) == 0 && planting.make(*path, StateStore::kMaxRecordBytes));
        // Opening a FIFO for reading blocks until a writer comes. The time limit turns such a hang
        // into a failed test.
        ASSERT_TRUE(test::endsWithin(std::chrono::seconds(20), [&] {
            EXPECT_FALSE(store.record(folder));
            EXPECT_FALSE(store.lastPhoto(folder));
            const auto recovery = store.recovery(folder);
            ASSERT_TRUE(recovery); // the copy stands without its record
            EXPECT_FALSE(recovery->record);
            // A planted record names no folder that could be found gone, so it is neither removed
            // nor counted.
            EXPECT_EQ(store.pruneRecords(), 0);
        })) << "a read hangs";
        // The copy itself is replaced only now, because the reads above need it intact to show
        // that it stands without its record.
        ASSERT_TRUE(::unlink(copy.c_str()) == 0 && planting.make(copy, StateStore::kMaxRecordBytes));
        ASSERT_TRUE(test::endsWithin(std::chrono::seconds(20), [&] { EXPECT_TRUE(store.recoveries(folder).empty()); }));

        store.writeRecord(record);
        store.writeLastPhoto(folder, "B.JPG");
        EXPECT_EQ(store.record(folder), record);
        EXPECT_EQ(store.lastPhoto(folder), "B.JPG");
        // lstat looks at the path itself. With stat, a planted link that was written through would
        // pass as a regular file.
        struct stat st { };
        ASSERT_EQ(::lstat(recordFile.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
    }
}

// Gives the permission bits with setuid, setgid and sticky, of a link itself and not of its
// target. A path that cannot be read gives 0, which differs from the modes expected here, so a
// missing file fails the check.
mode_t modeOf(const std::string& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The records name every photo the user sorts: the state folder is the user's alone, also when an
// older run made it open to all; and what a killed write left goes once it is old.
TEST(StateStoreTest, TheStateFolderIsPrivateAndLeftTemporariesGo)
{
    TempDir dir;
    const StateStore store(dir.file("state/pelamira"));
    StateRecord record;
    record.folder = "/photos/trip";
    store.writeRecord(record);
    store.writeLastPhoto(record.folder, "A.JPG");
    const std::string copy = store.writeRecovery(record.folder, { "a=b" }, {}, std::nullopt);
    // folderPart keeps the trailing separator, as the use with "record" below shows. It is
    // stripped here so that the second folderPart gives the parent folder.
    const std::string copyFolder = withoutTrailingSeparators(folderPart(copy));
    for (const std::string& folder : { dir.file("state"), dir.file("state/pelamira"),
             dir.file("state/pelamira/records"), dir.file("state/pelamira/places"), copyFolder,
             withoutTrailingSeparators(folderPart(copyFolder)) })
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
    const std::string recordFile = dir.file("state/pelamira/records/" + folderHashName(record.folder));
    for (const std::string& file : { recordFile, copy, folderPart(copy) + "record" })
        EXPECT_EQ(modeOf(file), 0600u) << file;

    // As an older run left it: open to all, with temporary files of writes that never ended.
    ASSERT_EQ(::chmod(dir.file("state/pelamira").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.file("state/pelamira/records").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(recordFile.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(copy.c_str(), 0644), 0);
    // Only a file with a leading dot that is also old may go. oldTemp has both, newTemp has the
    // dot but is fresh, and notTemp is old but has no dot.
    const std::string oldTemp = dir.file("state/pelamira/records/.abc.Q1w2E3");
    const std::string newTemp = dir.file("state/pelamira/places/.abc.Z9y8X7");
    const std::string notTemp = dir.file("state/pelamira/places/abc.Z9y8X7");
    for (const std::string& file : { oldTemp, newTemp, notTemp })
        writeBytes(file, "half");
    const std::int64_t now = static_cast<std::int64_t>(::time(nullptr));
    // Access and modification time, both two minutes back.
    const timespec old[2] = { { now - 120, 0 }, { now - 120, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, oldTemp.c_str(), old, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, notTemp.c_str(), old, 0), 0);
    // A link in the state folder is left as it is, and so is what it leads to.
    writeBytes(dir.file("outside"), "x");
    ASSERT_EQ(::chmod(dir.file("outside").c_str(), 0644), 0);
    // A chmod that followed this link would turn the 0644 of the outside file into 0600, which the
    // check after tidy would show.
    ASSERT_EQ(::symlink(dir.file("outside").c_str(), dir.file("state/pelamira/places/link").c_str()), 0);

    // Repairs the modes and removes the old temporary in one call; the record must still be
    // readable afterwards.
    store.tidy(now);
    EXPECT_EQ(modeOf(dir.file("state/pelamira")), 0700u);
    EXPECT_EQ(modeOf(dir.file("state/pelamira/records")), 0700u);
    EXPECT_EQ(modeOf(recordFile), 0600u);
    EXPECT_EQ(modeOf(copy), 0600u);
    EXPECT_FALSE(pathExists(oldTemp));
    EXPECT_TRUE(pathExists(newTemp)) << "a write of another window's may still be running";
    EXPECT_TRUE(pathExists(notTemp));
    EXPECT_EQ(modeOf(dir.file("outside")), 0644u);
    EXPECT_EQ(store.record(record.folder), record);
}

// Copies older than the stated age go; younger ones, and every other kind of state file, stay.
TEST(StateStoreTest, RecoveryCopiesArePrunedOnlyPastTheirAge)
{
    TempDir dir;
    const StateStore store(dir.file("state"));
    const std::string older = store.writeRecovery("/photos/trip", { "0000=1000000000" }, {}, std::nullopt);
    const std::string newer = store.writeRecovery("/photos/trip", { "0000=0100000000" }, {}, std::nullopt);
    // A second copy of the same folder gets a path of its own and does not replace the first.
    ASSERT_NE(older, newer);
    const std::int64_t now = static_cast<std::int64_t>(::time(nullptr));
    // Widened to 64 bits before the multiplication, so the seconds are not computed in a narrower
    // type.
    const std::int64_t age = std::int64_t { StateStore::kRecoveryDays } * 24 * 3600;
    // One minute past the allowed age, measured from now.
    const timespec old[2] = { { now - age - 60, 0 }, { now - age - 60, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, older.c_str(), old, 0), 0);
    // Seen from two minutes earlier, the copy is 60 - 120 = -60 seconds past its age, so one
    // minute short of it, and stays. Seen from now it is 60 seconds past and goes.
    store.pruneRecords(now - 120);
    EXPECT_EQ(store.recoveries("/photos/trip").size(), 2u) << "a copy pruned before its age";
    store.pruneRecords(now);
    const auto left = store.recoveries("/photos/trip");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].path, newer);
    // The folder that held the pruned copy goes with it.
    EXPECT_FALSE(pathExists(withoutTrailingSeparators(folderPart(older))));
}

} // namespace
} // namespace pelamira
