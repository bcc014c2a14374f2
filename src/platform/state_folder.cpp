/*
 * Builds the state folder's path as text, with a single separator before the last part.
 */
#include "platform/state_folder.h"

#include "platform/paths.h"

#include <cstdlib>

namespace pelamira {

std::string stateFolder()
{
    std::string base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && isPathSeparator(state[0]))
        base = state;
    else
        base = homeFolder() + kPathSeparator + ".local" + kPathSeparator + "state";
    // "/data//" becomes "/data"; "//" stops at "/", is emptied below and ends as "/pelamira".
    while (base.size() > 1 && isPathSeparator(base.back()))
        base.pop_back();
    if (base.size() == 1)
        base.clear(); // the root folder: the separator below stands for it
    return base + kPathSeparator + "pelamira";
}

} // namespace pelamira
