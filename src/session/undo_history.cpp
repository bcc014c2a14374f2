/*
 * Keeps undo and redo in one deque with a cursor: steps before done_ can be taken back, those from
 * done_ on can be made again. undo() and redo() only move the cursor and hand out a pointer into
 * the deque; applying the step is left to the caller.
 */
#include "session/undo_history.h"

namespace pelamira {

void UndoHistory::push(Step step)
{
    closeRename();
    // With five steps and done_ at 3, the last two are dropped here.
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(done_), steps_.end());
    steps_.push_back(std::move(step));
    if (steps_.size() > kLimit)
        steps_.pop_front();
    done_ = steps_.size();
}

UndoHistory::Rename* UndoHistory::openRename(int category)
{
    if (done_ == 0 || done_ != steps_.size())
        return nullptr;
    auto* rename = std::get_if<Rename>(&steps_.back());
    return rename && rename->open && rename->category == category ? rename : nullptr;
}

void UndoHistory::closeRename()
{
    if (done_ == 0)
        return;
    auto* rename = std::get_if<Rename>(&steps_[done_ - 1]);
    if (!rename)
        return;
    // A name typed and then put back as it was (Escape in its box) changed nothing to take back.
    if (rename->open && rename->before == rename->after && done_ == steps_.size()) {
        // Only the newest step can be popped, hence the check that nothing after it was undone.
        steps_.pop_back();
        --done_;
        return;
    }
    rename->open = false;
}

const UndoHistory::Step* UndoHistory::undo()
{
    closeRename();
    if (!canUndo())
        return nullptr;
    return &steps_[--done_];
}

const UndoHistory::Step* UndoHistory::redo()
{
    if (!canRedo())
        return nullptr;
    return &steps_[done_++];
}

void UndoHistory::movePhotos(const std::function<std::optional<long long>(long long)>& to)
{
    std::deque<Step> kept;
    std::size_t done = 0;
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        if (auto* ticks = std::get_if<Ticks>(&steps_[i])) {
            std::vector<PhotoChange> moved;
            for (PhotoChange& change : ticks->photos)
                if (const auto index = to(change.index)) {
                    change.index = *index;
                    moved.push_back(std::move(change));
                }
            if (moved.empty())
                continue;
            ticks->photos = std::move(moved);
        }
        kept.push_back(std::move(steps_[i]));
        // Counts the kept steps among those done: of A, B, C with done_ 2, losing B leaves A, C
        // and done 1.
        if (i < done_)
            done = kept.size();
    }
    steps_ = std::move(kept);
    done_ = done;
}

void UndoHistory::clear()
{
    steps_.clear();
    done_ = 0;
}

} // namespace pelamira
