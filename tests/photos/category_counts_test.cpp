/*
 * Checks per-category photo totals against a slower, independent count. A select list is filled
 * with key=value lines, the totals are rebuilt from it in one go, and they must equal what looking
 * up the flags of each photo adds up to. A seeded random run then edits one photo at a time, in
 * the list and in the running totals, and compares these with a fresh rebuild. Totals are unknown
 * until a rebuild and again after a clear.
 */
#include "photos/category_counts.h"
#include "photos/select_list.h"

#include "support/locale_environment.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>

namespace pelamira::test {
namespace {

// What the boxes and the copy see: the flags looked up photo by photo.
std::array<int, 6> lookedUp(const SelectList& list, std::size_t photoCount)
{
    // Each has() result is added as 0 or 1, so slot n - 1 ends as the number of photos ticked for
    // category n.
    std::array<int, 6> counts {};
    for (std::size_t i = 0; i < photoCount; ++i)
        for (int n = 1; n <= 6; ++n)
            counts[static_cast<std::size_t>(n - 1)] += CategoryFlags::of(list, static_cast<int>(i)).has(n);
    return counts;
}

std::array<int, 6> counted(const CategoryCounts& counts)
{
    std::array<int, 6> result {};
    for (int n = 1; n <= 6; ++n)
        result[static_cast<std::size_t>(n - 1)] = counts.count(n);
    return result;
}

// The name lines go first, so a rebuild meets entries that belong to no photo. The photo lines
// keep their order, which the duplicate-key case depends on.
std::vector<std::string> withNames(std::vector<std::string> photoLines)
{
    std::vector<std::string> lines;
    for (int n = 1; n <= 6; ++n)
        lines.push_back(categoryNameKey(n) + "=name " + std::to_string(n));
    lines.insert(lines.end(), photoLines.begin(), photoLines.end());
    return lines;
}

TEST(CategoryCountsTest, CountsWhatTheLookupOfEachPhotoFinds)
{
    using Counts = std::array<int, 6>;
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::size_t photos;
        // Where it is plain from the lines alone; the lookups are the judge either way.
        std::optional<std::array<int, 6>> expected;
    };
    // In "plain", photo 0 ticks 1 and 2, photo 1 ticks 2 and photo 4 ticks all six, which gives 2,
    // 3, 1, 1, 1, 1; the tenth digit of 0002 adds nothing. A line without "=" does not claim its
    // key: the bare 0002 is passed over and the later 0002=0000010000 still counts.
    const Case cases[] = {
        { "plain", withNames({ "0000=1100000000", "0001=0100000000", "0002=0000000001", "0004=111111" }), 6,
            Counts { 2, 3, 1, 1, 1, 1 } },
        { "only the first line of a key counts",
            withNames({ "0001=1000000000", "0001=0111111000", "0003=0010000000" }), 4,
            Counts { 1, 0, 1, 0, 0, 0 } },
        { "empty, short, odd and long values",
            withNames({ "0000=", "0001=1", "0002=x1x1x1", "0003=000000111111", "0004=1x" }), 5,
            Counts { 2, 1, 0, 1, 0, 1 } },
        { "keys past the photos, keys of no photo, lines without a value",
            withNames({ "0006=1000000000", "007=1000000000", "00002=1000000000", "12345=0100000000", "0002",
                "=1111111111", "0002=0000010000" }),
            6, Counts { 0, 0, 0, 0, 0, 1 } },
        { "five-digit keys", { "9999=1000000000", "10000=1000000000", "10001=0000011" }, 10002,
            Counts { 2, 0, 0, 0, 0, 1 } },
        { "a hand-typed key in full-width digits is found before the plain one",
            withNames({ "\xef\xbc\x90\xef\xbc\x90\xef\xbc\x90\xef\xbc\x91=0000010000", "0001=1000000000",
                "0002=0100000000" }),
            3, Counts { 0, 1, 0, 0, 0, 1 } },
        { "a name with spaces and marks", withNames({ " 0001=1000000000", "0001-a=1", "0001=0010000000" }), 2,
            std::nullopt },
        { "no photos", withNames({ "0000=1111110000" }), 0, Counts { 0, 0, 0, 0, 0, 0 } },
    };
    for (const char* locale : { "C", "zh_TW.UTF-8" }) {
        // Lives to the end of the pass, so each list is filled, counted and looked up while it is
        // in place.
        const LocaleEnvironment environment(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " under " + locale);
            SelectList list;
            list.setLines(c.lines);
            CategoryCounts counts;
            counts.rebuild(list, c.photos);
            // Holds for zero photos too: known means rebuilt, not that something was counted.
            EXPECT_TRUE(counts.known());
            EXPECT_EQ(counted(counts), lookedUp(list, c.photos));
            if (c.expected) {
                EXPECT_EQ(counted(counts), *c.expected);
            }
        }
    }
}

TEST(CategoryCountsTest, ChangesOfOnePhotoKeepTheCountsOfARebuild)
{
    // The fixed seed repeats the same number sequence on every run, so a failing step can be
    // reached again.
    std::mt19937 random(7);
    SelectList list;
    list.setLines(withNames({ "0003=1111110000", "0005=x1", "0009=1000001111" }));
    const std::size_t photos = 12;
    CategoryCounts counts;
    counts.rebuild(list, photos);
    for (int step = 0; step < 400; ++step) {
        // Indexes past the photos store too (an empty cell's entry), and count for nothing.
        const int index = static_cast<int>(random() % (photos + 3));
        const CategoryFlags before = CategoryFlags::of(list, index);
        CategoryFlags after = before;
        after.set(static_cast<int>(random() % 6) + 1, random() % 2 == 0);
        after.storeTo(list, index);
        // The list already holds the new flags here, so the old ones can no longer be read back
        // from it.
        counts.change(index, after);

        CategoryCounts rebuilt;
        rebuilt.rebuild(list, photos);
        // Stops at the first difference, because later steps build on the same running counts.
        ASSERT_EQ(counted(counts), counted(rebuilt)) << "step " << step;
    }
}

TEST(CategoryCountsTest, ClearedCountsAreUnknownAndIgnoreChanges)
{
    SelectList list;
    list.setLines({ "0000=1000000000" });
    CategoryCounts counts;
    EXPECT_FALSE(counts.known());
    counts.rebuild(list, 1);
    EXPECT_EQ(counts.count(1), 1);
    counts.clear();
    EXPECT_FALSE(counts.known());
    // With known counts this would tick category 1 for photo 0; after the clear it must leave the
    // count at 0.
    counts.change(0, CategoryFlags("1000000000"));
    EXPECT_EQ(counts.count(1), 0);
    EXPECT_EQ(counts.count(0), 0);
    EXPECT_EQ(counts.count(7), 0);
}

} // namespace
} // namespace pelamira::test
