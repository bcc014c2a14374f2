#pragma once

#include <string>
#include <vector>

namespace pelamira {

using PhotoList = std::vector<std::string>;

// Fills the target with the files of the pattern's folder part whose names match its mask
// (the program passes folder + "/*.JPG"; the mask is matched without regard to letter case),
// each entry being the folder part exactly as passed plus the name, sorted with the list
// comparison. The target's previous content is always discarded; nothing is ever reported.
void loadJpgList(const std::string& pattern, PhotoList& target);

} // namespace pelamira
