#pragma once

#include <cstdint>

namespace pelamira {

// Which photos a review pass looks at: those ticked in any of the chosen categories, and (when
// `unticked`) those without any tick. A filter that chooses nothing lets every photo through.
struct PhotoFilter {
    std::uint8_t categories = 0; // bit n - 1 for category n
    bool unticked = false;

    bool active() const { return categories != 0 || unticked; }
    bool matches(std::uint8_t ticks) const
    {
        return !active() || (ticks & categories) != 0 || (unticked && ticks == 0);
    }
    // The filter with category n (1 ... 6; 0 for the unticked) added, or taken away when it was
    // part of it already.
    PhotoFilter toggled(int category) const
    {
        PhotoFilter next = *this;
        if (category == 0)
            next.unticked = !unticked;
        else if (category >= 1 && category <= 6)
            next.categories = static_cast<std::uint8_t>(categories ^ (1u << (category - 1)));
        return next;
    }
    bool has(int category) const
    {
        return category == 0 ? unticked : category >= 1 && category <= 6 && ((categories >> (category - 1)) & 1);
    }
    bool operator==(const PhotoFilter&) const = default;
};

} // namespace pelamira
