/*
 * Checks the table of keys from three sides: against the README, against itself, and by looking
 * keys up. The first test reads the README's rows from the source tree when it runs, so a key
 * changed in one of the two must be changed in the other, in the same words and order. The second
 * turns each row's wording into places and compares them with the row's chords. The third asks
 * keyIn for single keys, by key code and by Qt event.
 */
#include "view/key_table.h"

#include "view/inspect_toggles.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace pelamira {
namespace {

// Strips spaces only, not tabs. Text that is empty or all spaces finds no first character, and
// substr would throw for that position, so it gives an empty string instead.
std::string trim(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The rows of the README's table of keys, each as its three cells.
std::vector<std::vector<std::string>> readmeKeyRows()
{
    // A README that cannot be opened yields no lines and so no rows, which the caller reports as a
    // missing table.
    std::ifstream in(PELAMIRA_SOURCE_DIR "/README.md");
    std::vector<std::vector<std::string>> rows;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        // Each second-level heading sets the flag anew, so the next one ends the section; a "### "
        // heading does not match and leaves it as it is.
        if (line.rfind("## ", 0) == 0)
            inSection = line == "## Keys";
        // The space after the bar matters: it lets a separator line such as "|---|---|" be passed
        // over.
        if (!inSection || line.rfind("| ", 0) != 0)
            continue;
        std::vector<std::string> cells;
        // The leading bar is cut off, or the first cell would be empty: "| a | b | c |" gives a, b
        // and c.
        std::stringstream cellsOf(line.substr(1));
        std::string cell;
        while (std::getline(cellsOf, cell, '|'))
            cells.push_back(trim(cell));
        // A bar that ends the line leaves no cell behind it, but spaces after that bar do, and
        // they trim to an empty cell.
        if (!cells.empty() && cells.back().empty())
            cells.pop_back();
        rows.push_back(cells);
    }
    // The header row names the columns.
    if (!rows.empty() && rows.front() == std::vector<std::string> { "key", "where", "does" })
        rows.erase(rows.begin());
    return rows;
}

TEST(KeyTableTest, TheReadmeListsExactlyTheKeysOfTheTableInItsOrder)
{
    const auto rows = readmeKeyRows();
    ASSERT_FALSE(rows.empty()) << "no table of keys in the README";
    const auto& table = keyTable();
    // Runs to the longer of the two lists, so an extra row on either side fails by name. The
    // asserts come before the comparison because they keep both indexes in range.
    for (std::size_t i = 0; i < std::max(rows.size(), table.size()); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        ASSERT_LT(i, rows.size()) << "missing from the README: " << table[i].keys;
        ASSERT_LT(i, table.size()) << "not in the table: " << rows[i][0];
        EXPECT_EQ(rows[i], (std::vector<std::string> { table[i].keys, table[i].where, table[i].does }));
    }
}

// A key means one thing in one place, and only where its row says it works.
TEST(KeyTableTest, EachChordMeansOneThingInEachPlaceAndWorksWhereItsRowSays)
{
    const std::map<std::string, KeyPlaces> words {
        { "grid", places(KeyPlace::Grid) },
        { "large view", places(KeyPlace::LargeView) },
        { "compare", places(KeyPlace::Compare) },
        { "everywhere", kEverywhere },
        { "everywhere but a name box", kEverywhere },
    };
    // Keyed by key, modifiers and a single place; the value is the row that claimed them first,
    // which a clash then names.
    std::map<std::tuple<int, int, unsigned>, std::string> seen;
    for (const KeyEntry& entry : keyTable()) {
        KeyPlaces where = 0;
        std::stringstream parts(entry.where);
        std::string part;
        while (std::getline(parts, part, ',')) {
            std::stringstream alternatives(part);
            std::string word;
            while (std::getline(alternatives, word, ';')) {
                // An unknown word ends the test here, before at() would throw for it.
                ASSERT_TRUE(words.count(trim(word))) << entry.where;
                where |= words.at(trim(word));
            }
        }
        EXPECT_FALSE(std::string(entry.tip).empty()) << entry.keys;
        for (const KeyChord& chord : entry.chords) {
            // A chord may work in fewer places than its row names, but not in more.
            EXPECT_EQ(chord.places & ~where, 0u) << entry.keys << ": a chord beyond " << entry.where;
            for (const KeyPlace place : { KeyPlace::Grid, KeyPlace::LargeView, KeyPlace::Compare }) {
                if ((chord.places & places(place)) == 0)
                    continue;
                // Filed once for each place, so Return may open a photo on the grid and close the
                // large view without a clash.
                const auto key = std::make_tuple(chord.key, static_cast<int>(chord.modifiers.toInt()), places(place));
                const auto [at, fresh] = seen.emplace(key, entry.keys);
                EXPECT_TRUE(fresh) << "key " << chord.key << " in " << entry.keys << " and in " << at->second;
            }
        }
    }
}

TEST(KeyTableTest, KeysAreFoundByPlaceWithTheKeypadsDigitsAsTheOthers)
{
    struct Case {
        KeyPlace place;
        int key;
        Qt::KeyboardModifiers modifiers;
        // No value means that the key does nothing in that place, as with Ctrl+2 in compare.
        std::optional<KeyHit> hit;
    };
    const Case cases[] = {
        { KeyPlace::Grid, Qt::Key_3, Qt::KeypadModifier, KeyHit { KeyAction::Tick, 3 } },
        { KeyPlace::Compare, Qt::Key_0, Qt::NoModifier, KeyHit { KeyAction::Tick, 0 } },
        { KeyPlace::LargeView, Qt::Key_2, Qt::ControlModifier, KeyHit { KeyAction::Filter, 2 } },
        { KeyPlace::Compare, Qt::Key_2, Qt::ControlModifier, std::nullopt },
        { KeyPlace::Grid, Qt::Key_Return, Qt::NoModifier, KeyHit { KeyAction::OpenPhoto } },
        { KeyPlace::LargeView, Qt::Key_Return, Qt::NoModifier, KeyHit { KeyAction::Close } },
        { KeyPlace::Compare, Qt::Key_Return, Qt::NoModifier, KeyHit { KeyAction::OpenFromCompare } },
        { KeyPlace::LargeView, Qt::Key_End, Qt::NoModifier, KeyHit { KeyAction::Step, static_cast<int>(PaneStep::Last) } },
        { KeyPlace::Grid, Qt::Key_End, Qt::ControlModifier, KeyHit { KeyAction::LastPhoto } },
        { KeyPlace::Compare, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, KeyHit { KeyAction::Redo } },
        { KeyPlace::Grid, Qt::Key_Q, Qt::ControlModifier, KeyHit { KeyAction::CloseWindow } },
        { KeyPlace::Grid, Qt::Key_Z, Qt::NoModifier, std::nullopt },
        { KeyPlace::Compare, Qt::Key_O, Qt::NoModifier, KeyHit { KeyAction::Inspect, static_cast<int>(InspectToggle::Clipping) } },
        { KeyPlace::LargeView, Qt::Key_O, Qt::ControlModifier, KeyHit { KeyAction::OpenFolder } },
        { KeyPlace::LargeView, Qt::Key_I, Qt::NoModifier, KeyHit { KeyAction::Inspect, static_cast<int>(InspectToggle::Shooting) } },
        { KeyPlace::Grid, Qt::Key_P, Qt::NoModifier, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(keyIn(c.place, c.key, c.modifiers), c.hit);
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        // The event form must agree with the form that takes key and modifiers apart.
        EXPECT_EQ(keyIn(c.place, event), c.hit);
    }
}

} // namespace
} // namespace pelamira
