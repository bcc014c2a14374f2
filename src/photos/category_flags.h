#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelamira {

class SelectList;

inline constexpr int kCategoryCount = 6;

// The value stored for a photo in the selection list: characters "0" or "1", character n (from 1)
// telling whether the photo belongs to category n. Stored values are kept as they are (longer
// ones keep their tail, other characters stay); absent or empty ones read as ten zeros.
class CategoryFlags {
public:
    static constexpr std::size_t kLength = 10;

    CategoryFlags();
    explicit CategoryFlags(std::string stored);
    // The flags stored under the photo key of the index.
    static CategoryFlags of(const SelectList& list, int index);

    // Category 1 ... 6 ticked ("1" at its position; anything else, or nothing, is not).
    bool has(int category) const;
    // Writes "1" or "0" at the category's position. A hand-edited value too short for the six
    // categories is first padded with "0" to the full length, never written past its end.
    void set(int category, bool ticked);
    // Bit n - 1 set for each ticked category n.
    std::uint8_t ticks() const;
    // The same for a stored value, read in place.
    static std::uint8_t ticksOf(std::string_view stored);
    const std::string& text() const { return text_; }

    // Stores the flags under the photo key of the index.
    void storeTo(SelectList& list, int index) const;

private:
    std::string text_;
};

} // namespace pelamira
