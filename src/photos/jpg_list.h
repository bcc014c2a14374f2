#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelamira {

using PhotoList = std::vector<std::string>;

// The mask the program lists a folder's photos by, and the pattern of a folder's listing (the
// folder, the separator, the mask) that loadJpgList and the shot table take.
inline constexpr char kPhotoMask[] = "*.JPG";
std::string photoListPattern(const std::string& folder);

// Fills the target with the files of the pattern's folder part whose names match its mask
// (the program passes folder + "/*.JPG"; the mask is matched without regard to letter case),
// each entry being the folder part exactly as passed plus the name, sorted with the list
// comparison. The target's previous content is always discarded; nothing is ever reported.
void loadJpgList(const std::string& pattern, PhotoList& target);

// Whether the name matches the mask: "*" stands for any characters, "?" for one, letters match
// without regard to case.
bool matchesListMask(std::string_view name, std::string_view mask);

// Sorts bare file names in the order of the list above.
void sortInListOrder(std::vector<std::string>& names);

// Calls take(name) for each entry of the folder (in the folder's own order) that `want` accepts and
// that is no folder, right after `want` accepted it; nothing when the folder cannot be read.
void forEachFileName(const std::string& folder, const std::function<bool(std::string_view)>& want,
    const std::function<void(std::string_view)>& take);

} // namespace pelamira
