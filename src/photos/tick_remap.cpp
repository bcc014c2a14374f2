/*
 * Moves the photo keys of a saved selection to where the same file names stand in the current
 * list, and words the outcome for the user. TickRemap::of() first checks the recorded names
 * against the list and hands the lines back unchanged if they all still fit. Otherwise it goes
 * from old index to name to new index for the photo lines, and collects the counts and names that
 * message() reports.
 */
#include "photos/tick_remap.h"

#include "photos/category_flags.h"
#include "photos/select_list.h"
#include "photos/shot_table.h"
#include "platform/paths.h"
#include "platform/system_reason.h"

#include <set>
#include <unordered_map>

namespace pelamira {

namespace {

constexpr std::size_t kListedGone = 10;

} // namespace

TickRemap TickRemap::of(const std::vector<std::string>& lines, const std::map<int, std::string>& recorded,
    const std::vector<std::string>& photoPaths, const ShotTable* shots)
{
    TickRemap remap;
    // Photos added behind the recorded ones move nothing: recorded a, b against a, b, c leaves the
    // lines alone.
    for (const auto& [index, name] : recorded) {
        if (static_cast<std::size_t>(index) >= photoPaths.size()
            || afterLastSeparator(photoPaths[static_cast<std::size_t>(index)]) != name) {
            remap.photosMoved = true;
            break;
        }
    }
    if (!remap.photosMoved) {
        remap.lines = lines;
        return remap;
    }

    std::unordered_map<std::string, int> indexOfName;
    // emplace and the merge below both keep an entry already there, so a listed photo's own name
    // wins over another file of a shot.
    for (std::size_t i = 0; i < photoPaths.size(); ++i)
        indexOfName.emplace(afterLastSeparator(photoPaths[i]), static_cast<int>(i));
    // Only now that keys move are the shots' other names worth a map.
    if (shots)
        indexOfName.merge(shots->otherFileNames());

    // Only the first line of a key is ever read; later ones move with it so that none of them can
    // come to the front of another photo's key.
    std::set<int> seen;
    for (const auto& line : lines) {
        const auto name = lineName(line);
        const auto index = name ? photoKeyIndex(*name) : std::nullopt;
        if (!index) {
            remap.lines.push_back(line);
            continue;
        }
        const bool first = seen.insert(*index).second;
        const auto value = std::string_view(line).substr(name->size() + 1);
        const auto photo = recorded.find(*index);
        if (photo == recorded.end())
            continue;
        const auto now = indexOfName.find(photo->second);
        if (now == indexOfName.end()) {
            if (first && CategoryFlags(std::string(value)).ticks() != 0)
                remap.goneTicked.push_back(photo->second);
            continue;
        }
        if (first)
            ++remap.matched;
        // Recorded 0 a.jpg and 1 b.jpg, with b.jpg alone now: the line of key 1 is rewritten for
        // index 0, and that of key 0 is dropped.
        remap.lines.push_back(photoKey(now->second) + "=" + std::string(value));
    }
    return remap;
}

std::string TickRemap::message() const
{
    std::string text = "這個資料夾的照片在上次儲存後有增減，勾選已依檔名跟著照片移動："
        + std::to_string(matched) + " 張照片重新對應。";
    if (goneTicked.empty())
        return text;
    text += "\n以下 " + std::to_string(goneTicked.size())
        + " 張有勾選的照片已不在資料夾中，它們的勾選已移除：";
    // With 13 gone, ten names are listed and moreNotListed() gets 3.
    const std::size_t listed = std::min(goneTicked.size(), kListedGone);
    for (std::size_t i = 0; i < listed; ++i)
        text += "\n" + goneTicked[i];
    text += moreNotListed(goneTicked.size() - listed, "張");
    return text;
}

} // namespace pelamira
