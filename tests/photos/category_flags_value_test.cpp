/*
 * Pins down how a photo's tick text is read, edited and stored. Editing works on a value taken
 * from the text or the list, and storing it under the photo's key is a separate step.
 */
#include "photos/category_flags.h"
#include "photos/select_list.h"

#include <gtest/gtest.h>

namespace pelamira::test {
namespace {

TEST(CategoryFlagsValueTest, ReadsSetsAndKeepsWhatItDoesNotOwn)
{
    struct Case {
        const char* stored;
        int category;
        bool ticked;
        const char* after;
        std::uint8_t ticksBefore;
    };
    // Category n is character n and bit n - 1, so "1x1" reads as 0b101. Setting 5 pads it with
    // zeros to ten characters and keeps the x, giving "1x10100000"; clearing 2 overwrites the x.
    // Six characters are enough to escape padding, and characters after the sixth stay as they
    // were.
    for (const Case c :
        { Case { "", 3, true, "0010000000", 0 }, Case { "0010000000", 3, false, "0000000000", 0b100 },
            Case { "000000111111", 2, true, "010000111111", 0 }, Case { "1x1", 5, true, "1x10100000", 0b101 },
            Case { "1x1", 2, false, "1010000000", 0b101 },
            Case { "111111", 6, false, "111110", 0b111111 } }) {
        CategoryFlags flags(c.stored);
        EXPECT_EQ(flags.ticks(), c.ticksBefore) << c.stored;
        flags.set(c.category, c.ticked);
        EXPECT_EQ(flags.text(), c.after) << c.stored << " set " << c.category;
        EXPECT_EQ(flags.has(c.category), c.ticked);
    }
    // Outside the six categories nothing is read or written.
    CategoryFlags flags("1111111111");
    flags.set(7, false);
    flags.set(0, false);
    EXPECT_EQ(flags.text(), "1111111111");
    // False although the seventh character is 1.
    EXPECT_FALSE(flags.has(7));
}

TEST(CategoryFlagsValueTest, StoresUnderThePhotoKey)
{
    SelectList list;
    EXPECT_EQ(CategoryFlags::of(list, 7).text(), "0000000000");
    CategoryFlags flags = CategoryFlags::of(list, 7);
    flags.set(4, true);
    flags.storeTo(list, 7);
    // Compares the whole list, so the store must add exactly one line, with index 7 padded to four
    // digits.
    EXPECT_EQ(list.lines(), std::vector<std::string> { "0007=0001000000" });
    EXPECT_TRUE(CategoryFlags::of(list, 7).has(4));
}

} // namespace
} // namespace pelamira::test
