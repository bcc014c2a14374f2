#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pelamira {

// The subfolder of the photo folder that the rejects' move puts shots into.
inline constexpr char kRejectFolderName[] = "_rejected";
// The path of that subfolder of `folder`.
std::string rejectsFolder(const std::string& folder);

// One file moved: its path before and after.
struct MovedFile {
    std::string from;
    std::string to;
    bool operator==(const MovedFile&) const = default;
};

struct MoveOutcome {
    // What was moved; empty after a failure (everything that had moved was put back).
    std::vector<MovedFile> moved;
    // Files that were gone already when their turn came: passed over.
    std::vector<std::string> vanished;
    // The move stopped at `failedFile` (the system's `error`); what had moved was put back, except
    // the files of `notPutBack` (each with its reason).
    bool failed = false;
    std::string failedFile;
    int error = 0;
    std::vector<std::string> notPutBack;
    // The rejects' folder was made by this move (an undo that empties it takes it away again).
    bool madeFolder = false;

    // What the user is told of a failed move (Traditional Chinese, the system's reason included).
    std::string failureMessage(bool back) const;
};

// Renames one file (renameat2 without replacing anything, by default); 0 or the errno. Tests put a
// failing disk in its place.
using FileMover = std::function<int(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName)>;
int renameWithoutReplacing(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName);

// Moves every file of each shot (paths as listed: the folder followed by the name) from `folder`
// into its subfolder kRejectFolderName, made when missing and never reached through a link. The
// files of a shot keep their names, or all take the next free name together ("IMG_1_2.JPG",
// "IMG_1_2.CR2", "IMG_1_2.CR2.xmp") when any of them is taken there: nothing is ever moved over an
// existing file. rename(2) only, so the files stay byte for byte what they were. A folder without
// write permission is refused as read-only (also for root).
MoveOutcome moveAside(const std::string& folder, const std::vector<std::vector<std::string>>& shots,
    const FileMover& mover = renameWithoutReplacing);

// Moves the files back where they were, never over a file that took a name meanwhile; a failure
// puts back into the rejects' folder what had come back. `removeFolder`: the rejects' folder goes
// when it is left empty.
MoveOutcome moveBack(const std::vector<MovedFile>& moved, bool removeFolder,
    const FileMover& mover = renameWithoutReplacing);

} // namespace pelamira
