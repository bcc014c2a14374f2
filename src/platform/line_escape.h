#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelamira {

// Text made safe for one field of a line-based file: control bytes (line breaks, tabs) and "%"
// become %XX, every other byte (UTF-8 included) stays as it is.
std::string escapeLine(std::string_view text);
// The text back; nullopt for a "%" not followed by two capital hex digits.
std::optional<std::string> unescapeLine(std::string_view text);

} // namespace pelamira
