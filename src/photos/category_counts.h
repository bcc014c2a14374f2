#pragma once

#include "photos/category_flags.h"
#include "photos/photo_filter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelamira {

class SelectList;

// How many photos of a folder each category holds: photos 0 to photoCount - 1, read as the boxes
// and the copy read them (the flags stored under each photo's key). Rebuilt when a folder opens,
// then kept up to date one photo at a time. It also keeps each photo's ticks, so that a review pass
// over a big folder never has to look its photos up in the list.
class CategoryCounts {
public:
    // Counts the photos 0 .. photoCount - 1 of the list in one pass over its lines.
    void rebuild(const SelectList& list, std::size_t photoCount);
    // The flags of one photo are now `after` (what it held before is counted already). An index
    // outside the photos counts for nothing, as it names no photo.
    void change(long long index, const CategoryFlags& after);
    // No folder: nothing counted, and nothing to show.
    void clear();

    // Whether the counts belong to a folder (rebuilt since the last clear).
    bool known() const { return known_; }
    std::size_t photoCount() const { return photoCount_; }
    // Photos in category 1 ... 6; 0 for any other number.
    int count(int category) const;
    // The ticks of photo `index` as counted (bit n - 1 for category n); 0 outside the photos.
    std::uint8_t ticks(long long index) const;
    // Photos that the filter lets through.
    std::size_t matching(const PhotoFilter& filter) const;

private:
    void add(std::size_t index, std::uint8_t ticks);

    std::array<int, kCategoryCount> counts_ {};
    std::vector<std::uint8_t> ticks_;
    // Photos by their whole set of ticks.
    std::array<std::size_t, 64> byTicks_ {};
    std::size_t photoCount_ = 0;
    bool known_ = false;
};

} // namespace pelamira
