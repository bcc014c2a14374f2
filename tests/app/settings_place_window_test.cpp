/*
 * Starts the real window under different conditions of the program folder and checks where the
 * settings land and which folder opens first. Each test prepares the folders, starts the window,
 * closes it, and only then compares the settings file byte for byte, since the expected values are
 * those at closing. The place not chosen is checked to stay empty.
 */
#include "platform/files.h"
#include "support/environment_variable.h"
#include "support/window_fixture.h"

#include <QSpinBox>

#include <unistd.h>

namespace pelamira::test {
namespace {

// The order of keys and the CRLF endings count, because callers compare the whole file. Columns go
// to SpinEdit1 and rows to SpinEdit2, so 4 and 3 give SpinEdit1_Value=4, then SpinEdit2_Value=3.
std::string settingsBytes(const std::string& folder, int columns, int rows)
{
    return "[PARAMETER]\r\nLastOpenPath=" + folder + "\r\nSpinEdit1_Value=" + std::to_string(columns)
        + "\r\nSpinEdit2_Value=" + std::to_string(rows) + "\r\n";
}

class SettingsPlaceWindowTest : public WindowTest {
protected:
    std::string configFolder() const { return temp.file("config"); }
    std::string configSettings() const { return temp.file("config/pelamira/pelamira.ini"); }

    // Initialised after the WindowTest base, so temp already exists when the path is built.
    EnvironmentVariable xdgConfigHome { "XDG_CONFIG_HOME", temp.file("config") };
};

TEST_F(SettingsPlaceWindowTest, AWritableProgramFolderKeepsTheSettingsBesideTheProgramAndOpensItself)
{
    TForm1& w = start();
    EXPECT_EQ(w.session().sourceDir(), appDir());
    EXPECT_EQ(w.SpinEdit1->value(), 3);
    EXPECT_EQ(w.SpinEdit2->value(), 2);
    closeWindow();
    EXPECT_EQ(readBytes(settingsPath()), settingsBytes(appDir(), 3, 2));
    EXPECT_FALSE(pathExists(configSettings()));
}

TEST_F(SettingsPlaceWindowTest, AnUnwritableProgramFolderUsesTheConfigFolderAndOpensThePicturesFirst)
{
    const std::string pictures = makePhotoFolder("home/Bilder", 7);
    SettingsPlaceProbe probe = SettingsPlaceProbe::system();
    // Permission bits do not stop root, so the program folder's answer is given.
    probe.canWrite = [](const std::string&) { return false; };
    makeDir(configFolder());
    writeBytes(configFolder() + "/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    // Must come before start(), so that the window runs with the replaced answer.
    place = settingsPlace(programPath(), probe);

    TForm1& w = start();
    EXPECT_EQ(w.session().sourceDir(), pictures);
    EXPECT_EQ(w.windowTitle().toStdString(), "Pelamira - " + pictures + " (7 張照片)");
    const std::string other = makePhotoFolder("other", 2);
    chooseFolder(other);
    // 4 x 3 differs from the 3 x 2 of a first start, so defaults written by mistake would not
    // match.
    w.SpinEdit1->setValue(4);
    w.SpinEdit2->setValue(3);
    closeWindow();
    EXPECT_EQ(readBytes(configSettings()), settingsBytes(other, 4, 3));
    EXPECT_FALSE(pathExists(settingsPath()));

    // The next run reads them from there.
    TForm1& again = start();
    // The remembered folder now wins over the pictures folder, which user-dirs.dirs still names.
    EXPECT_EQ(again.session().sourceDir(), other);
    EXPECT_EQ(again.SpinEdit1->value(), 4);
    EXPECT_EQ(again.SpinEdit2->value(), 3);
}

TEST_F(SettingsPlaceWindowTest, AProgramFolderThatCannotBeWrittenAtAllIsToldApartByTheSystemItself)
{
    // A folder that is gone refuses every write, root's too.
    ASSERT_EQ(::rmdir(appDir().c_str()), 0);
    makeDir(configFolder());
    struct Case {
        const char* userDirs;
        std::string firstFolder;
    };
    // The first case names a folder that exists, so it opens. The second names a missing one, so
    // home itself opens although home/Bilder is there.
    for (const Case& c : { Case { "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", temp.file("home/Bilder") },
             Case { "XDG_PICTURES_DIR=\"$HOME/missing\"\n", temp.file("home") } }) {
        makePhotoFolder("home/Bilder", 1);
        ::unlink(configSettings().c_str());
        writeBytes(configFolder() + "/user-dirs.dirs", c.userDirs);
        TForm1& w = start();
        EXPECT_EQ(w.session().sourceDir(), c.firstFolder);
        closeWindow();
        EXPECT_EQ(readBytes(configSettings()), settingsBytes(c.firstFolder, 3, 2));
        // Starting and closing must not recreate the folder, or the next round would no longer
        // test a missing one.
        EXPECT_FALSE(pathExists(appDir()));
    }
}

} // namespace
} // namespace pelamira::test
