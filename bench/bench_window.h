#pragma once

#include "app/tform1.h"
#include "platform/dialogs.h"

#include <cstdio>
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
// columns x rows with a grid of gridWidth x gridHeight, shown but not yet activated.
std::unique_ptr<TForm1> makeWindow(Dialogs& dialogs, const std::string& scratch, const std::string& folder,
    int columns, int rows, int gridWidth, int gridHeight);

// Runs the event loop until the window's loader has nothing left to do.
void waitIdle(TForm1& form);
// Whether every cell of the shown page that has a photo holds its picture made for the cell in the
// grid's form (or its failure).
bool pageShown(TForm1& form);
// Runs the event loop until every cell of the shown page that has a photo holds its picture made
// for the cell in the grid's form (or its failure), and the paints that follow have run.
void waitPageShown(TForm1& form);

// Prints a window's memory figures: the resident set before it and at its peak (`reset`: whether
// the peak was reset before the window), the cache's budget, what of it the pictures may take, and
// the most the cache held (MiB).
void printMemory(TForm1& form, double before, double peak, bool reset, double cacheMiB);

} // namespace pelamira::bench
