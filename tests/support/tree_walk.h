#pragma once

#include <string>
#include <vector>

namespace pelamira::test {

// Every entry below `top` (links are listed, never followed) that is neither one of `allowed` nor
// `inside` nor below `inside`. Paths are given and returned in full.
std::vector<std::string> entriesOutside(
    const std::string& top, const std::vector<std::string>& allowed, const std::string& inside);

} // namespace pelamira::test
