#include "platform/preferences.h"

#include "platform/app_error.h"
#include "support/environment_variable.h"
#include "support/deadline.h"
#include "support/planted_files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace pelamira {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

TEST(PreferencesTest, LivesInTheUserConfigFolder)
{
    TempDir dir;
    {
        test::EnvironmentVariable config { "XDG_CONFIG_HOME", dir.file("config") };
        EXPECT_EQ(Preferences::defaultPath(), dir.file("config/pelamira/preferences.ini"));
    }
    test::EnvironmentVariable home { "HOME", dir.file("home") };
    test::EnvironmentVariable unset { "XDG_CONFIG_HOME", std::nullopt };
    EXPECT_EQ(Preferences::defaultPath(), dir.file("home/.config/pelamira/preferences.ini"));
}

TEST(PreferencesTest, KeysAndValuesGoThroughTheFileAndOtherLinesStay)
{
    TempDir dir;
    const std::string path = dir.file("config/pelamira/preferences.ini");
    Preferences written(path);
    written.load(); // no file yet: nothing, no error
    EXPECT_FALSE(written.value("window.x"));
    written.setInteger("window.x", -12);
    written.set("grid.form", "upright = whole");
    written.set("bad\nkey", "x");
    written.set("bad=key", "x");
    written.set("key", "bad\rvalue");
    written.save();
    EXPECT_EQ(readBytes(path), "window.x=-12\ngrid.form=upright = whole\n");

    writeBytes(path, "# by hand\r\nwindow.x=5\r\nwindow.x=7\r\nnumber=12a\r\n=odd\r\nwindow.y=\r\n");
    Preferences read(path);
    read.load();
    EXPECT_EQ(read.integer("window.x"), 7);
    EXPECT_FALSE(read.integer("number"));
    EXPECT_EQ(read.value("number"), "12a");
    EXPECT_EQ(read.value("window.y"), "");
    EXPECT_FALSE(read.integer("window.y"));
    EXPECT_FALSE(read.value("missing"));
    read.setInteger("window.x", 9);
    read.remove("number");
    read.save();
    EXPECT_EQ(readBytes(path), "# by hand\nwindow.x=9\n=odd\nwindow.y=\n");
}

TEST(PreferencesTest, TwoHoldersOfTheFileKeepEachOthersChoices)
{
    // Two windows read the file at their start and save at their close, one after the other.
    TempDir dir;
    const std::string path = dir.file("preferences.ini");
    writeBytes(path, "# by hand\nwindow.x=1\ngrid.upright=0\nold=1\n");
    Preferences first(path);
    Preferences second(path);
    first.load();
    second.load();
    first.set("grid.upright", "1");
    first.remove("old");
    first.save();
    second.setInteger("window.x", 7);
    second.save();
    EXPECT_EQ(readBytes(path), "# by hand\nwindow.x=7\ngrid.upright=1\n");
    EXPECT_EQ(second.value("grid.upright"), "1");

    // A save with nothing changed writes back what the file holds, not what was read at the start.
    first.save();
    EXPECT_EQ(readBytes(path), "# by hand\nwindow.x=7\ngrid.upright=1\n");
}

TEST(PreferencesTest, AnUnreadableFileMeansDefaultsAndAFailedWriteLeavesTheOldFile)
{
    TempDir dir;
    const std::string path = dir.file("preferences.ini");
    writeBytes(path, "window.x=5\n");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    Preferences unreadable(path);
    if (::geteuid() != 0) {
        unreadable.load();
        EXPECT_FALSE(unreadable.value("window.x"));
    }
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);

    writeBytes(dir.file("blocker"), "");
    Preferences blocked(dir.file("blocker/pelamira/preferences.ini"));
    blocked.set("a", "b");
    EXPECT_THROW(blocked.save(), AppError);

    ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
    Preferences kept(path);
    kept.load();
    kept.set("window.x", "6");
    if (::geteuid() != 0)
        EXPECT_THROW(kept.save(), AppError);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
    if (::geteuid() != 0)
        EXPECT_EQ(readBytes(path), "window.x=5\n");
    // The change that could not be written is written by the next save.
    kept.save();
    EXPECT_EQ(readBytes(path), "window.x=6\n");
}

// Nothing at the preferences' path may hold up the start: a FIFO, a link to /dev/zero or a huge
// file means the defaults, at once. A link to a file is the user's own (a shared set of settings).
TEST(PreferencesTest, AFifoDeviceOrHugeFileMeansTheDefaultsAtOnce)
{
    for (const test::Planting& planting : test::plantings()) {
        SCOPED_TRACE(planting.what);
        TempDir dir;
        const std::string path = dir.file("preferences.ini");
        ASSERT_TRUE(planting.make(path, Preferences::kMaxBytes));
        Preferences preferences(path);
        ASSERT_TRUE(test::endsWithin(std::chrono::seconds(20), [&] {
            preferences.load();
            EXPECT_FALSE(preferences.value("window.x"));
        })) << "the read hangs";
    }
    TempDir dir;
    writeBytes(dir.file("shared.ini"), "window.x=5\n");
    ASSERT_EQ(::symlink(dir.file("shared.ini").c_str(), dir.file("preferences.ini").c_str()), 0);
    Preferences linked(dir.file("preferences.ini"));
    linked.load();
    EXPECT_EQ(linked.value("window.x"), "5");
}

} // namespace
} // namespace pelamira
