#pragma once

#include <string>

namespace pelamira {

// The program's folder for state that outlives a run but is not the user's own data:
// $XDG_STATE_HOME/pelamira, or ~/.local/state/pelamira when that is unset, empty or not an absolute
// path (as the XDG base directory rules say). Not created here.
std::string stateFolder();

} // namespace pelamira
