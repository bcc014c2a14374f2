#include "session/sorting_session.h"

#include "photos/jpg_list.h"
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
    std::vector<std::string> photos;
    loadJpgList(pattern, photos);
    if (photos == *photos_)
        return result;
    settleSave();
    result.changed = true;

    // The keys move as they do when the folder is opened after its photos changed: by the file
    // name each key belongs to now.
    const std::vector<std::string>& old = *photos_;
    TickRemap remap = TickRemap::of(list_.lines().toVector(), StateRecord::photosOf(list_.lines(), old), photos);
    if (remap.photosMoved) {
        list_.setLines(std::move(remap.lines));
        result.message = remap.message();
    }
    std::unordered_map<std::string, long long> indexOfName;
    for (std::size_t i = 0; i < photos.size(); ++i)
        indexOfName.emplace(afterLastSeparator(photos[i]), static_cast<long long>(i));
    history_.movePhotos([&](long long index) -> std::optional<long long> {
        if (index < 0 || index >= static_cast<long long>(old.size()))
            return std::nullopt;
        const auto found = indexOfName.find(afterLastSeparator(old[static_cast<std::size_t>(index)]));
        return found == indexOfName.end() ? std::nullopt : std::optional<long long>(found->second);
    });

    photos_ = std::make_shared<const std::vector<std::string>>(std::move(photos));
    ++photoListId_;
    counts_.rebuild(list_, photos_->size());
    refreshShown();
    if (remap.photosMoved && schedule_)
        schedule_->changed();
    return result;
}

} // namespace pelamira
