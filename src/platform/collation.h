#pragma once

#include <string>
#include <string_view>

namespace pelamira {

// The list comparison: locale-aware and case-insensitive (ICU collator of the user's default
// locale at secondary strength; the root collation under LANG=C / POSIX / unset), digits compared
// as characters. Texts are UTF-8.
class Collation {
public:
    // <0, 0, >0 like strcmp.
    static int compare(std::string_view a, std::string_view b);
    // A byte string whose plain byte order (and equality) is exactly that of compare().
    static std::string sortKey(std::string_view text);
    // The same key written into `key`, reusing its storage.
    static void sortKey(std::string_view text, std::string& key);
    // Re-reads the default locale from the environment (for tests that switch LANG).
    static void resetForLocale();
};

} // namespace pelamira
