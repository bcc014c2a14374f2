/*
 * Checks the arithmetic of Page, which is built from the index of its first photo and its column
 * and row counts, against tables of worked numbers. A Page does not hold the length of the list,
 * so the methods that depend on it take the photo count as an argument. The tests go from cells
 * and photo indexes, through cutting a page to the list, to page numbers and moving between pages.
 */
#include "photos/page.h"

#include <gtest/gtest.h>

namespace pelamira::test {
namespace {

TEST(PageTest, CellsMapToPhotosByTheColumnCount)
{
    struct Case {
        int start, cols, rows, col, row;
        long long index;
    };
    // The index is start + row * cols + col, as in 12 + 1 * 3 + 1 = 16. The last case, 2147483640
    // + 3 * 5 + 4, passes the largest 32-bit int, so the sum must be made in long long.
    for (const Case c : { Case { 0, 5, 4, 0, 0, 0 }, Case { 12, 3, 2, 1, 1, 16 }, Case { 20, 5, 4, 4, 3, 39 },
             Case { 6, 4, 3, 0, 2, 14 }, Case { 2147483640, 5, 4, 4, 3, 2147483659LL } }) {
        const Page page(c.start, c.cols, c.rows);
        EXPECT_EQ(page.photoIndex(c.col, c.row), c.index) << c.start << " " << c.col << "," << c.row;
        EXPECT_EQ(page.slotIndex(c.col, c.row), c.index - c.start);
        int col = -1;
        int row = -1;
        ASSERT_TRUE(page.cellOf(c.index, col, row));
        EXPECT_EQ(col, c.col);
        EXPECT_EQ(row, c.row);
    }
    int col = 0;
    int row = 0;
    // This page covers photos 12 to 17, so 11 and 18 are the nearest indexes outside it.
    EXPECT_FALSE(Page(12, 3, 2).cellOf(11, col, row));
    EXPECT_FALSE(Page(12, 3, 2).cellOf(18, col, row));
}

TEST(PageTest, RangeAndShownPhotosAreCutToTheList)
{
    struct Case {
        int start, cols, rows;
        std::size_t count;
        long long first, end;
    };
    // end is one past the last photo shown: 12 + 6 = 18 is cut to 13. A page that starts at the
    // count itself gives the empty range 40 to 40.
    for (const Case c : { Case { 0, 3, 2, 13, 0, 6 }, Case { 12, 3, 2, 13, 12, 13 },
             Case { 0, 5, 4, 0, 0, 0 }, Case { 26, 5, 4, 40, 26, 40 }, Case { 40, 5, 4, 40, 40, 40 } }) {
        const Page page(c.start, c.cols, c.rows);
        EXPECT_EQ(page.first(c.count), c.first) << c.start << " of " << c.count;
        EXPECT_EQ(page.end(c.count), c.end) << c.start << " of " << c.count;
    }
    EXPECT_TRUE(Page(12, 3, 2).showsPhoto(0, 0, 13));
    EXPECT_FALSE(Page(12, 3, 2).showsPhoto(1, 0, 13));
}

TEST(PageTest, NeighboursAndLabelsFollowTheButtonsRules)
{
    struct Case {
        int start, cols, rows;
        std::size_t count;
        bool previous, next;
        const char* label;
    };
    // The page number is start / (cols * rows) + 1 with the fraction dropped, so start 6 with 20
    // per page is page 1, and it has no previous page although photos 0 to 5 lie before it. An
    // empty list still shows page 1, of 0.
    for (const Case c :
        { Case { 0, 3, 2, 13, false, true, "頁次 1 / 3" }, Case { 12, 3, 2, 13, true, false, "頁次 3 / 3" },
            Case { 6, 3, 2, 12, true, false, "頁次 2 / 2" }, Case { 0, 3, 2, 0, false, false, "頁次 1 / 0" },
            Case { 6, 5, 4, 40, false, true, "頁次 1 / 2" }, Case { 26, 5, 4, 40, true, false, "頁次 2 / 2" },
            Case { 12, 3, 4, 30, true, true, "頁次 2 / 3" } }) {
        const Page page(c.start, c.cols, c.rows);
        EXPECT_EQ(page.hasPrevious(), c.previous) << c.start;
        EXPECT_EQ(page.hasNext(c.count), c.next) << c.start;
        EXPECT_EQ(page.label(c.count), c.label) << c.start;
    }
    EXPECT_EQ(Page(6, 5, 4).moved(+1).start(), 26);
    EXPECT_EQ(Page(12, 3, 4).moved(-1).start(), 0);
    // The total rounds up: one photo beyond a full page needs a page of its own.
    EXPECT_EQ(Page::total(21, 20), 2);
    EXPECT_EQ(Page::total(20, 20), 1);
}

} // namespace
} // namespace pelamira::test
