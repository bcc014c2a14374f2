#include "session/sorting_session.h"

#include "platform/app_error.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <algorithm>
#include <utility>

namespace pelamira {

namespace {

const char* const kSelectFile = "SELECT.TXT";

// How many times in a row a save asks about a file that another program changes again meanwhile.
constexpr int kConflictRounds = 5;

const char* const kDefaultNames[kCategoryCount] = { "分類名稱可修改_01", "分類名稱可修改_02",
    "分類名稱可修改_03", "分類名稱可修改_04", "分類名稱可修改_05", "分類名稱可修改_06" };

// What an undone change of a photo without an entry leaves: the zeros a box leaves when it is
// cleared (a line that ticks nothing means what no line means).
const std::string kNoTicks(CategoryFlags::kLength, '0');

} // namespace

SortingSession::SortingSession(StateStore store)
    : keeper_(std::move(store))
    , lock_(FolderLock::lockFolder(keeper_.store().root()))
{
}

void SortingSession::setSaveTimer(Timer& timer, Heard told)
{
    schedule_.reset();
    told_ = std::move(told);
    schedule_ = std::make_unique<SaveSchedule>(timer, [this] { scheduledSave(); });
}

void SortingSession::scheduledSave()
{
    const Heard told = told_ ? told_ : [](const SelectionKeeper::Saved&) {};
    try {
        saveInBackground(told);
    } catch (const AppError& error) {
        // Nobody waits on a timer to hear a failure: it is told like any outcome.
        SelectionKeeper::Saved failed;
        failed.message = error.what();
        failed.tell = true;
        told(failed);
    }
}

void SortingSession::listPhotos(const std::string& pattern)
{
    auto shots = std::make_shared<const ShotTable>(ShotTable::list(pattern));
    settleSave();
    if (sidecars_)
        sidecars_->takePending();
    photos_ = std::make_shared<const std::vector<std::string>>(shots->shownPaths());
    shots_ = std::move(shots);
    listChanged();
}

void SortingSession::listChanged()
{
    ++photoListId_;
    counts_.clear();
    history_.clear();
    filter_ = {};
    shown_.clear();
}

std::optional<SelectionKeeper::Saved> SortingSession::keepWork(bool whenFolderExists)
{
    cancelSave();
    if (readOnly_ || list_.count() == 0 || list_.folder() != sourceDir_ || sourceDir_.empty())
        return std::nullopt;
    writeNames();
    const bool folderWantsIt
        = whenFolderExists ? isDirectory(sourceDir_) : isFile(sourceDir_ + kPathSeparator + kSelectFile);
    if (!folderWantsIt && !keeper_.hasUnsavedWork(list_))
        return std::nullopt;
    return saveNow();
}

SortingSession::Opened SortingSession::openSelection(const SelectionKeeper::Ask& ask)
{
    settleSave();
    Opened opened;
    readOnly_ = !lock_.acquire(sourceDir_);
    // A window that only looks offers no recovery copy: taking one would be work to save.
    static_cast<SelectionKeeper::Opened&>(opened)
        = keeper_.load(sourceDir_, *photos_, list_, readOnly_ ? SelectionKeeper::Ask() : ask, shots_.get());
    if (readOnly_)
        opened.mustSave = false;
    for (int n = 1; n <= kCategoryCount; ++n) {
        const auto at = static_cast<std::size_t>(n - 1);
        // A name in bytes that a box cannot hold as they are is shown as well as it can be, and
        // keeps its bytes until the user changes it.
        opened.names[at] = opened.fromFile ? CategoryNames::shownText(list_.value(categoryNameKey(n)))
                                           : std::string(kDefaultNames[at]);
    }
    names_.clear();
    nameTexts_ = opened.names;
    namesFromFile_ = opened.fromFile;
    counts_.rebuild(list_, photos_->size());
    history_.clear();
    filter_ = {};
    shown_.clear();
    return opened;
}

void SortingSession::namesShown(const std::array<std::string, kCategoryCount>& inBoxes)
{
    for (int n = 1; n <= kCategoryCount; ++n) {
        const auto at = static_cast<std::size_t>(n - 1);
        // Only a name the file held has bytes of its own to keep.
        if (namesFromFile_)
            names_.loaded(n, list_.value(categoryNameKey(n)), inBoxes[at]);
        nameTexts_[at] = inBoxes[at];
    }
    writeNames();
}

void SortingSession::opened()
{
    if (sidecars_)
        sidecars_->folderOpened();
    keeper_.opened(list_);
    cancelSave();
}

bool SortingSession::takeLockIfFree()
{
    if (!readOnly_ || sourceDir_.empty() || !lock_.acquire(sourceDir_))
        return false;
    readOnly_ = false;
    return true;
}

SelectionKeeper::Saved SortingSession::save()
{
    settleSave();
    if (readOnly_) {
        SelectionKeeper::Saved nothing;
        nothing.kept = true;
        return nothing;
    }
    writeNames();
    return saveNow();
}

std::optional<SelectionKeeper::Saved> SortingSession::saveIfWork()
{
    // A list left over from a failed opening belongs to another folder; a folder only looked at
    // has nothing to save.
    settleSave();
    if (readOnly_ || list_.count() == 0 || list_.folder() != sourceDir_)
        return std::nullopt;
    writeNames();
    if (!keeper_.hasUnsavedWork(list_))
        return std::nullopt;
    return saveNow();
}

void SortingSession::setSaveWriter(BackgroundWork* writer)
{
    settleSave();
    writer_ = writer;
}

void SortingSession::saveInBackground(Heard heard)
{
    if (!writer_) {
        if (const auto saved = saveIfWork())
            heard(*saved);
        return;
    }
    if (writer_->busy()) {
        followingSave_ = std::move(heard);
        return;
    }
    if (readOnly_ || list_.count() == 0 || list_.folder() != sourceDir_)
        return;
    writeNames();
    if (!keeper_.hasUnsavedWork(list_))
        return;
    // A file another program changed is settled with the user first, on this thread.
    if (keeper_.changedBehind(list_.folder())) {
        heard(saveNow());
        return;
    }
    auto snapshot = std::make_shared<SelectionKeeper::Snapshot>(keeper_.snapshot(photos_, list_));
    auto written = std::make_shared<SelectionKeeper::Written>();
    writer_->run([snapshot, written] { *written = SelectionKeeper::write(*snapshot); },
        [this, snapshot, written, heard = std::move(heard)] {
            SelectionKeeper::Saved saved = keeper_.takeBack(std::move(*snapshot), *written);
            // Another program wrote the file while this save was on its way: nothing was written
            // over, and the question is put here as before any save.
            if (saved.conflict)
                saved = saveNow();
            // What changed while this one was written goes next, before the outcome is told (a
            // message box would hold it back for as long as it is open).
            if (Heard following = std::exchange(followingSave_, nullptr))
                saveInBackground(std::move(following));
            heard(saved);
        });
}

void SortingSession::settleSave()
{
    // A settled save starts no other: whoever settles saves (or opens) next, synchronously.
    followingSave_ = nullptr;
    while (writer_ && writer_->busy()) {
        writer_->finish();
        followingSave_ = nullptr;
    }
}

SelectionKeeper::Saved SortingSession::saveNow()
{
    std::string notes;
    SelectionKeeper::Saved saved;
    // The file may be changed again between the question and the save: each version is asked
    // about in turn, and a file that will not hold still is left to the other program.
    for (int round = 0; round < kConflictRounds; ++round) {
        std::string note;
        if (auto settled = settleChangedFile(note))
            return *settled;
        if (!note.empty())
            notes += (notes.empty() ? "" : "\n") + note;
        saved = keeper_.save(*photos_, list_);
        if (!saved.conflict)
            break;
    }
    if (saved.conflict) {
        const std::string file = list_.folder() + kPathSeparator + kSelectFile;
        saved.tell = true;
        saved.message = "「" + file + "」一直被別的程式改寫，這次沒有存入。"
            + (saved.kept ? "這個視窗的勾選和分類名稱已另存一份備份：\n" + keeper_.workCopy()
                          : "這個視窗的勾選和分類名稱目前只留在程式中。\n" + saved.message);
        saved.conflict = false;
    }
    if (!notes.empty() && (saved.written || saved.tell)) {
        saved.message = saved.message.empty() ? notes : notes + "\n" + saved.message;
        saved.tell = true;
    }
    return saved;
}

std::optional<SelectionKeeper::Saved> SortingSession::settleChangedFile(std::string& note)
{
    const std::string& folder = list_.folder();
    if (!keeper_.changedBehind(folder))
        return std::nullopt;
    const std::string file = folder + kPathSeparator + kSelectFile;
    const bool takeFile = ask_
        && ask_("「" + file
            + "」在這個視窗開啟資料夾之後被別的程式改過了。\n要改用檔案現在的內容嗎？\n\n"
              "選「是」：使用檔案現在的勾選和分類名稱，這個視窗的勾選和分類名稱另存一份備份。\n"
              "選「否」：保留這個視窗的勾選和分類名稱並存入檔案，檔案現在的內容另存一份備份。");
    SelectionKeeper::Saved result;
    try {
        if (!takeFile) {
            note = "「" + file + "」被別的程式改過的內容已另存一份備份：\n"
                + keeper_.keepFileAside(folder, *photos_);
            return std::nullopt;
        }
        const std::string copy = keeper_.keepListAside(*photos_, list_);
        const Opened opened = openSelection(SelectionKeeper::Ask());
        (void)opened;
        keeper_.opened(list_);
        result.kept = true;
        result.reloaded = true;
        result.tell = true;
        result.message = "已改用「" + file + "」現在的內容。這個視窗原來的勾選和分類名稱已另存一份備份：\n"
            + copy + "\n下次開啟「" + folder + "」時，可以選擇取回這份備份。";
    } catch (const AppError& error) {
        // Neither version may be lost: without a place for the one not taken, the file stays as
        // the other program left it and this window's work stays in the window.
        result.kept = false;
        result.tell = true;
        result.message = std::string(error.what()) + "\n「" + file
            + "」被別的程式改過了，而另一個版本無法另存備份：檔案沒有被覆寫，"
              "這個視窗的勾選和分類名稱目前只留在程式中。";
    }
    return result;
}

void SortingSession::cancelSave()
{
    if (schedule_)
        schedule_->cancel();
    settleSave();
}

void SortingSession::writeNames()
{
    for (int n = 1; n <= kCategoryCount; ++n)
        list_.setValue(categoryNameKey(n), names_.toStore(n, nameTexts_[static_cast<std::size_t>(n - 1)]));
}

CategoryFlags SortingSession::flags(long long index) const
{
    return CategoryFlags::of(list_, static_cast<int>(index));
}

void SortingSession::store(long long index, const CategoryFlags& flags)
{
    flags.storeTo(list_, static_cast<int>(index));
    if (schedule_)
        schedule_->changed();
    counts_.change(index, flags);
    sidecarsChanged(index);
}

void SortingSession::showInBoxes(long long index, const std::array<bool, kCategoryCount>& shown)
{
    if (!isPhoto(index))
        return;
    CategoryFlags flags = this->flags(index);
    // Each box that changes stores itself at once, before the next box is set, so each works on
    // what the one before it stored.
    for (int n = 1; n <= kCategoryCount; ++n) {
        const bool ticked = flags.has(n);
        if (shown[static_cast<std::size_t>(n - 1)] == ticked)
            continue;
        flags.set(n, ticked);
        store(index, flags);
    }
}

std::vector<long long> SortingSession::record(UndoHistory::Ticks step)
{
    std::vector<long long> changed;
    changed.reserve(step.photos.size());
    for (const auto& change : step.photos)
        changed.push_back(change.index);
    if (!step.photos.empty())
        history_.push(std::move(step));
    return changed;
}

std::vector<long long> SortingSession::setCategory(
    int category, bool ticked, const std::vector<long long>& photos)
{
    if (readOnly_)
        return {};
    UndoHistory::Ticks step;
    for (const long long index : photos) {
        if (index < 0 || category < 1 || category > kCategoryCount)
            continue;
        CategoryFlags flags = this->flags(index);
        if (flags.has(category) == ticked)
            continue;
        const std::string stored = list_.value(photoKey(static_cast<int>(index)));
        const bool hadEntry = !stored.empty();
        flags.set(category, ticked);
        store(index, flags);
        step.photos.push_back({ index, hadEntry ? std::optional(stored) : std::nullopt, flags.text() });
    }
    return record(std::move(step));
}

std::vector<long long> SortingSession::toggleCategory(int category, const std::vector<long long>& photos)
{
    // Set on all when any lacks it, so that a second press undoes the first.
    bool allHave = true;
    for (const long long index : photos)
        allHave = allHave && flags(index).has(category);
    return setCategory(category, !allHave, photos);
}

std::vector<long long> SortingSession::clearPhotos(const std::vector<long long>& photos)
{
    if (readOnly_)
        return {};
    UndoHistory::Ticks step;
    for (const long long index : photos) {
        if (index < 0)
            continue;
        CategoryFlags flags = this->flags(index);
        if (flags.ticks() == 0)
            continue;
        const std::string stored = list_.value(photoKey(static_cast<int>(index)));
        for (int n = 1; n <= kCategoryCount; ++n)
            if (flags.has(n))
                flags.set(n, false);
        store(index, flags);
        step.photos.push_back({ index, stored, flags.text() });
    }
    return record(std::move(step));
}

std::vector<long long> SortingSession::vanishedPhotos(const std::vector<long long>& photos) const
{
    std::vector<long long> gone;
    for (const long long index : photos)
        if (isPhoto(index) && !pathExists((*photos_)[static_cast<std::size_t>(index)]))
            gone.push_back(index);
    if (!gone.empty() && !isDirectory(sourceDir_))
        gone.clear();
    return gone;
}

const std::string& SortingSession::categoryName(int category) const
{
    static const std::string none;
    if (category < 1 || category > kCategoryCount)
        return none;
    return nameTexts_[static_cast<std::size_t>(category - 1)];
}

void SortingSession::renameCategory(int category, const std::string& text)
{
    if (readOnly_ || category < 1 || category > kCategoryCount)
        return;
    std::string& name = nameTexts_[static_cast<std::size_t>(category - 1)];
    if (name == text)
        return;
    if (UndoHistory::Rename* open = history_.openRename(category))
        open->after = text;
    else
        history_.push(UndoHistory::Rename { category, name, text });
    name = text;
    categorySidecarsChanged(category);
    // A name is work like a tick.
    if (schedule_)
        schedule_->changed();
}

void SortingSession::endRename()
{
    history_.closeRename();
}

SortingSession::Replayed SortingSession::undo()
{
    if (readOnly_)
        return {};
    const UndoHistory::Step* step = history_.undo();
    return step ? replayStep(*step, false) : Replayed {};
}

SortingSession::Replayed SortingSession::redo()
{
    if (readOnly_)
        return {};
    const UndoHistory::Step* step = history_.redo();
    return step ? replayStep(*step, true) : Replayed {};
}

SortingSession::Replayed SortingSession::replayStep(const UndoHistory::Step& step, bool forward)
{
    const auto* move = std::get_if<UndoHistory::MoveAside>(&step);
    if (!move)
        return replay(step, forward);
    // The history is rebuilt while the files move (the listing changes): the step is replayed
    // from a copy, which then takes its place.
    UndoHistory::MoveAside replayedMove = *move;
    Replayed replayed = replayMove(replayedMove, forward);
    if (!replayed.relisted) {
        // A move that could not be taken back (or made again) stays as it was.
        if (forward)
            history_.undo();
        else
            history_.redo();
    } else if (forward) {
        history_.replaceNextUndo(std::move(replayedMove));
    } else {
        history_.replaceNextRedo(std::move(replayedMove));
    }
    return replayed;
}

SortingSession::Replayed SortingSession::replay(const UndoHistory::Step& step, bool forward)
{
    Replayed replayed;
    replayed.done = true;
    if (const auto* ticks = std::get_if<UndoHistory::Ticks>(&step)) {
        for (const auto& change : ticks->photos) {
            const std::string& text = forward ? change.after : change.before.value_or(kNoTicks);
            store(change.index, CategoryFlags(text));
            replayed.photos.push_back(change.index);
        }
    } else if (const auto* rename = std::get_if<UndoHistory::Rename>(&step)) {
        nameTexts_[static_cast<std::size_t>(rename->category - 1)] = forward ? rename->after : rename->before;
        replayed.renamed = rename->category;
        categorySidecarsChanged(rename->category);
        if (schedule_)
            schedule_->changed();
    }
    return replayed;
}

void SortingSession::setFilter(const PhotoFilter& filter)
{
    filter_ = filter;
    refreshShown();
}

std::vector<long long> SortingSession::photosMatching(const PhotoFilter& filter) const
{
    std::vector<long long> photos;
    const long long count = static_cast<long long>(photos_->size());
    photos.reserve(filter.active() ? counts_.matching(filter) : photos_->size());
    for (long long index = 0; index < count; ++index)
        if (filter.matches(counts_.ticks(index)))
            photos.push_back(index);
    return photos;
}

void SortingSession::refreshShown()
{
    shown_.clear();
    if (filter_.active())
        shown_ = photosMatching(filter_);
}

std::size_t SortingSession::shownCount() const
{
    return filter_.active() ? shown_.size() : photos_->size();
}

long long SortingSession::photoAt(long long position) const
{
    if (!filter_.active())
        return position;
    if (position < 0 || position >= static_cast<long long>(shown_.size()))
        return -1;
    return shown_[static_cast<std::size_t>(position)];
}

long long SortingSession::positionOf(long long photo) const
{
    if (!filter_.active())
        return isPhoto(photo) ? photo : -1;
    const auto at = std::lower_bound(shown_.begin(), shown_.end(), photo);
    return at != shown_.end() && *at == photo ? at - shown_.begin() : -1;
}

long long SortingSession::positionFrom(long long photo) const
{
    if (!filter_.active())
        return std::clamp<long long>(photo, 0, static_cast<long long>(photos_->size()));
    return std::lower_bound(shown_.begin(), shown_.end(), photo) - shown_.begin();
}

} // namespace pelamira
