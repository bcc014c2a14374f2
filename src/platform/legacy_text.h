#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelamira {

// True when the bytes are well-formed UTF-8.
bool isUtf8(std::string_view bytes);

// The length of the UTF-8 sequence that starts at `at` (< text.size()), or 0 when none does (a
// stray continuation byte, an overlong form, a surrogate, a code point beyond U+10FFFF, a sequence
// cut short).
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

// UTF-8 text to show for bytes that may come from an older tool: well-formed UTF-8 as it is; else
// the bytes read as Big5 (the legacy encoding of Traditional Chinese) when they are Big5 through
// and through; else UTF-8 with each ill-formed sequence shown as U+FFFD.
std::string showableText(std::string_view bytes);

} // namespace pelamira
