/*
 * Pairs the stored bytes of each category name with the text its box showed, so that saving can
 * tell an untouched box from an edited one.
 */
#include "photos/category_names.h"

#include "platform/legacy_text.h"

namespace pelamira {

std::string CategoryNames::shownText(const std::string& stored)
{
    return showableText(stored);
}

void CategoryNames::loaded(int category, std::string stored, std::string inBox)
{
    if (category < 1 || category > kCategoryCount)
        return;
    names_[static_cast<std::size_t>(category - 1)] = Loaded { std::move(stored), std::move(inBox) };
}

void CategoryNames::clear()
{
    names_ = {};
}

std::string CategoryNames::toStore(int category, const std::string& inBox) const
{
    if (category < 1 || category > kCategoryCount)
        return inBox;
    const auto& name = names_[static_cast<std::size_t>(category - 1)];
    // Compares texts, not edits: typing the shown text back in also restores the stored bytes.
    if (name && name->inBox == inBox)
        return name->stored;
    return inBox;
}

} // namespace pelamira
