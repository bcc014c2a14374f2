#include "photos/selection_keeper.h"

#include "photos/select_list.h"
#include "photos/tick_remap.h"
#include "platform/app_error.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace pelamira {

namespace {

std::string selectFileOf(const std::string& folder)
{
    return folder + kPathSeparator + "SELECT.TXT";
}

std::string recoveryQuestion(const std::string& folder, const std::string& path, bool folderHasFile)
{
    std::string text
        = "「" + folder + "」有一份勾選和分類名稱的備份，是上次無法存進這個資料夾時留下的：\n" + path + "\n";
    if (folderHasFile)
        text += "它比資料夾中的 SELECT.TXT 新。要改用這份備份嗎？\n選「否」會使用資料夾中的 "
                "SELECT.TXT，備份仍留在原處。";
    else
        text += "資料夾中沒有 SELECT.TXT。要取回這份備份嗎？\n選「否」會從頭開始，備份仍留在原處。";
    return text;
}

std::vector<std::string> withoutEmptyTicks(const SelectLines& lines)
{
    std::vector<std::string> kept;
    for (const auto& line : lines) {
        const auto name = lineName(line);
        if (name && photoKeyIndex(*name)
            && line.find_first_not_of('0', name->size() + 1) == std::string::npos)
            continue;
        kept.push_back(line);
    }
    return kept;
}

} // namespace

SelectionKeeper::SelectionKeeper(StateStore store)
    : store_(std::move(store))
{
}

SelectionKeeper::Opened SelectionKeeper::load(
    const std::string& folder, const std::vector<std::string>& photoPaths, SelectList& list, const Ask& ask,
    const ShotTable* shots)
{
    Opened result;
    const std::string selectFile = selectFileOf(folder);
    const bool hasFile = isFile(selectFile);
    // Taken before the file is read: a file replaced in between is then seen as changed by the
    // next save, which asks, rather than taken for the one read.
    const auto identity = hasFile ? fileIdentity(selectFile) : std::nullopt;
    const auto stamp = identity ? std::optional(identity->stamp) : std::nullopt;

    std::optional<StateRecord> record;
    bool fromRecovery = false;
    std::string takenCopy;
    for (auto& recovery : ask ? store_.recoveries(folder) : std::vector<StateStore::Recovery>()) {
        // Compared by what the folder's file was when the copy was made, a copy is not lost to a
        // clock too coarse to tell the two writes apart.
        const bool recoveryNewer = !stamp || (recovery.record && recovery.record->selectFile == *stamp)
            || recovery.stamp.modifiedAfter(*stamp);
        if (recoveryNewer && ask(recoveryQuestion(folder, recovery.path, hasFile))) {
            list.setLines(std::move(recovery.lines));
            record = std::move(recovery.record);
            fromRecovery = true;
            takenCopy = recovery.path;
            break;
        }
    }
    if (!fromRecovery) {
        if (hasFile) {
            list.loadFromFile(selectFile);
            // Someone else's save (or an older copy put back) leaves the keys as the file has them.
            if (auto saved = store_.record(folder); saved && stamp && saved->selectFile == *stamp)
                record = std::move(saved);
        } else {
            list.clear();
        }
    }

    if (record) {
        TickRemap remap = TickRemap::of(list.lines().toVector(), record->photos, photoPaths, shots);
        if (remap.photosMoved) {
            list.setLines(std::move(remap.lines));
            result.mustSave = true;
            result.message = remap.message();
        }
    }
    list.setFolder(folder);
    result.fromFile = hasFile || fromRecovery;
    result.mustSave = result.mustSave || fromRecovery;
    workCopy_ = takenCopy;
    toldFolderTrouble_ = false;
    folderFile_ = identity;
    saved_.clear();
    return result;
}

void SelectionKeeper::opened(const SelectList& list)
{
    saved_ = list.lines();
}

bool SelectionKeeper::hasUnsavedWork(const SelectList& list) const
{
    if (list.lines() == saved_)
        return false;
    return folderFile_ || withoutEmptyTicks(list.lines()) != withoutEmptyTicks(saved_);
}

SelectionKeeper::Saved SelectionKeeper::save(
    const std::vector<std::string>& photoPaths, const SelectList& list)
{
    // Written at once, so the caller's list of photos outlives its use.
    const std::shared_ptr<const std::vector<std::string>> paths(&photoPaths, [](const auto*) {});
    Snapshot taken = snapshot(paths, list);
    const Written written = write(taken);
    return takeBack(std::move(taken), written);
}

SelectionKeeper::Snapshot SelectionKeeper::snapshot(
    std::shared_ptr<const std::vector<std::string>> photoPaths, const SelectList& list) const
{
    Snapshot taken { store_, list.folder(), list.lines(), std::move(photoPaths), false, workCopy_,
        folderFile_, beforeReplace_ };
    taken.unsavedWork = hasUnsavedWork(list);
    return taken;
}

SelectionKeeper::Written SelectionKeeper::write(const Snapshot& snapshot)
{
    Written written;
    const std::string selectFile = selectFileOf(snapshot.folder);
    const auto keepAside = [&] {
        try {
            written.recoveryPath = snapshot.store.writeRecovery(snapshot.folder, snapshot.lines.toVector(),
                StateRecord::photosOf(snapshot.lines, *snapshot.photoPaths),
                snapshot.folderFile ? std::optional(snapshot.folderFile->stamp) : std::nullopt,
                snapshot.workCopy);
        } catch (const AppError& copyError) {
            written.recoveryError = copyError.what();
        }
    };
    try {
        written.stamp = writeFileAtomicIfUnchanged(
            selectFile, selectFileBytes(snapshot.lines), snapshot.folderFile, snapshot.beforeReplace);
    } catch (const AppError& error) {
        written.folderError = error.what();
        if (snapshot.unsavedWork)
            keepAside();
        return written;
    }
    if (!written.stamp) {
        // Another program's version stays where it is; this one goes aside until the user says
        // which to keep.
        written.conflict = true;
        keepAside();
        return written;
    }

    written.written = true;
    if (!snapshot.workCopy.empty())
        snapshot.store.removeRecovery(snapshot.workCopy);
    StateRecord record;
    record.folder = snapshot.folder;
    record.photos = StateRecord::photosOf(snapshot.lines, *snapshot.photoPaths);
    try {
        record.selectFile = written.stamp->stamp;
        snapshot.store.writeRecord(record);
    } catch (const AppError& error) {
        written.recordError = error.what();
    }
    return written;
}

SelectionKeeper::Saved SelectionKeeper::takeBack(Snapshot snapshot, const Written& written)
{
    Saved result;
    if (written.conflict) {
        result.conflict = true;
        if (written.recoveryPath) {
            workCopy_ = *written.recoveryPath;
            result.kept = true;
        }
        result.message = written.recoveryError;
        return result;
    }
    if (!written.written) {
        result.message = written.folderError;
        if (!snapshot.unsavedWork) {
            // The folder's file holds all of it already: only the failure itself is news.
            result.kept = true;
        } else if (written.recoveryPath) {
            workCopy_ = *written.recoveryPath;
            result.kept = true;
            result.message += "\n無法把勾選和分類名稱存進這個資料夾，它們已另存一份備份：\n"
                + *written.recoveryPath + "\n下次開啟「" + snapshot.folder + "」時，可以選擇取回這份備份。";
        } else {
            result.message += "\n" + written.recoveryError
                + "\n勾選和分類名稱無法存進資料夾，也無法另存備份，目前只留在程式中。";
        }
        result.tell = !toldFolderTrouble_;
        toldFolderTrouble_ = true;
        return result;
    }

    result.written = true;
    result.kept = true;
    saved_ = std::move(snapshot.lines);
    toldFolderTrouble_ = false;
    if (workCopy_ == snapshot.workCopy)
        workCopy_.clear();
    folderFile_ = written.stamp;
    // The file itself is safe; only following the photos by name is lost. Told once a run.
    if (!written.recordError.empty() && !toldRecordTrouble_) {
        toldRecordTrouble_ = true;
        result.message = written.recordError + "\n無法寫入狀態紀錄，照片增減之後，勾選將無法跟著檔名移動。";
        result.tell = true;
    }
    return result;
}

bool SelectionKeeper::changedBehind(const std::string& folder) const
{
    // A file that is gone (or a folder gone with it) holds nothing to lose: the save puts it back
    // or, failing that, keeps a recovery copy.
    const auto now = fileIdentity(selectFileOf(folder));
    return now && now != folderFile_;
}

std::string SelectionKeeper::keepListAside(const std::vector<std::string>& photoPaths, const SelectList& list)
{
    // The copy of this session's work, when there is one, holds an earlier state of this same
    // work: it becomes the version not taken.
    const std::string copy = store_.writeRecovery(list.folder(), list.lines().toVector(),
        StateRecord::photosOf(list.lines(), photoPaths), fileStamp(selectFileOf(list.folder())), workCopy_);
    workCopy_.clear();
    return copy;
}

std::string SelectionKeeper::keepFileAside(
    const std::string& folder, const std::vector<std::string>& photoPaths)
{
    const std::string selectFile = selectFileOf(folder);
    // Taken before the file is read: should it change in between, the save that follows sees it
    // changed again and asks again, so the newer version is never written over unread.
    const auto identity = fileIdentity(selectFile);
    SelectList file;
    if (identity)
        file.loadFromFile(selectFile);
    // Its keys were written for the photos as they stand now.
    const std::string copy = store_.writeRecovery(folder, file.lines().toVector(),
        StateRecord::photosOf(file.lines(), photoPaths), identity ? std::optional(identity->stamp) : std::nullopt);
    folderFile_ = identity;
    return copy;
}

} // namespace pelamira
