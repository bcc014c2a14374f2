#pragma once

#include "app/tform1.h"
#include "platform/dialogs.h"

#include <QObject>
#include <QString>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace pelamira::bench {

// Dialogs that answer nothing and print any message, for windows driven by a benchmark.
class SilentDialogs : public Dialogs {
public:
    std::optional<std::string> chooseFolder(const std::string&) override { return std::nullopt; }
    void showMessage(const std::string& text) override
    {
        std::fprintf(stderr, "message: %s\n", text.c_str());
    }
    bool askYesNo(const std::string&) override { return false; }
    bool openInFileManager(const std::string&) override { return true; }
    bool canShowFolders() override { return true; }
};

// A main window "installed" in a fresh folder below `scratch`, set to open `folder` at
// columns x rows with a grid of gridWidth x gridHeight, shown but not yet activated. Its thumbnails
// are decoded on `decoders` threads of each kind (0: one per core, as the program does).
std::unique_ptr<TForm1> makeWindow(Dialogs& dialogs, const std::string& scratch, const std::string& folder,
    int columns, int rows, int gridWidth, int gridHeight, int decoders = 0);

// Runs the event loop until the window's loader has nothing left to do.
void waitIdle(TForm1& form);
// Whether every cell of the shown page that has a photo holds its picture made for the cell in the
// grid's form (or its failure).
bool pageShown(TForm1& form);
// Runs the event loop until every cell of the shown page that has a photo holds its picture made
// for the cell in the grid's form (or its failure), and the paints that follow have run.
void waitPageShown(TForm1& form);

// A key pressed and let go on the widget, as the keyboard sends it (with its text for a digit).
void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {});

// Counts the paints of a widget that show what a figure waits for: `shows` is asked as each paint
// begins (what it paints is what the widget holds then); `otherwise`, when given, hears of the
// other paints.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(std::function<bool()> shows, std::function<void()> otherwise = {});
    // From now on (a view made by a key press is watched once it exists).
    void watch(QWidget* widget);
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> shows_;
    std::function<void()> otherwise_;
};

// Runs the event loop until the counter has counted a paint more than `paintsBefore`.
void waitPainted(const PaintCounter& counter, int paintsBefore = 0);

// Prints a window's memory figures: the resident set before it and at its peak (`reset`: whether
// the peak was reset before the window), the cache's budget, what of it the pictures may take, and
// the most the cache held (MiB).
void printMemory(TForm1& form, double before, double peak, bool reset, double cacheMiB);

} // namespace pelamira::bench
