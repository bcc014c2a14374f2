#pragma once

#include <cstddef>
#include <string>

namespace pelamira {

// What the system's error number means, for the user: in Traditional Chinese for the errors a
// photo folder or a copy commonly meets (no such file, permission denied, a read-only file system,
// no space, a name too long, an input/output error ...), the system's own text with its number
// for the rarer ones.
std::string systemReason(int error);

// The closing line of a message that lists only some of its items: "（另有 N 個未列出）" on a line
// of its own, with `measure` as the counting word (個, 項, 張); empty when none were left out.
std::string moreNotListed(std::size_t left, const std::string& measure);

} // namespace pelamira
