/*
 * Checks PageWalk::step, which takes a page, the photo count, a cell and a key, and gives the page
 * start and cell to go to, or nothing when the key leads nowhere. A single table of moves covers
 * edges, partly filled pages, page starts that are no multiple of the page size, and lists of one
 * photo or none. Each target is compared with the table and then turned back into a photo index
 * through Page, which must lie below the photo count.
 */
#include "photos/page_walk.h"

#include <gtest/gtest.h>

#include <ostream>

namespace pelamira {

// gtest finds this by argument-dependent lookup, which searches the namespace the type belongs to,
// so it has to stay outside the test and unnamed namespaces below. Without it a failed comparison
// would print raw bytes.
void PrintTo(const PageWalk::Target& t, std::ostream* out)
{
    *out << "page " << t.start << " cell " << t.col << "," << t.row;
}

namespace test {
namespace {

using Key = PageWalk::Key;
using Target = PageWalk::Target;

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// key added later. The return after it serves values outside the enumeration.
const char* nameOf(Key key)
{
    switch (key) {
    case Key::Left:
        return "Left";
    case Key::Right:
        return "Right";
    case Key::Up:
        return "Up";
    case Key::Down:
        return "Down";
    case Key::PageUp:
        return "PageUp";
    case Key::PageDown:
        return "PageDown";
    case Key::FirstPhoto:
        return "Ctrl+Home";
    case Key::LastPhoto:
        return "Ctrl+End";
    }
    return "?";
}

TEST(PageWalkTest, KeysGoOnPastTheEdgesOfRowsAndPagesButNeverPastTheLastPhoto)
{
    // A cell's photo is start + row * cols + col. PageDown from page 6, cell 1,1 aims at photo 12
    // + 3 + 1 = 16, past the end of 13, so it lands on photo 12, the last one. With 40 photos and
    // a page starting at 6, pages of 20 start at 6 and 26; the last photo, 39, is 13 places into
    // the second, which is row 2, column 3.
    struct Case {
        int photos, cols, rows;
        Target from;
        Key key;
        // Empty means that the key does nothing. That includes Ctrl+Home and Ctrl+End when already
        // on the photo they lead to, and every key tried on an empty list.
        std::optional<Target> to;
    };
    // 13 photos at 3 x 2: pages start at 0, 6 and 12; the last page holds photo 12 alone.
    const Case cases[] = {
        { 13, 3, 2, { 0, 2, 0 }, Key::Right, Target { 0, 0, 1 } },
        { 13, 3, 2, { 0, 2, 1 }, Key::Right, Target { 6, 0, 0 } },
        { 13, 3, 2, { 6, 2, 1 }, Key::Right, Target { 12, 0, 0 } },
        { 13, 3, 2, { 12, 2, 0 }, Key::Right, std::nullopt }, // an empty cell of the last page
        { 13, 3, 2, { 12, 2, 1 }, Key::Right, std::nullopt },
        { 13, 3, 2, { 0, 0, 1 }, Key::Left, Target { 0, 2, 0 } },
        { 13, 3, 2, { 6, 0, 0 }, Key::Left, Target { 0, 2, 1 } },
        { 13, 3, 2, { 0, 0, 0 }, Key::Left, std::nullopt },
        { 13, 3, 2, { 12, 0, 1 }, Key::Left, Target { 12, 0, 0 } }, // from past the end: the last photo
        { 13, 3, 2, { 0, 1, 1 }, Key::Down, Target { 6, 1, 0 } },
        { 13, 3, 2, { 6, 2, 1 }, Key::Down, Target { 12, 0, 0 } }, // column 2 is empty there
        { 13, 3, 2, { 12, 0, 1 }, Key::Down, std::nullopt },
        { 13, 3, 2, { 6, 1, 0 }, Key::Up, Target { 0, 1, 1 } },
        { 13, 3, 2, { 0, 1, 0 }, Key::Up, std::nullopt },
        { 13, 3, 2, { 0, 1, 1 }, Key::PageDown, Target { 6, 1, 1 } },
        { 13, 3, 2, { 6, 1, 1 }, Key::PageDown, Target { 12, 0, 0 } },
        { 13, 3, 2, { 12, 0, 1 }, Key::PageDown, std::nullopt },
        { 13, 3, 2, { 12, 0, 0 }, Key::PageUp, Target { 6, 0, 0 } },
        { 13, 3, 2, { 6, 2, 0 }, Key::PageUp, Target { 0, 2, 0 } },
        { 13, 3, 2, { 0, 2, 0 }, Key::PageUp, std::nullopt },
        { 13, 3, 2, { 12, 0, 0 }, Key::FirstPhoto, Target { 0, 0, 0 } },
        { 13, 3, 2, { 0, 1, 1 }, Key::FirstPhoto, Target { 0, 0, 0 } },
        { 13, 3, 2, { 0, 0, 0 }, Key::FirstPhoto, std::nullopt },
        { 13, 3, 2, { 0, 1, 1 }, Key::LastPhoto, Target { 12, 0, 0 } },
        { 13, 3, 2, { 12, 2, 1 }, Key::LastPhoto, Target { 12, 0, 0 } },
        { 13, 3, 2, { 12, 0, 0 }, Key::LastPhoto, std::nullopt },
        // A full last page: 12 photos at 3 x 2.
        { 12, 3, 2, { 6, 2, 1 }, Key::Right, std::nullopt },
        { 12, 3, 2, { 6, 1, 1 }, Key::Down, std::nullopt },
        { 12, 3, 2, { 0, 2, 1 }, Key::Right, Target { 6, 0, 0 } },
        { 12, 3, 2, { 0, 2, 0 }, Key::LastPhoto, Target { 6, 2, 1 } },
        // The counts changed after paging (page starts at 6 with 20 per page): the page buttons
        // cannot go back, Ctrl+Home can, and Ctrl+End steps whole pages from where this one starts.
        { 40, 5, 4, { 6, 0, 0 }, Key::Left, std::nullopt },
        { 40, 5, 4, { 6, 0, 0 }, Key::Up, std::nullopt },
        { 40, 5, 4, { 6, 2, 3 }, Key::Down, Target { 26, 2, 0 } },
        { 40, 5, 4, { 6, 4, 3 }, Key::Right, Target { 26, 0, 0 } },
        { 40, 5, 4, { 6, 3, 1 }, Key::FirstPhoto, Target { 0, 0, 0 } },
        { 40, 5, 4, { 6, 3, 1 }, Key::LastPhoto, Target { 26, 3, 2 } },
        { 40, 5, 4, { 26, 3, 3 }, Key::PageDown, std::nullopt },
        // One photo, and none.
        { 1, 5, 4, { 0, 3, 2 }, Key::Left, Target { 0, 0, 0 } },
        { 1, 5, 4, { 0, 3, 2 }, Key::LastPhoto, Target { 0, 0, 0 } },
        { 0, 5, 4, { 0, 4, 0 }, Key::Right, std::nullopt },
        { 0, 5, 4, { 0, 2, 2 }, Key::FirstPhoto, std::nullopt },
        { 0, 5, 4, { 0, 2, 2 }, Key::LastPhoto, std::nullopt },
    };
    for (const Case& c : cases) {
        // The trace spells out the whole case, because the rows of the table have no names and a
        // failure would otherwise not tell which one it was.
        SCOPED_TRACE(testing::Message()
            << c.photos << " photos at " << c.cols << "x" << c.rows << ", page " << c.from.start << " cell "
            << c.from.col << "," << c.from.row << ", " << nameOf(c.key));
        const Page page(c.from.start, c.cols, c.rows);
        const auto to
            = PageWalk::step(page, static_cast<std::size_t>(c.photos), c.from.col, c.from.row, c.key);
        EXPECT_EQ(to, c.to);
        // This holds the table to the rule as well: an expected target past the last photo would
        // be caught even if step agreed with it.
        if (to) {
            // The index is taken from a page built at the target's own start, since the move may
            // have left the page it began on.
            const long long photo = Page(to->start, c.cols, c.rows).photoIndex(to->col, to->row);
            EXPECT_LT(photo, c.photos) << "past the last photo";
        }
    }
}

} // namespace
} // namespace test
} // namespace pelamira
