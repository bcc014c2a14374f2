#pragma once

#include <string>

namespace pelamira {

// The reason a photo could not be read, as the user is told it: the decoder's message, and for a
// file of no bytes at all (a copy that never got its content, a card that failed) that it is
// empty, which "Wrong image format" alone does not say.
std::string photoFailureText(const std::string& path, const std::string& message);

} // namespace pelamira
