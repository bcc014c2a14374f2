#pragma once

#include "photos/page.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pelamira {

// Where a movement key goes once the grid itself cannot follow it any further: on past the edge
// of a row or of the page, to the neighbouring page (as the page buttons would move), or to the
// folder's first or last photo. No step ends on a cell past the folder's last photo.
class PageWalk {
public:
    enum class Key { Left, Right, Up, Down, PageUp, PageDown, FirstPhoto, LastPhoto };

    struct Target {
        std::int32_t start; // the page's first photo (PageStart)
        int col;
        int row;
        bool operator==(const Target&) const = default;
    };

    // From cell (col, row) of `page` in a folder of photoCount photos. Left, Right, Up, Down,
    // PageUp and PageDown are the keys that the grid could not move at that cell; the two
    // photo keys come from anywhere. Nothing when the key leads nowhere (the folder's end, a
    // page the buttons would not move to, the cell that is current already).
    static std::optional<Target> step(const Page& page, std::size_t photoCount, int col, int row, Key key);
};

} // namespace pelamira
