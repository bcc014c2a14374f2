#pragma once

#include "sidecars/reject_move.h"

#include <cstddef>
#include <deque>
#include <map>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pelamira {

// The changes of a folder's sorting that can be taken back and made again, one step each: the
// ticks of one or more photos, or one category's name.
class UndoHistory {
public:
    // Steps kept; the oldest go first.
    static constexpr std::size_t kLimit = 1000;

    struct PhotoChange {
        long long index = 0;
        // The stored flags before (nullopt: the photo had no entry) and after.
        std::optional<std::string> before;
        std::string after;
    };
    struct Ticks {
        // In the order they were made; the last is the photo the user was on.
        std::vector<PhotoChange> photos;
    };
    struct Rename {
        int category = 0;
        std::string before;
        std::string after;
        // Typing goes on into the same step until the name is left.
        bool open = true;
    };
    // Shots moved aside into the rejects' folder, as one step: taking it back moves their files
    // back and gives the shots their ticks again.
    struct MoveAside {
        // The folder's listing (the folder followed by the JPEG mask).
        std::string pattern;
        std::vector<MovedFile> files;
        bool madeFolder = false;
        // The selection's lines right before the move, and the file name behind each photo key.
        std::vector<std::string> lines;
        std::map<int, std::string> recorded;
        // The moved shots' shown file names. While they are away, the history's changes of their
        // ticks are kept under indexes of their own below -1 (parkBase + place among these),
        // which no listing touches.
        std::vector<std::string> parked;
        long long parkBase = 0;
    };
    using Step = std::variant<Ticks, Rename, MoveAside>;
    // The index under which the history keeps the changes of the parked shot at `place`.
    static long long parkedIndex(long long parkBase, std::size_t place)
    {
        return -2 - parkBase - static_cast<long long>(place);
    }
    // The place of the parked shot kept under `index` (the inverse of parkedIndex).
    static long long parkedPlace(long long parkBase, long long index) { return -2 - index - parkBase; }

    // A new step; whatever could be made again is forgotten.
    void push(Step step);
    // The last step when it is the name of `category` still being typed (and nothing undone since).
    Rename* openRename(int category);
    // Typing into a name ended.
    void closeRename();

    bool canUndo() const { return done_ > 0; }
    // The steps that undo() and redo() would give, or null.
    const Step* nextUndo() const { return done_ > 0 ? &steps_[done_ - 1] : nullptr; }
    const Step* nextRedo() const { return done_ < steps_.size() ? &steps_[done_] : nullptr; }
    // The step that undo() or redo() would give takes the new contents.
    void replaceNextUndo(Step step)
    {
        if (done_ > 0)
            steps_[done_ - 1] = std::move(step);
    }
    void replaceNextRedo(Step step)
    {
        if (done_ < steps_.size())
            steps_[done_] = std::move(step);
    }
    bool canRedo() const { return done_ < steps_.size(); }
    // The step to take back (it counts as undone), or null.
    const Step* undo();
    // The step to make again, or null.
    const Step* redo();
    void clear();
    // The photos were listed again: each change moves to its photo's new index (`to` gives it, or
    // nullopt for a photo that is gone, whose changes are dropped with any step left empty). Parked
    // indexes (below -1) are handed to `to` as well.
    void movePhotos(const std::function<std::optional<long long>(long long)>& to);

private:
    std::deque<Step> steps_;
    std::size_t done_ = 0;
};

} // namespace pelamira
