#include "session/folder_lock.h"

#include "support/environment_variable.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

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
    // A folder for lock files that cannot be made refuses nobody.
    test::TempDir dir;
    test::writeBytes(dir.file("file"), "");
    FolderLock nowhere(dir.file("file/locks"));
    FolderLock other(dir.file("file/locks"));
    EXPECT_TRUE(nowhere.acquire("/photos/trip"));
    EXPECT_TRUE(other.acquire("/photos/trip"));
}

} // namespace
} // namespace pelamira
