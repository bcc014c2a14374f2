#include "session/folder_lock.h"

#include "support/environment_variable.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pelamira {
namespace {

TEST(FolderLockTest, OneHolderPerFolderUntilItLetsGo)
{
    test::TempDir dir;
    const std::string locks = dir.file("locks");
    FolderLock first(locks);
    FolderLock second(locks);
    EXPECT_TRUE(first.acquire("/photos/trip"));
    EXPECT_TRUE(first.acquire("/photos/trip/")); // held already
    EXPECT_FALSE(second.acquire("/photos/trip"));
    EXPECT_FALSE(second.acquire("/photos/trip//"));
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(second.acquire("/photos/home"));

    // Moving to another folder lets the first one go.
    EXPECT_TRUE(first.acquire("/photos/other"));
    EXPECT_TRUE(second.acquire("/photos/trip"));
    EXPECT_FALSE(first.acquire("/photos/trip"));
    second.release();
    EXPECT_TRUE(first.acquire("/photos/trip"));
    {
        FolderLock third(locks);
        EXPECT_FALSE(third.acquire("/photos/trip"));
    }
}

TEST(FolderLockTest, LivesInTheRuntimeFolderOrElseTheStateFolder)
{
    {
        test::EnvironmentVariable runtime { "XDG_RUNTIME_DIR", "/run/user/1000/" };
        EXPECT_EQ(FolderLock::lockFolder("/home/u/.local/state/pelamira"), "/run/user/1000/pelamira");
    }
    for (const char* unusable : { "", "relative" }) {
        test::EnvironmentVariable runtime { "XDG_RUNTIME_DIR", std::string(unusable) };
        EXPECT_EQ(
            FolderLock::lockFolder("/home/u/.local/state/pelamira"), "/home/u/.local/state/pelamira/locks");
    }
    // The lock files name the folders sorted: their folder is the user's alone, also when an older
    // run made it open to all.
    test::TempDir dir;
    {
        test::makeDir(dir.file("runtime/pelamira"));
        ASSERT_EQ(::chmod(dir.file("runtime/pelamira").c_str(), 0755), 0);
        FolderLock lock(dir.file("runtime/pelamira"));
        EXPECT_TRUE(lock.acquire("/photos/trip"));
        struct stat st { };
        ASSERT_EQ(::stat(dir.file("runtime/pelamira").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        FolderLock fresh(dir.file("runtime/new/pelamira"));
        EXPECT_TRUE(fresh.acquire("/photos/trip"));
        ASSERT_EQ(::stat(dir.file("runtime/new/pelamira").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    // A folder for lock files that cannot be made refuses nobody.
    test::writeBytes(dir.file("file"), "");
    FolderLock nowhere(dir.file("file/locks"));
    FolderLock other(dir.file("file/locks"));
    EXPECT_TRUE(nowhere.acquire("/photos/trip"));
    EXPECT_TRUE(other.acquire("/photos/trip"));
}

} // namespace
} // namespace pelamira
