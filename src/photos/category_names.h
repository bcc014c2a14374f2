#pragma once

#include "photos/category_flags.h"

#include <array>
#include <optional>
#include <string>

namespace pelamira {

// The six category names as the selection file holds them and as their edit boxes show them.
// A name whose bytes an edit box cannot hold as they are (bytes of a legacy encoding such as Big5)
// is shown as well as it can be; as long as the user leaves the box's text alone, the file keeps
// the name's own bytes.
class CategoryNames {
public:
    // The text to put into the edit box of a stored name.
    static std::string shownText(const std::string& stored);

    // Remembers the stored bytes of category n (1 ... 6) and the text its box holds right after it
    // was given shownText(stored).
    void loaded(int category, std::string stored, std::string inBox);
    // Forgets every name: the boxes' texts are the names (default names of a new list).
    void clear();

    // What to store for category n when its box holds `inBox`: the loaded bytes while the box
    // still holds what it was given, else the box's text.
    std::string toStore(int category, const std::string& inBox) const;

private:
    struct Loaded {
        std::string stored;
        std::string inBox;
    };
    std::array<std::optional<Loaded>, kCategoryCount> names_;
};

} // namespace pelamira
