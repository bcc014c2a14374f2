#pragma once

#include "photos/category_counts.h"
#include "photos/category_flags.h"
#include "photos/category_names.h"
#include "photos/photo_filter.h"
#include "photos/save_schedule.h"
#include "photos/select_list.h"
#include "photos/selection_keeper.h"
#include "photos/shot_table.h"
#include "platform/background_work.h"
#include "platform/timer.h"
#include "session/folder_lock.h"
#include "session/undo_history.h"
#include "sidecars/sidecar_sync.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelamira {

// The state of the folder being sorted and everything done to it: the folder, its photos, its
// selection list with the six names, the counts, the keeper that saves it, when it is saved, the
// history of changes that can be taken back, and the review filter with the photos it shows.
// The window reads the controls, calls these operations and shows what they leave; the keys and
// the views call the same operations, so a change reaches the list the same way from everywhere.
class SortingSession {
public:
    explicit SortingSession(StateStore store);
    SortingSession(const SortingSession&) = delete;
    SortingSession& operator=(const SortingSession&) = delete;

    using Heard = std::function<void(const SelectionKeeper::Saved&)>;
    // The clock for the saves after changes. When one is due the session saves by itself (through
    // the save writer, saveInBackground()) and `told` hears the outcome, for the window to show.
    void setSaveTimer(Timer& timer, Heard told);
    // Where the saves after changes are written (null: at once, on the caller's thread). A save
    // still being written is heard first.
    void setSaveWriter(BackgroundWork* writer);

    // Asks the user what to keep when the folder's SELECT.TXT was changed by another program
    // since it was loaded or saved: true to take the file as it is now, false to keep this
    // session's work. The version not taken is kept as the folder's recovery copy.
    void setAsk(SelectionKeeper::Ask ask) { ask_ = std::move(ask); }
    // Runs on the writing thread right before the folder's file is checked and replaced.
    void setBeforeReplace(std::function<void()> hook) { keeper_.setBeforeReplace(std::move(hook)); }

    // --- The folder ------------------------------------------------------------------------
    const std::string& sourceDir() const { return sourceDir_; }
    const std::vector<std::string>& photoList() const { return *photos_; }
    // The shots behind the photos, index for index: each photo's raw files and sidecars.
    const ShotTable& shots() const { return *shots_; }
    const SelectList& selectList() const { return list_; }
    const CategoryCounts& counts() const { return counts_; }
    const StateStore& store() const { return keeper_.store(); }
    // Counts the photo lists listed, so that positions of an old list are never taken for the new one.
    std::uint64_t photoListId() const { return photoListId_; }

    // Makes `folder` the session's folder (as given: no separator added or taken away).
    void setSourceDir(std::string folder) { sourceDir_ = std::move(folder); }
    // Lists the shots of the pattern's folder (the folder followed by the JPEG mask): the photos
    // are their shown files. The old list's counts, history and filter go with it.
    void listPhotos(const std::string& pattern);
    struct Relisted {
        // The folder's photos differ from the list shown, which now holds them.
        bool changed = false;
        // What the user is told when ticks moved with their photos or went with them (as at an
        // opening); empty otherwise.
        std::string message;
    };
    // Lists the open folder's photos again (photos copied in, deleted or renamed meanwhile): the
    // ticks and the history of changes stay with their photos' files, a photo that is gone takes
    // its ticks with it, and the filter stays. Nothing when the list belongs to no open folder.
    // The list is saved soon after, when it changed (savePending()).
    Relisted relistPhotos(const std::string& pattern);

    // The work of the folder being left or closed: saved when the folder has a selection file (or,
    // with `whenFolderExists`, when the folder is still there) and whenever it holds unsaved work.
    // Nothing when the list belongs to no folder or to another one (after a failed opening).
    std::optional<SelectionKeeper::Saved> keepWork(bool whenFolderExists);

    struct Opened : SelectionKeeper::Opened {
        // The texts to show in the six name boxes.
        std::array<std::string, kCategoryCount> names;
    };
    // Loads the folder's selection (or starts one with the default names) and counts it.
    Opened openSelection(const SelectionKeeper::Ask& ask);
    // The name boxes show these texts now (a box may hold a stored name otherwise than given).
    void namesShown(const std::array<std::string, kCategoryCount>& inBoxes);
    // The folder is shown: what the list holds now is no work; a pending save goes.
    void opened();

    // The folder is open in another window of the user's (this or another instance) that holds
    // its lock: this session only looks. Ticks, names and their undo are refused, and nothing is
    // saved (no question about a recovery copy either).
    bool readOnly() const { return readOnly_; }
    // Takes the folder's lock when the other window has let it go: true when this session may
    // sort from now on (the window then opens the selection anew: the other one has written it).
    bool takeLockIfFree();

    // Saves the list into its folder now (see SelectionKeeper::save).
    SelectionKeeper::Saved save();
    // The save that the schedule runs: nothing when the list belongs elsewhere or holds no work.
    std::optional<SelectionKeeper::Saved> saveIfWork();
    // saveIfWork() written by the save writer: what to write is taken now, the writing runs away
    // from this thread, and `heard` gets the outcome back on this thread. A save due while another
    // is written follows as soon as that one is back, so that one file never has two writers.
    void saveInBackground(Heard heard);
    // A save being written is waited for and its outcome heard now: whatever follows (a save at
    // close or at a change of folder, a new folder's selection) comes after it.
    void settleSave();
    bool saveWriting() const { return writer_ && writer_->busy(); }
    // A pending save is dropped (saved another way); one being written is settled.
    void cancelSave();
    bool savePending() const { return schedule_ && schedule_->pending(); }

    // --- Ticks -------------------------------------------------------------------------------
    bool isPhoto(long long index) const
    {
        return index >= 0 && index < static_cast<long long>(photos_->size());
    }
    CategoryFlags flags(long long index) const;
    std::uint8_t ticks(long long index) const { return counts_.ticks(index); }

    // Boxes that showed `shown` are set to photo `index`'s ticks: each box that changes stores its
    // state into the photo's flags, so a photo without an entry gains zeros when boxes were ticked.
    // Showing is not a change of ticks: nothing to take back.
    void showInBoxes(long long index, const std::array<bool, kCategoryCount>& shown);
    // Category n set to `ticked` on the photos, as one step. The photos whose flags changed.
    std::vector<long long> setCategory(int category, bool ticked, const std::vector<long long>& photos);
    // Category n on all the photos when any lacks it, else off all of them (a digit key).
    std::vector<long long> toggleCategory(int category, const std::vector<long long>& photos);
    // The six ticks taken off the photos, as one step.
    std::vector<long long> clearPhotos(const std::vector<long long>& photos);
    // Of the photos, those whose files are gone from a folder that is still there (deleted while
    // shown): their keys would be stored for nothing, or for whichever photo takes their place
    // when the folder is listed again. A folder gone as a whole (renamed or deleted while open)
    // gives none: its work is still taken and kept as a recovery copy. One look at the disk per
    // photo.
    std::vector<long long> vanishedPhotos(const std::vector<long long>& photos) const;

    // --- Names -------------------------------------------------------------------------------
    // The text of name box n (1 ... 6) as the session knows it.
    const std::string& categoryName(int category) const;
    // Name n becomes `text`. Typing into one box is one step until endRename().
    void renameCategory(int category, const std::string& text);
    void endRename();

    // --- Taking back -------------------------------------------------------------------------
    struct Replayed {
        bool done = false;
        // The photos whose ticks changed, the one to show last; or the category renamed.
        std::vector<long long> photos;
        int renamed = 0;
        // Shots were moved aside or back: the list changed as a whole.
        bool relisted = false;
        // A move that could not be taken back or made again (then nothing changed).
        std::string message;
    };
    bool canUndo() const { return history_.canUndo(); }
    // The step that undo (or, `forward`, redo) takes next moves shots aside or back.
    bool nextStepMoves(bool forward) const
    {
        const UndoHistory::Step* step = forward ? history_.nextRedo() : history_.nextUndo();
        return step && std::holds_alternative<UndoHistory::MoveAside>(*step);
    }
    bool canRedo() const { return history_.canRedo(); }
    Replayed undo();
    Replayed redo();

    // --- XMP sidecars (D17) ----------------------------------------------------------------
    struct SidecarSettings {
        bool on = false;
        // The rejects category (1 ... 6), 0 for none.
        int reject = 0;
        SidecarNaming naming = SidecarNaming::PerFile;
    };
    // Where the sidecars are written (a thread of their own) and on which clock; `told` hears what
    // could not be written. Until then nothing is written.
    void setSidecarWork(Timer& timer, BackgroundWork& writer, SidecarSync::Told told);
    // While on, every change of a shot's ticks (a tick, an undo, a category renamed) reaches its
    // sidecars within a second.
    void setSidecarSettings(const SidecarSettings& settings);
    const SidecarSettings& sidecarSettings() const { return sidecarSettings_; }
    // Null before setSidecarWork().
    SidecarSync* sidecarSync() { return sidecars_.get(); }
    // What the shots' sidecars are to hold now.
    std::vector<SidecarJob> sidecarJobs(const std::vector<long long>& photos) const;
    SidecarChoices sidecarChoices(long long photo) const;
    // The sidecars of every shot of the folder are written (after those pending); the number of
    // shots. Progress and the end are the sync's to tell.
    std::size_t writeAllSidecars();
    // Everything pending for the sidecars is written now (at a close, before a move).
    void settleSidecars();

    // --- Moving shots aside ------------------------------------------------------------------
    // The shots of category n (1 ... 6), or with 0 those without a tick.
    std::vector<long long> shotsToMove(int category) const;
    // Their files, each shot's JPEG, raw files and sidecars (those on disk now).
    std::vector<std::vector<std::string>> filesOf(const std::vector<long long>& shots) const;
    struct MovedAside {
        bool done = false;
        int shots = 0;
        int files = 0;
        // Told after a failed move (nothing moved), or of files that had vanished.
        std::string message;
    };
    // Moves every file of the shots of `category` (0: the unticked) into the folder's
    // kRejectFolderName, as one step to take back. The shots leave the list, their ticks with them,
    // and the other keys are renumbered as if the files had been removed between runs (the list
    // of `pattern`, the folder followed by the JPEG mask, is taken anew).
    MovedAside moveAside(int category, const std::string& pattern);

    // --- Review filter -----------------------------------------------------------------------
    const PhotoFilter& filter() const { return filter_; }
    // Shows the photos the filter lets through, as they are now.
    void setFilter(const PhotoFilter& filter);
    // The photos shown are made to match the filter again (a photo ticked or unticked stays shown
    // until then, so that it does not vanish under the cursor).
    void refreshShown();
    // Photos the filter lets through now.
    std::size_t matchingCount() const { return counts_.matching(filter_); }
    // Photos shown, and the photo at a place of the shown list: without a filter the place is the
    // photo index itself (also past the last photo: cells after the end keep their index); with
    // one, -1 past the end.
    std::size_t shownCount() const;
    long long photoAt(long long position) const;
    // The place of a photo in the shown list, or -1 when it is not shown.
    long long positionOf(long long photo) const;
    // The first place whose photo is `photo` or comes after it; shownCount() when none.
    long long positionFrom(long long photo) const;

private:
    // The photos whose ticks, as counted, the filter lets through (every photo for an inactive one).
    std::vector<long long> photosMatching(const PhotoFilter& filter) const;
    void listChanged();
    // The save that the schedule starts.
    void scheduledSave();
    // Before a save: when another program changed the folder's file, asks which version to keep
    // and keeps the other aside. A result means the save is done with (the file was taken, or
    // nothing could be kept aside); `note` gets what to tell after a save that goes on.
    std::optional<SelectionKeeper::Saved> settleChangedFile(std::string& note);
    SelectionKeeper::Saved saveNow();
    void writeNames();
    // Stores the flags of one photo; the counts and the save follow.
    void store(long long index, const CategoryFlags& flags);
    std::vector<long long> record(UndoHistory::Ticks step);
    Replayed replay(const UndoHistory::Step& step, bool forward);
    // replay(), or for a move replayMove() on a copy that then replaces the step.
    Replayed replayStep(const UndoHistory::Step& step, bool forward);
    Replayed replayMove(UndoHistory::MoveAside& move, bool forward);
    // Shots whose ticks changed: their sidecars follow.
    void sidecarsChanged(long long photo);
    void categorySidecarsChanged(int category);
    // The listing of `shots` (whose shown files are `photos`) becomes the session's, with `lines` as
    // the selection (already moved to its keys). The history's changes follow their files by name;
    // those of `park` are parked under `parkBase`, those parked under `unparkBase` (the names of
    // `unpark`) come back.
    void takeListing(std::shared_ptr<const ShotTable> shots, std::vector<std::string> photos,
        std::optional<std::vector<std::string>> lines, const std::vector<std::string>& park,
        long long parkBase, const std::vector<std::string>* unpark, long long unparkBase);
    // The places in the photo list of the files named (by file name), those still listed.
    std::vector<long long> placesOfNames(const std::vector<std::string>& names) const;

    std::string sourceDir_;
    // Shared with a save being written.
    std::shared_ptr<const std::vector<std::string>> photos_ = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<const ShotTable> shots_ = std::make_shared<ShotTable>();
    SelectList list_;
    CategoryCounts counts_;
    SelectionKeeper keeper_;
    FolderLock lock_;
    bool readOnly_ = false;
    SelectionKeeper::Ask ask_;
    std::unique_ptr<SaveSchedule> schedule_;
    Heard told_;
    BackgroundWork* writer_ = nullptr;
    // A save came due while another was written: how its outcome is heard.
    Heard followingSave_;
    CategoryNames names_;
    std::array<std::string, kCategoryCount> nameTexts_;
    bool namesFromFile_ = false;
    UndoHistory history_;
    PhotoFilter filter_;
    // With a filter: the photos shown, in folder order.
    std::vector<long long> shown_;
    std::uint64_t photoListId_ = 0;
    SidecarSettings sidecarSettings_;
    std::unique_ptr<SidecarSync> sidecars_;
    // The next index range for shots parked by a move.
    long long nextParkBase_ = 0;
};

} // namespace pelamira
