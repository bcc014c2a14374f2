/*
 * Walks a folder tree and lists what lies outside the places a test expects. Paths are compared as
 * plain text, so callers must spell them as the walk does, starting from `top`.
 */
#include "support/tree_walk.h"

#include <algorithm>
#include <filesystem>

namespace pelamira::test {

std::vector<std::string> entriesOutside(
    const std::string& top, const std::vector<std::string>& allowed, const std::string& inside)
{
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::error_code ec;
    // An error ends the walk quietly with what was found so far; a missing `top` gives an empty
    // list.
    for (fs::recursive_directory_iterator it(top, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string path = it->path().string();
        // The separator check keeps siblings apart: with inside "/t/a", "/t/a/x" is skipped but
        // "/t/ab" is not. An `allowed` path, by contrast, covers only itself.
        const bool below = !inside.empty()
            && (path == inside
                || (path.size() > inside.size() && path.compare(0, inside.size(), inside) == 0
                    && path[inside.size()] == '/'));
        if (!below && std::find(allowed.begin(), allowed.end(), path) == allowed.end())
            found.push_back(path);
    }
    return found;
}

} // namespace pelamira::test
