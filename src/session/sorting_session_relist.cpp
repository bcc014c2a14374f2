#include "session/sorting_session.h"

#include "photos/state_record.h"
#include "photos/tick_remap.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <unordered_map>

namespace pelamira {

SortingSession::Relisted SortingSession::relistPhotos(const std::string& pattern)
{
    Relisted result;
    // A list left from a failed opening belongs to another folder: nothing to follow here.
    if (sourceDir_.empty() || list_.folder() != sourceDir_)
        return result;
    // A folder renamed or removed as a whole (or a drive gone) lists no photo: its ticks are kept
    // as they are, not dropped for photos that only seem gone.
    if (!isDirectory(sourceDir_))
        return result;
    auto shots = std::make_shared<const ShotTable>(ShotTable::list(pattern));
    if (*shots == *shots_)
        return result;
    result.changed = true;
    std::vector<std::string> photos = shots->shownPaths();
    if (photos == *photos_) {
        // A raw file or sidecar came or went beside a photo: every key stays where it is.
        shots_ = std::move(shots);
        return result;
    }
    settleSave();
    // The keys move as they do when the folder is opened after its photos changed: by the file
    // name each key belongs to now.
    TickRemap remap = TickRemap::of(
        list_.lines().toVector(), StateRecord::photosOf(list_.lines(), *photos_), photos, shots.get());
    if (remap.photosMoved)
        result.message = remap.message();
    const bool moved = remap.photosMoved;
    takeListing(std::move(shots), std::move(photos), moved ? std::optional(std::move(remap.lines)) : std::nullopt, {},
        0, nullptr, 0);
    if (moved && schedule_)
        schedule_->changed();
    return result;
}

void SortingSession::takeListing(std::shared_ptr<const ShotTable> shots, std::vector<std::string> photos,
    std::optional<std::vector<std::string>> lines, const std::vector<std::string>& park, long long parkBase,
    const std::vector<std::string>* unpark, long long unparkBase)
{
    // The sidecars still to write are known by the old indexes.
    if (sidecars_)
        sidecars_->takePending();
    const auto otherNames = shots->otherFileNames();
    if (lines)
        list_.setLines(std::move(*lines));
    const std::vector<std::string>& old = *photos_;
    std::unordered_map<std::string, long long> indexOfName;
    for (std::size_t i = 0; i < photos.size(); ++i)
        indexOfName.emplace(afterLastSeparator(photos[i]), static_cast<long long>(i));
    std::unordered_map<std::string, long long> parkedOf;
    for (std::size_t j = 0; j < park.size(); ++j)
        parkedOf.emplace(park[j], UndoHistory::parkedIndex(parkBase, j));
    const auto byName = [&](const std::string& name) -> std::optional<long long> {
        if (const auto found = indexOfName.find(name); found != indexOfName.end())
            return found->second;
        if (const auto found = otherNames.find(name); found != otherNames.end())
            return found->second;
        return std::nullopt;
    };
    history_.movePhotos([&](long long index) -> std::optional<long long> {
        if (index < -1) {
            // Parked by a move: back with its shot when that move is taken back, else kept so.
            const long long place = UndoHistory::parkedPlace(unparkBase, index);
            if (unpark && place >= 0 && place < static_cast<long long>(unpark->size()))
                return byName((*unpark)[static_cast<std::size_t>(place)]);
            return index;
        }
        if (index < 0 || index >= static_cast<long long>(old.size()))
            return std::nullopt;
        const std::string name = afterLastSeparator(old[static_cast<std::size_t>(index)]);
        if (const auto found = parkedOf.find(name); found != parkedOf.end())
            return found->second;
        return byName(name);
    });

    photos_ = std::make_shared<const std::vector<std::string>>(std::move(photos));
    shots_ = std::move(shots);
    ++photoListId_;
    counts_.rebuild(list_, photos_->size());
    refreshShown();
}

} // namespace pelamira
