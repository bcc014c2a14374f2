#pragma once

#include <cstddef>
#include <deque>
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
    using Step = std::variant<Ticks, Rename>;

    // A new step; whatever could be made again is forgotten.
    void push(Step step);
    // The last step when it is the name of `category` still being typed (and nothing undone since).
    Rename* openRename(int category);
    // Typing into a name ended.
    void closeRename();

    bool canUndo() const { return done_ > 0; }
    bool canRedo() const { return done_ < steps_.size(); }
    // The step to take back (it counts as undone), or null.
    const Step* undo();
    // The step to make again, or null.
    const Step* redo();
    void clear();
    // The photos were listed again: each change moves to its photo's new index (`to` gives it, or
    // nullopt for a photo that is gone, whose changes are dropped with any step left empty).
    void movePhotos(const std::function<std::optional<long long>(long long)>& to);

private:
    std::deque<Step> steps_;
    std::size_t done_ = 0;
};

} // namespace pelamira
