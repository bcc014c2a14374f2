/*
 * Runs the main window against a private temporary folder. The environment is redirected before a
 * window can exist, helpers write settings, photos and selections there, and the start functions
 * build the window, which is then driven by synthetic clicks and keys. Files meant for the start
 * have to be written before it. The click, key and tick helpers use form_ unchecked, so they need
 * a window that is started and not yet closed.
 */
#include "support/window_fixture.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <cstdlib>

#include <sys/stat.h>

namespace pelamira::test {

namespace {

// An unset variable gives nullopt and an empty one an empty string, so restore() can tell them
// apart. The value is copied because a later setenv may invalidate what getenv returned.
std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& value)
{
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

} // namespace

WindowTest::WindowTest()
    : oldHome_(environment("HOME"))
    , oldStateHome_(environment("XDG_STATE_HOME"))
    , oldConfigHome_(environment("XDG_CONFIG_HOME"))
    , oldRuntimeDir_(environment("XDG_RUNTIME_DIR"))
{
    makeDir(temp.file("bin"));
    makeDir(temp.file("home"));
    ::setenv("HOME", temp.file("home").c_str(), 1);
    ::setenv("XDG_STATE_HOME", temp.file("state").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", temp.file("config").c_str(), 1);
    // The windows' folder locks stay with the test.
    makeDir(temp.file("run"));
    ::chmod(temp.file("run").c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", temp.file("run").c_str(), 1);
}

WindowTest::~WindowTest()
{
    // The window goes while the variables still point into the temporary folder; left to the
    // members' own destruction, it would go after the real HOME is back.
    form_.reset();
    restore("HOME", oldHome_);
    restore("XDG_STATE_HOME", oldStateHome_);
    restore("XDG_CONFIG_HOME", oldConfigHome_);
    restore("XDG_RUNTIME_DIR", oldRuntimeDir_);
}

void WindowTest::writeSettings(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const auto& line : lines)
        bytes += line + "\r\n";
    writeBytes(settingsPath(), bytes);
}

std::string WindowTest::makePhotoFolder(const std::string& name, int count, int width, int height)
{
    const std::string folder = temp.file(name);
    makeDir(folder);
    for (int i = 0; i < count; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "/IMG_%04d.JPG", i);
        // Shades stay within 40 to 239, so the cast loses nothing: photo 0 gets 40, photo 5 gets
        // 225, photo 6 wraps to 62. As 37 and 200 share no factor, the first 200 photos all
        // differ.
        const auto shade = static_cast<std::uint8_t>(40 + (i * 37) % 200);
        writeSolidJpeg(folder + file, width, height, { shade, static_cast<std::uint8_t>(255 - shade), 90 });
    }
    return folder;
}

void WindowTest::writeSelection(const std::string& folder, const std::vector<std::string>& lines)
{
    std::string bytes;
    for (int n = 1; n <= 6; ++n)
        bytes += "SELECT_0" + std::to_string(n) + "_NAME=c" + std::to_string(n) + "\r\n";
    for (const auto& line : lines)
        bytes += line + "\r\n";
    writeBytes(folder + "/SELECT.TXT", bytes);
}

void WindowTest::rememberFolder(const std::string& folder, int columns, int rows)
{
    std::vector<std::string> lines { "[PARAMETER]", "LastOpenPath=" + folder };
    // Both counts must be positive: with 5 columns and 0 rows neither line is written.
    if (columns > 0 && rows > 0) {
        lines.push_back("SpinEdit1_Value=" + std::to_string(columns));
        lines.push_back("SpinEdit2_Value=" + std::to_string(rows));
    }
    writeSettings(lines);
}

TForm1& WindowTest::startIn(const std::string& folder, int columns, int rows)
{
    rememberFolder(folder, columns, rows);
    return start();
}

TForm1& WindowTest::start()
{
    makeWindow();
    form_->show();
    form_->FormActivate();
    QCoreApplication::processEvents();
    return *form_;
}

void WindowTest::waitForThumbnails()
{
    // Queued events run first, since they may still ask for thumbnails and idle() could be true
    // too early. A timeout after 30 seconds is recorded as a failure, but the test goes on.
    QCoreApplication::processEvents();
    const bool idle = QTest::qWaitFor([this] { return form_->thumbLoader().idle(); }, 30000);
    EXPECT_TRUE(idle) << "thumbnails still decoding";
    QCoreApplication::processEvents();
}

void WindowTest::makeWindow()
{
    form_ = place ? std::make_unique<TForm1>(dialogs, programPath(), *place, nullptr, std::move(executor))
                  : std::make_unique<TForm1>(dialogs, programPath(), nullptr, std::move(executor));
    // The window takes over the clock and the writer; the raw pointers kept here are good only
    // while it lives, so closeWindow() clears them.
    auto clock = std::make_unique<ManualTimer>();
    saveClock_ = clock.get();
    form_->setSaveTimer(std::move(clock));
    auto writer = std::make_unique<ManualBackgroundWork>(immediateSaves);
    saveWriter_ = writer.get();
    form_->setSaveWriter(std::move(writer));
}

TForm1& WindowTest::startWithArgument(const std::string& argument)
{
    makeWindow();
    form_->show();
    form_->openFolderAtStart(argument);
    QCoreApplication::processEvents();
    return *form_;
}

void WindowTest::closeWindow()
{
    form_->close();
    form_.reset();
    saveClock_ = nullptr;
    saveWriter_ = nullptr;
}

void WindowTest::chooseFolder(const std::optional<std::string>& folder)
{
    // The answer is queued first because the click runs the button's handler before it returns.
    dialogs.folderChoices.push_back(folder);
    clickButton(form_->BitBtn1);
}

void WindowTest::clickCell(int col, int row)
{
    const QRect cell = form_->DrawGrid1->cellRect(col, row);
    QTest::mouseClick(form_->DrawGrid1, Qt::LeftButton, {}, cell.center());
}

void WindowTest::pressKey(int key)
{
    QTest::keyClick(form_->DrawGrid1, static_cast<Qt::Key>(key));
}

void WindowTest::clickButton(QWidget* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

void WindowTest::clickBox(int category)
{
    // Category 1 is index 0; a category of 0 would wrap to a huge index.
    QTest::mouseClick(form_->categoryBoxes()[static_cast<std::size_t>(category - 1)], Qt::LeftButton);
}

std::string WindowTest::ticks()
{
    std::string result;
    for (auto* box : form_->categoryBoxes())
        result += box->isChecked() ? '1' : '0';
    return result;
}

} // namespace pelamira::test
