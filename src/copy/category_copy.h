#pragma once

#include "photos/category_flags.h"
#include "platform/clock.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelamira {

class SelectList;

// Shown instead of copying when the folder has no photo.
inline constexpr char kNothingToCopy[] = "沒有檔案可複製";
// The first line of the completion message.
inline constexpr char kCopyDone[] = "檔案分類拷貝完成";
// The name of the fixed folder below the home folder that holds every output folder.
inline constexpr char kOutputFolderName[] = "照片分類";

// Everything the copy command reads, taken from the window at the moment of the copy.
struct CopyRequest {
    std::string homeFolder; // homeFolder() from platform/paths.h
    std::string sourceDir; // SourceDir as the window holds it
    std::vector<std::string> photos; // full paths, in PhotoList order
    // The other files of each photo's shot (its raw files and sidecars, full paths), copied with it
    // under their own names; index for index with `photos`, or shorter (none beyond).
    std::vector<std::vector<std::string>> companions;
    const SelectList* selection = nullptr; // no list reads as no ticks
    std::array<std::string, kCategoryCount> categoryNames; // Edit1 ... Edit6 exactly as typed
    LocalDateTime now; // read once per command
};

struct CopyReport {
    // The output folder made for this run (its time-stamped name, with "_2", "_3" ... when that
    // was taken); the intended one when it could not be made; empty when nothing was created.
    std::string outputRoot;
    int refusedCategory = 0; // 1 ... 6 when a name leaves the output folder; then nothing ran
    int copiesDone = 0; // files written
    // Shots copied whole into a category folder (a shot in two categories counts twice), and
    // whether any ticked shot had files beyond its photo.
    int shotsDone = 0;
    bool withCompanions = false;
    int copiesFailed = 0;
    // ENOSPC or EDQUOT when the disk was full: the run stopped there, the rest was not tried.
    int stoppedBy = 0;
    std::vector<std::string> failedFolders; // each folder that could not be made, once
    // One line per failed folder, then per failed copy, in the order they happened:
    // the folder or the destination file + ": " + the reason.
    std::vector<std::string> failures;
    // Categories (1 ... 6) whose empty name was replaced by the default folder name.
    std::vector<int> defaultNamed;
};

// home + "/照片分類/" + the last component of sourceDir (empty when it ends with a separator) +
// "(分類)" + "_yyyymmddhhnnss"; no trailing separator.
std::string outputRoot(const std::string& homeFolder, const std::string& sourceDir, const LocalDateTime& now);

// The first category (1 ... 6) whose name holds a ".." component and so would lead out of the
// output folder, or a control character (below 0x20, or 0x7F): a NUL would end the name for the
// system, and "..\0x" passes as a name yet leads out, while the rest make names that no file
// manager shows as typed. nullopt when every name can be used.
std::optional<int> categoryLeavingRoot(const std::array<std::string, kCategoryCount>& names);

// The message that refuses the copy because of category `category`'s name: its ".." or its
// control characters (shown as \xNN).
std::string leavingRootMessage(int category, const std::string& name);

// Called with (0, total) before the first copy and after every copy, failed ones included, so the
// window can show progress and keep painting.
using CopyProgress = std::function<void(int done, int total)>;

// Copies one photo to the new file `name` in the open folder `folderFd` (copyFileAt of
// platform/file_copy.h; tests put a failing disk in its place).
using FileCopier = std::function<bool(
    const std::string& source, int folderFd, const std::string& name, std::string* reason, int* error)>;

// Creates a new output folder (never one that exists: see CopyReport::outputRoot) and the six
// category folders, and copies every ticked photo of the whole list into the folder of each
// category it is ticked for, never over an existing file and keeping each photo's modification
// time. Failures of folders and copies do not stop the run; they are counted and kept in the
// report. A full disk stops it at once (stoppedBy). A photo ticked for two categories whose names
// lead to the same folder is copied there once. Creates nothing when the list is empty (the caller
// shows kNothingToCopy) or when a category name cannot be used (see refusedCategory).
CopyReport runCategoryCopy(const CopyRequest& request, const CopyProgress& progress);
CopyReport runCategoryCopy(
    const CopyRequest& request, const CopyProgress& progress, const FileCopier& copyOne);

// kCopyDone alone when everything went well (followed by the count of shots and files when shots
// had raw files or sidecars); otherwise followed by the counts of failed copies
// and folders and the first few failures, one per line. A run stopped by a full disk is told as
// stopped instead: why, how many files were copied and where. (A refused run is told with
// leavingRootMessage instead.)
std::string completionMessage(const CopyReport& report);

// Told when no file manager could show the output folder: where the copies are.
std::string copiesAreInMessage(const std::string& outputRoot);

} // namespace pelamira
