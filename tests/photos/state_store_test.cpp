#include "photos/state_store.h"

#include "platform/app_error.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>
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
    EXPECT_EQ(store.record("/photos/trip/"), trip);
    EXPECT_FALSE(store.record("/photos/other"));
    EXPECT_FALSE(store.recovery("/photos/trip"));

    const std::vector<std::string> lines { "SELECT_01_NAME=a", "0003=1000000000" };
    const std::string copy = store.writeRecovery("/photos/trip", lines, trip.photos, trip.selectFile);
    EXPECT_EQ(copy, store.recoveryPath("/photos/trip"));
    EXPECT_EQ(copy.rfind(dir.file("state/pelamira/recovery/"), 0), 0u) << copy;
    EXPECT_EQ(test::readBytes(copy), "SELECT_01_NAME=a\r\n0003=1000000000\r\n");
    const auto recovery = store.recovery("/photos/trip");
    ASSERT_TRUE(recovery);
    EXPECT_EQ(recovery->lines, lines);
    EXPECT_EQ(recovery->stamp, fileStamp(copy));
    ASSERT_TRUE(recovery->record);
    EXPECT_EQ(recovery->record->photos, trip.photos);
    EXPECT_EQ(recovery->record->selectFile, trip.selectFile);
    EXPECT_FALSE(store.recovery("/photos/other"));

    // A folder without a selection file when the copy was made.
    store.writeRecovery("/photos/new", lines, {}, std::nullopt);
    EXPECT_EQ(store.recovery("/photos/new")->record->selectFile.size, -1);

    store.removeRecovery("/photos/trip");
    EXPECT_FALSE(store.recovery("/photos/trip"));
    EXPECT_FALSE(pathExists(copy));
    EXPECT_EQ(store.record("/photos/trip"), trip);
}

TEST(StateStoreTest, AStateFolderThatCannotBeMadeRefusesWithTheFileName)
{
    TempDir dir;
    writeBytes(dir.file("file"), "not a folder");
    const StateStore store(dir.file("file/pelamira"));
    try {
        store.writeRecovery("/photos/trip", { "a=b" }, {}, std::nullopt);
        FAIL() << "a recovery copy below a file";
    } catch (const AppError& error) {
        EXPECT_EQ(std::string(error.what()),
            "Unable to create file \"" + store.recoveryPath("/photos/trip") + "\"");
    }
    StateRecord record;
    record.folder = "/photos/trip";
    EXPECT_THROW(store.writeRecord(record), AppError);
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
    const auto file = std::filesystem::directory_iterator(dir.file("alone/places"))->path().string();
    const std::string nul(1, '\0');
    for (const std::string& bytes :
        { "/photos/elsewhere" + nul + "b.jpg", "/photos/home" + nul, std::string("/photos/home") }) {
        writeBytes(file, bytes);
        EXPECT_FALSE(alone.lastPhoto("/photos/home")) << bytes;
    }
    writeBytes(dir.file("state/file"), "");
    EXPECT_THROW(StateStore(dir.file("state/file")).writeLastPhoto("/photos/trip", "c.JPG"), AppError);
}

} // namespace
} // namespace pelamira
