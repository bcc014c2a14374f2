#pragma once

#include "app/tform1.h"
#include "support/fake_dialogs.h"
#include "support/jpeg_fixtures.h"
#include "support/manual_background_work.h"
#include "support/manual_timer.h"
#include "support/temp_dir.h"
#include "thumbs/decode_executor.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelamira::test {

// A main window on the offscreen platform, with the program "installed" in a temporary folder
// (its settings file beside it), HOME, XDG_STATE_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR
// pointed into the same folder (the preferences file is config/pelamira/preferences.ini), the
// scripted dialogs and a manual clock for the saves that follow changes.
class WindowTest : public ::testing::Test {
protected:
    WindowTest();
    ~WindowTest() override;

    std::string programPath() const { return temp.file("bin/pelamira"); }
    std::string settingsPath() const { return temp.file("bin/pelamira.ini"); }
    std::string appDir() const { return temp.file("bin/"); }
    std::string stateDir() const { return temp.file("state/pelamira"); }
    std::string preferencesPath() const { return temp.file("config/pelamira/preferences.ini"); }

    // Writes the settings file (CR LF lines) before the window starts.
    void writeSettings(const std::vector<std::string>& lines);
    // A folder below the temporary folder with `count` small JPEG files IMG_0000.JPG ... .
    std::string makePhotoFolder(const std::string& name, int count, int width = 64, int height = 48);
    // Writes the folder's SELECT.TXT: the names c1 ... c6, then the given lines (CR LF lines).
    void writeSelection(const std::string& folder, const std::vector<std::string>& lines);

    // Writes a settings file naming `folder` as the folder last open and, when `columns` and `rows`
    // are given, the grid's counts: the window then opens that folder when it starts.
    void rememberFolder(const std::string& folder, int columns = 0, int rows = 0);
    // rememberFolder(), then start(): the one way a test opens its folder in a new window.
    TForm1& startIn(const std::string& folder, int columns = 0, int rows = 0);
    // Creates the window, shows it and runs its first activation. The settings file and first
    // folder are those of `place` when set, else the system's choice for programPath().
    TForm1& start();
    // Runs the event loop until every thumbnail asked for has been decoded and delivered.
    void waitForThumbnails();
    // The clock of the running window's saves; advancing it fires the save that is due.
    ManualTimer& saveClock() { return *saveClock_; }
    // Where the running window's saves after changes are written: at once, unless the test set
    // `immediateSaves` to false before start() (then they wait for saveWriter().work() and hear()).
    ManualBackgroundWork& saveWriter() { return *saveWriter_; }
    bool immediateSaves = true;
    // Creates and shows the window as the program does when a folder is named on its command line,
    // and lets the first activation and the opening of that folder run.
    TForm1& startWithArgument(const std::string& argument);
    // Closes the window the way the user does (runs the closing handler) and destroys it.
    void closeWindow();
    TForm1& form() { return *form_; }
    bool running() const { return static_cast<bool>(form_); }

    // Chooses a folder through the open button (the fake dialog answers with it).
    void chooseFolder(const std::optional<std::string>& folder);
    void clickCell(int col, int row);
    void pressKey(int key);
    void clickButton(QWidget* button);
    // The box of category n (1 ... 6), toggled by a user click.
    void clickBox(int category);
    // The six ticks as "101000".
    std::string ticks();

    TempDir temp;
    FakeDialogs dialogs;
    // When set before start(), the window's thumbnails are decoded only as the test says.
    std::unique_ptr<DecodeExecutor> executor;
    std::optional<SettingsPlace> place;

private:
    // Makes the window with the place, executor and save clock the test asked for.
    void makeWindow();
    std::unique_ptr<TForm1> form_;
    ManualTimer* saveClock_ = nullptr;
    ManualBackgroundWork* saveWriter_ = nullptr;
    std::optional<std::string> oldHome_;
    std::optional<std::string> oldStateHome_;
    std::optional<std::string> oldConfigHome_;
    std::optional<std::string> oldRuntimeDir_;
};

} // namespace pelamira::test
