#pragma once

#include <map>
#include <string>
#include <vector>

namespace pelamira {

class ShotTable;

// The lines of a selection with each photo key moved to the index that its photo's file name has
// now. Lines that are not photo keys stay as and where they are.
struct TickRemap {
    // False when every recorded photo still stands at its key: then `lines` are the old lines.
    bool photosMoved = false;
    std::vector<std::string> lines;
    // Recorded photos found again (at their old index or a new one).
    int matched = 0;
    // File names of photos that had a tick and are gone; their lines are dropped.
    std::vector<std::string> goneTicked;

    // Moves the photo keys of `lines` from the photos of `recorded` (index -> file name, as they
    // were when the lines were saved) to the indexes those names have in `photoPaths` now. Lines of
    // photos that are gone are dropped, and so are lines of keys that named no photo when saved
    // (they would otherwise fall to whichever photo comes to stand there).
    // A recorded name that no photo has now but another file of a shot of `shots` has (such as its
    // raw file) moves to that shot's index.
    static TickRemap of(const std::vector<std::string>& lines, const std::map<int, std::string>& recorded,
        const std::vector<std::string>& photoPaths, const ShotTable* shots = nullptr);

    // What the user is told after the keys moved (Traditional Chinese).
    std::string message() const;
};

} // namespace pelamira
