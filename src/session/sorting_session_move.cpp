/*
 * Moves the shots of one category, or the unticked ones, out of the open folder, and takes such a
 * move back or makes it again. Each direction settles pending writes, moves the files, lists the
 * folder anew, carries the ticks over to the new listing through TickRemap and hands both to
 * takeListing(). The files go first, so a failed move returns with the session's list untouched.
 * Both methods share the UndoHistory::MoveAside step, whose lines, recorded photos and file names
 * let a later replay find the shots although their places in the list have changed.
 */
#include "session/sorting_session.h"

#include "photos/state_record.h"
#include "photos/tick_remap.h"
#include "platform/paths.h"
#include "platform/system_reason.h"

#include <algorithm>
#include <unordered_map>

namespace pelamira {

namespace {

// At most ten names, each on its own line, then the text for the remainder: for 13 files
// moreNotListed() gets 3, and for ten or fewer it gets 0.
std::string listedNames(const std::vector<std::string>& files)
{
    std::string text;
    for (std::size_t i = 0; i < files.size() && i < 10; ++i)
        text += "\n" + files[i];
    text += moreNotListed(files.size() - std::min<std::size_t>(files.size(), 10), "個");
    return text;
}

} // namespace

std::vector<long long> SortingSession::shotsToMove(int category) const
{
    // Category 0 is let through on purpose: it selects the photos without a tick.
    if (category < 0 || category > kCategoryCount)
        return {};
    return photosMatching(PhotoFilter {}.toggled(category));
}

// Results follow the order of `names`, not folder order, and names no longer listed are skipped.
// If two photos shared a file name, emplace() would keep the first one's place.
std::vector<long long> SortingSession::placesOfNames(const std::vector<std::string>& names) const
{
    std::unordered_map<std::string, long long> indexOfName;
    for (std::size_t i = 0; i < photos_->size(); ++i)
        indexOfName.emplace(afterLastSeparator((*photos_)[i]), static_cast<long long>(i));
    std::vector<long long> places;
    for (const std::string& name : names)
        if (const auto found = indexOfName.find(name); found != indexOfName.end())
            places.push_back(found->second);
    return places;
}

// Invalid places are skipped, so the result can be shorter than `shots` and its entries need not
// line up with it.
std::vector<std::vector<std::string>> SortingSession::filesOf(const std::vector<long long>& shots) const
{
    std::vector<std::vector<std::string>> files;
    files.reserve(shots.size());
    for (const long long photo : shots) {
        if (!isPhoto(photo))
            continue;
        const SidecarJob job = sidecarJob((*shots_)[static_cast<std::size_t>(photo)], {});
        std::vector<std::string> all = job.files;
        for (std::string& sidecar : existingSidecars(job.files, job.listed))
            all.push_back(std::move(sidecar));
        files.push_back(std::move(all));
    }
    return files;
}

SortingSession::MovedAside SortingSession::moveAside(int category, const std::string& pattern)
{
    MovedAside result;
    // A refusal here, or an empty category, returns with `done` false and no message.
    if (readOnly_ || sourceDir_.empty() || list_.folder() != sourceDir_)
        return result;
    const std::vector<long long> shots = shotsToMove(category);
    if (shots.empty())
        return result;
    // Nothing of the folder is being written while its files move: not the selection, not a sidecar.
    settleSave();
    settleSidecars();
    const MoveOutcome outcome = pelamira::moveAside(sourceDir_, filesOf(shots));
    if (outcome.failed) {
        result.message = outcome.failureMessage(false);
        return result;
    }
    UndoHistory::MoveAside step;
    step.pattern = pattern;
    step.files = outcome.moved;
    step.madeFolder = outcome.madeFolder;
    // The selection and its photos must be copied before takeListing() replaces them; undo
    // restores the ticks from this copy.
    step.lines = list_.lines().toVector();
    step.recorded = StateRecord::photosOf(list_.lines(), *photos_);
    for (const long long photo : shots)
        step.parked.push_back(afterLastSeparator((*photos_)[static_cast<std::size_t>(photo)]));
    // Each move reserves a range of its own, one index per shot: with the next base at 0, three
    // shots get base 0 and the next move starts at 3.
    step.parkBase = nextParkBase_;
    nextParkBase_ += static_cast<long long>(step.parked.size());

    // The shots are gone from the folder: their keys go as when files are removed between runs.
    auto listed = std::make_shared<const ShotTable>(ShotTable::list(pattern));
    std::vector<std::string> photos = listed->shownPaths();
    TickRemap remap = TickRemap::of(step.lines, step.recorded, photos, listed.get());
    takeListing(std::move(listed), std::move(photos),
        remap.photosMoved ? std::optional(std::move(remap.lines)) : std::nullopt, step.parked, step.parkBase, nullptr,
        0);
    // Pushed only after takeListing(), which still reads step.parked and adjusts the changes
    // already in the history.
    history_.push(std::move(step));
    if (schedule_)
        schedule_->changed();
    result.done = true;
    result.shots = static_cast<int>(shots.size());
    result.files = static_cast<int>(outcome.moved.size());
    if (!outcome.vanished.empty())
        result.message = "以下檔案在移動前已不在資料夾中，略過：" + listedNames(outcome.vanished);
    return result;
}

// Updates `move` in place when going forward. On failure it returns with the message set and
// `relisted` still false, before the listing or the step is touched.
SortingSession::Replayed SortingSession::replayMove(UndoHistory::MoveAside& move, bool forward)
{
    Replayed replayed;
    replayed.done = true;
    settleSave();
    settleSidecars();
    if (!forward) {
        const MoveOutcome back = moveBack(move.files, move.madeFolder);
        if (back.failed) {
            replayed.message = back.failureMessage(true);
            return replayed;
        }
        // The ticks come back as they were before the move, following their files by name.
        auto listed = std::make_shared<const ShotTable>(ShotTable::list(move.pattern));
        std::vector<std::string> photos = listed->shownPaths();
        // The folder may hold other photos than at the move, so the saved ticks are remapped to
        // the present listing. If no photo moved, the saved lines themselves are handed over,
        // because the current list lacks the returning shots' ticks.
        TickRemap remap = TickRemap::of(move.lines, move.recorded, photos, listed.get());
        takeListing(std::move(listed), std::move(photos), remap.photosMoved ? std::move(remap.lines) : move.lines, {},
            0, &move.parked, move.parkBase);
        // Looked up after takeListing(), since places refer to the new list; shots that did not
        // come back are left out.
        replayed.photos = placesOfNames(move.parked);
        if (!back.vanished.empty())
            replayed.message = "以下檔案已不在「" + std::string(kRejectFolderName) + "」中，沒有移回："
                + listedNames(back.vanished);
    } else {
        // The same shots, by their names, with whatever files they have now.
        const MoveOutcome outcome = pelamira::moveAside(sourceDir_, filesOf(placesOfNames(move.parked)));
        if (outcome.failed) {
            replayed.message = outcome.failureMessage(false);
            return replayed;
        }
        // The step is refreshed, again before the listing changes, so the next undo returns the
        // files moved this time and the ticks held now. The parked names and their index range
        // stay the same.
        move.files = outcome.moved;
        move.madeFolder = outcome.madeFolder;
        move.lines = list_.lines().toVector();
        move.recorded = StateRecord::photosOf(list_.lines(), *photos_);
        auto listed = std::make_shared<const ShotTable>(ShotTable::list(move.pattern));
        std::vector<std::string> photos = listed->shownPaths();
        TickRemap remap = TickRemap::of(move.lines, move.recorded, photos, listed.get());
        takeListing(std::move(listed), std::move(photos),
            remap.photosMoved ? std::optional(std::move(remap.lines)) : std::nullopt, move.parked, move.parkBase,
            nullptr, 0);
    }
    replayed.relisted = true;
    if (schedule_)
        schedule_->changed();
    return replayed;
}

} // namespace pelamira
