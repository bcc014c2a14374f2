#pragma once

#include <string>

namespace pelamira {

// What the system's error number means, for the user: in Traditional Chinese for the errors a
// photo folder or a copy commonly meets (no such file, permission denied, a read-only file system,
// no space, a name too long, an input/output error ...), the system's own text with its number
// for the rarer ones.
std::string systemReason(int error);

} // namespace pelamira
