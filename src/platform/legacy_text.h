#pragma once

#include <string>
#include <string_view>

namespace pelamira {

// True when the bytes are well-formed UTF-8.
bool isUtf8(std::string_view bytes);

// UTF-8 text to show for bytes that may come from an older tool: well-formed UTF-8 as it is; else
// the bytes read as Big5 (the legacy encoding of Traditional Chinese) when they are Big5 through
// and through; else UTF-8 with each ill-formed sequence shown as U+FFFD.
std::string showableText(std::string_view bytes);

} // namespace pelamira
