/*
 * Converts between the flag text stored under a photo's key and the ticks of its categories. The
 * text itself is the only state, so reading a photo's flags, changing one and storing them keeps
 * the characters that no category uses.
 */
#include "photos/category_flags.h"

#include "photos/select_list.h"

namespace pelamira {

CategoryFlags::CategoryFlags()
    : text_(kLength, '0')
{
}

CategoryFlags::CategoryFlags(std::string stored)
    : text_(stored.empty() ? std::string(kLength, '0') : std::move(stored))
{
}

CategoryFlags CategoryFlags::of(const SelectList& list, int index)
{
    return CategoryFlags(list.value(photoKey(index)));
}

bool CategoryFlags::has(int category) const
{
    // Category 0 wraps to a huge position here, which does no harm because the range tests come
    // before the character is read.
    const auto position = static_cast<std::size_t>(category - 1);
    return category >= 1 && category <= kCategoryCount && position < text_.size() && text_[position] == '1';
}

void CategoryFlags::set(int category, bool ticked)
{
    if (category < 1 || category > kCategoryCount)
        return;
    if (text_.size() < static_cast<std::size_t>(kCategoryCount))
        text_.append(kLength - text_.size(), '0');
    text_[static_cast<std::size_t>(category - 1)] = ticked ? '1' : '0';
}

std::uint8_t CategoryFlags::ticks() const
{
    return ticksOf(text_);
}

std::uint8_t CategoryFlags::ticksOf(std::string_view stored)
{
    std::uint8_t mask = 0;
    // "101" gives 1 + 4 = 5; characters past the sixth never reach the mask.
    for (std::size_t n = 0; n < static_cast<std::size_t>(kCategoryCount) && n < stored.size(); ++n)
        if (stored[n] == '1')
            mask |= static_cast<std::uint8_t>(1u << n);
    return mask;
}

void CategoryFlags::storeTo(SelectList& list, int index) const
{
    list.setValue(photoKey(index), text_);
}

} // namespace pelamira
