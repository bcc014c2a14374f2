#pragma once

#include "photos/select_lines.h"
#include "photos/state_store.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pelamira {

class SelectList;
class ShotTable;

// Keeps a folder's selection safe on disk: loads it with its photo keys moved to where their
// photos stand now, saves it with a record of what its keys mean, and when the folder will not
// take the file keeps a recovery copy in the state folder instead (and offers it back later).
// The folder is the one the selection list belongs to (SelectList::folder()).
class SelectionKeeper {
public:
    explicit SelectionKeeper(StateStore store);

    const StateStore& store() const { return store_; }

    // Puts a yes/no question to the user; true for yes.
    using Ask = std::function<bool(const std::string& question)>;

    struct Opened {
        // The list holds the folder's selection (from its file or a recovery copy); false when the
        // folder has no selection file and the list was emptied.
        bool fromFile = false;
        // The list differs from the folder's file (keys moved, or a recovery copy taken): to be
        // saved as soon as the folder is shown.
        bool mustSave = false;
        // To tell the user once the folder is shown; empty when there is nothing to tell.
        std::string message;
    };
    // Loads the selection of `folder` into the list and makes the list the folder's. The recovery
    // copies newer than the folder's SELECT.TXT (made while the file was as it is now, or made
    // after the file's last change) are offered through `ask` first, newest first, until one is
    // taken. Throws AppError
    // "Unable to open file "%s"" when the file cannot be read; the list and this keeper then stay
    // as they were. Keys recorded under the name of another file of one of `shots` (a raw file of a
    // shot shown by its JPEG) follow it to that shot's index.
    Opened load(const std::string& folder, const std::vector<std::string>& photoPaths, SelectList& list,
        const Ask& ask, const ShotTable* shots = nullptr);
    // The list as the folder is shown right after opening (names stored): nothing in it is work.
    void opened(const SelectList& list);

    // The list holds what its folder's file does not: changes since the opening or the last save.
    // A folder without a selection file gets one only for work: photo lines that tick nothing (left
    // where boxes were cleared) mean what no line means.
    bool hasUnsavedWork(const SelectList& list) const;

    struct Saved {
        // The folder's SELECT.TXT holds the list now.
        bool written = false;
        // The list is on disk: in the folder, in a recovery copy, or nothing of it was unsaved.
        bool kept = false;
        // What went wrong, in full (empty when all went well).
        std::string message;
        // The message is news: trouble with the folder is told once while it lasts.
        bool tell = false;
        // The list was replaced by the folder's file as another program left it (the user took
        // it): what is shown must follow.
        bool reloaded = false;
        // Another program changed the folder's SELECT.TXT before it could be replaced: nothing
        // was written over, the list is kept in this keeper's recovery copy (when `kept`), and
        // the question of which version to keep is still to be put.
        bool conflict = false;
    };
    // Writes the list into its folder's SELECT.TXT (atomically) and records what its keys mean.
    // When the file cannot be written and the list holds unsaved work, the list is kept as the
    // folder's recovery copy instead.
    Saved save(const std::vector<std::string>& photoPaths, const SelectList& list);

    // The same save in three steps, so that the writing (with its waits for the disk) can run
    // away from the window's thread: what to write is taken, written on any thread without
    // touching the keeper, and its outcome taken back into the keeper on the thread that took it.
    // One save at a time: the next is taken only after the last one's outcome is back.
    struct Snapshot {
        StateStore store;
        std::string folder;
        // Shares the list's storage: taking it copies nothing, and later changes to the list
        // leave it as it was.
        SelectLines lines;
        // The folder's photos; they never change while a list of them is shown, so it is shared.
        std::shared_ptr<const std::vector<std::string>> photoPaths;
        bool unsavedWork = false;
        // The recovery copy that holds this keeper's own work (empty when none): a save into the
        // folder makes it needless, a failed one writes the work into it again.
        std::string workCopy;
        // The folder's SELECT.TXT as last loaded or saved; nullopt while it has none.
        std::optional<FileIdentity> folderFile;
        // Runs right before the folder's file is checked and replaced (tests change it there).
        std::function<void()> beforeReplace;
    };
    struct Written {
        bool written = false;
        // Why the folder's file could not be written.
        std::string folderError;
        // The folder's file had been changed by another program: it was left as it is.
        bool conflict = false;
        // The recovery copy written instead, or why it could not be.
        std::optional<std::string> recoveryPath;
        std::string recoveryError;
        // The folder's file as written.
        std::optional<FileIdentity> stamp;
        // Why the record could not be written.
        std::string recordError;
    };
    Snapshot snapshot(
        std::shared_ptr<const std::vector<std::string>> photoPaths, const SelectList& list) const;
    static Written write(const Snapshot& snapshot);
    Saved takeBack(Snapshot snapshot, const Written& written);
    // The folder's SELECT.TXT is there and is not the one this keeper last loaded or saved:
    // another program wrote it while the folder was open.
    bool changedBehind(const std::string& folder) const;
    // Keeps the list, or the folder's SELECT.TXT as it is now, as a recovery copy of the folder's,
    // which a later save leaves in place (it holds the version the user did not take). Returns the
    // copy's path; throws AppError when it cannot be written. The file kept aside is the one the
    // next save expects to replace.
    std::string keepListAside(const std::vector<std::string>& photoPaths, const SelectList& list);
    std::string keepFileAside(const std::string& folder, const std::vector<std::string>& photoPaths);

    // The recovery copy that holds this keeper's own work; empty when none.
    const std::string& workCopy() const { return workCopy_; }
    // Runs on the writing thread right before the folder's file is checked and replaced.
    void setBeforeReplace(std::function<void()> hook) { beforeReplace_ = std::move(hook); }

private:
    StateStore store_;
    SelectLines saved_;
    // The folder's SELECT.TXT as last loaded or saved; nullopt while it has none.
    std::optional<FileIdentity> folderFile_;
    // The recovery copy of this session's own work (written by a save the folder would not take,
    // or taken at opening); empty when none. A later save into the folder makes it needless.
    std::string workCopy_;
    std::function<void()> beforeReplace_;
    bool toldFolderTrouble_ = false;
    bool toldRecordTrouble_ = false;
};

} // namespace pelamira
