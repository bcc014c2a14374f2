/*
 * Checks where the program keeps its settings and which folder it offers first, and then the
 * platform calls behind such a choice. The first test feeds settingsPlace() a probe made of
 * lambdas, so its rows depend on neither the environment nor real permissions. The later ones use
 * the real calls: two steer the config and pictures folders through environment variables and a
 * temporary home, the last two run shell commands and test real folders for writing.
 */
#include "platform/files.h"
#include "platform/settings_place.h"
#include "platform/user_folders.h"
#include "support/environment_variable.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelamira {
namespace {

using test::EnvironmentVariable;
using test::makeDir;
using test::TempDir;
using test::writeBytes;

TEST(SettingsPlaceTest, BesideTheProgramOnlyWhenItsFolderIsWritableAndNotTheInstallFolder)
{
    struct Case {
        const char* programPath;
        bool writable;
        const char* installFolder;
        const char* settingsFile;
        const char* firstFolder;
    };
    // A writable program folder wins unless it is the install folder, with or without a slash at
    // its end. The settings then take the program's name with its extension replaced, so
    // sorter.bin gives sorter.ini; otherwise they go below the config folder and the pictures
    // folder comes first.
    const Case cases[] = {
        { "/src/pelamira/build/pelamira", true, "/usr/local/bin", "/src/pelamira/build/pelamira.ini",
            "/src/pelamira/build/" },
        { "/home/u/tools/sorter.bin", true, "", "/home/u/tools/sorter.ini", "/home/u/tools/" },
        { "/opt/pelamira/pelamira", false, "/usr/local/bin", "/cfg/pelamira/pelamira.ini", "/pics" },
        { "/usr/bin/pelamira", false, "/usr/bin", "/cfg/pelamira/pelamira.ini", "/pics" },
        // Root may write into /usr/bin; an installed program still keeps out of it.
        { "/usr/bin/pelamira", true, "/usr/bin/", "/cfg/pelamira/pelamira.ini", "/pics" },
        { "/usr/local/bin/pelamira", true, "/usr/local/bin", "/cfg/pelamira/pelamira.ini", "/pics" },
    };
    for (const Case& c : cases) {
        std::vector<std::string> asked;
        SettingsPlaceProbe probe;
        // The lambda records each folder it is asked about, so that the check at the end of the
        // loop can tell where write access was probed.
        probe.canWrite = [&](const std::string& folder) {
            asked.push_back(folder);
            return c.writable;
        };
        probe.configFolder = [] { return std::string("/cfg"); };
        probe.picturesFolder = [] { return std::string("/pics"); };
        probe.installFolder = c.installFolder;
        const SettingsPlace place = settingsPlace(c.programPath, probe);
        EXPECT_EQ(place.settingsFile, c.settingsFile) << c.programPath;
        EXPECT_EQ(place.firstFolder, c.firstFolder) << c.programPath;
        // The count runs up to and including the last slash: for /opt/pelamira/pelamira that is 14
        // characters, "/opt/pelamira/". A row in which nothing was asked passes the loop below as
        // well.
        const std::string programFolder(c.programPath, std::string_view(c.programPath).rfind('/') + 1);
        for (const auto& folder : asked)
            EXPECT_EQ(folder, programFolder);
    }
}

TEST(SettingsPlaceTest, ConfigFolderFollowsXdgConfigHomeOnlyWhenItIsAbsolute)
{
    EnvironmentVariable home("HOME", "/home/tester");
    struct Case {
        std::optional<std::string> xdgConfigHome;
        const char* folder;
    };
    // An unset, an empty and a relative value all fall back to .config below HOME; an absolute one
    // is used without its trailing slash.
    for (const Case& c :
        { Case { std::nullopt, "/home/tester/.config" }, Case { "", "/home/tester/.config" },
            Case { "relative/cfg", "/home/tester/.config" }, Case { "/elsewhere/cfg/", "/elsewhere/cfg" } }) {
        EnvironmentVariable config("XDG_CONFIG_HOME", c.xdgConfigHome);
        EXPECT_EQ(userConfigFolder(), c.folder) << c.xdgConfigHome.value_or("(unset)");
    }
}

TEST(SettingsPlaceTest, PicturesFolderIsWhatXdgUserDirNamesElseTheHomeFolder)
{
    TempDir temp;
    makeDir(temp.file("home/Bilder"));
    makeDir(temp.file("config"));
    EnvironmentVariable home("HOME", temp.file("home"));
    EnvironmentVariable config("XDG_CONFIG_HOME", temp.file("config"));
    struct Case {
        const char* userDirs; // nullptr: no user-dirs.dirs
        std::string folder;
    };
    // Only home/Bilder exists, so the row naming $HOME/gone falls back to the home folder, as do
    // the rows that name no pictures folder at all.
    const Case cases[] = {
        { "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
            temp.file("home/Bilder") },
        { "XDG_PICTURES_DIR=\"$HOME/Bilder/\"\n", temp.file("home/Bilder") },
        { "XDG_PICTURES_DIR=\"$HOME/gone\"\n", temp.file("home") },
        { "XDG_MUSIC_DIR=\"$HOME/Bilder\"\n", temp.file("home") },
        { nullptr, temp.file("home") },
    };
    for (const Case& c : cases) {
        ::unlink(temp.file("config/user-dirs.dirs").c_str());
        // The file of the previous row was removed just above, so a row with nullptr really runs
        // without one.
        if (c.userDirs)
            writeBytes(temp.file("config/user-dirs.dirs"), c.userDirs);
        EXPECT_EQ(userPicturesFolder(), c.folder) << (c.userDirs ? c.userDirs : "(none)");
    }

    // Without the tool the home folder is still a place to start.
    writeBytes(temp.file("config/user-dirs.dirs"), "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    // This PATH holds no programs, so the tool cannot be found. The file still names an existing
    // Bilder folder, and getting the home folder instead shows that the answer comes through the
    // tool.
    EnvironmentVariable path("PATH", temp.file("config"));
    EXPECT_EQ(userPicturesFolder(), temp.file("home"));
}

TEST(SettingsPlaceTest, CommandOutputIsTheStandardOutputOfASuccessfulRun)
{
    // The shell's printf turns the three octal escapes into the UTF-8 bytes of the last character.
    // The line sent to standard error must not show up in the result.
    EXPECT_EQ(commandOutput({ "sh", "-c", "printf 'a b\\n\\347\\205\\247'; echo noise >&2" }), "a b\n照");
    // Output already written does not count when the exit status is not zero.
    EXPECT_EQ(commandOutput({ "sh", "-c", "echo partial; exit 3" }), std::nullopt);
    // Here $$ is the shell's own process id, so the run ends by a signal and has no exit status to
    // accept.
    EXPECT_EQ(commandOutput({ "sh", "-c", "kill -9 $$" }), std::nullopt);
    EXPECT_EQ(commandOutput({ "pelamira-no-such-tool" }), std::nullopt);
    EXPECT_EQ(commandOutput({}), std::nullopt);
}

TEST(SettingsPlaceTest, AFolderCanBeWrittenOnlyWhenItIsAFolderThatLetsUsCreateFiles)
{
    TempDir temp;
    makeDir(temp.file("open"));
    writeBytes(temp.file("file"), "x");
    EXPECT_TRUE(canWriteFolder(temp.file("open")));
    EXPECT_TRUE(canWriteFolder(temp.file("open/")));
    EXPECT_FALSE(canWriteFolder(temp.file("missing")));
    EXPECT_FALSE(canWriteFolder(temp.file("file")));
    EXPECT_FALSE(canWriteFolder(temp.file("file/below")));
    EXPECT_FALSE(canWriteFolder(""));

    // Mode 0555 leaves reading and entering the folder but takes away creating files in it.
    makeDir(temp.file("locked"));
    ::chmod(temp.file("locked").c_str(), 0555);
    // Permission bits do not stop root; the injected check of settingsPlace() covers that case.
    if (::geteuid() != 0) {
        EXPECT_FALSE(canWriteFolder(temp.file("locked")));
    }
}

} // namespace
} // namespace pelamira
