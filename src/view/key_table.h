#pragma once

#include <Qt>
#include <QString>

#include <optional>
#include <vector>

class QKeyEvent;

namespace pelamira {

// Where a key works. The large view and the compare view are the photo panes of one photo and of
// two to four.
enum class KeyPlace : unsigned {
    Grid = 1u << 0,
    LargeView = 1u << 1,
    Compare = 1u << 2,
};
using KeyPlaces = unsigned;
constexpr KeyPlaces places(KeyPlace place)
{
    return static_cast<KeyPlaces>(place);
}
constexpr KeyPlaces operator|(KeyPlace a, KeyPlace b)
{
    return places(a) | places(b);
}
constexpr KeyPlaces operator|(KeyPlaces a, KeyPlace b)
{
    return a | places(b);
}
constexpr KeyPlaces kEverywhere = KeyPlace::Grid | KeyPlace::LargeView | KeyPlace::Compare;

// What a key does; the argument of a chord says which (a digit, a step, a direction).
enum class KeyAction {
    Tick, // 0 clears, 1 ... 6 toggles the category
    Walk, // the grid's own moves of its current cell (arrows, Page Up/Down, Home/End)
    FirstPhoto,
    LastPhoto,
    OpenPhoto, // the large view of the current photo
    Step, // a PaneStep
    Zoom, // fitted and 100 % in turn
    Close, // back from the large view or the compare view
    OpenFromCompare, // the active photo seen large
    ActivePane, // +1 the next pane, -1 the one before
    Filter, // 0 the unticked, 1 ... 6 a category
    Undo,
    Redo,
    SweepBurst,
    Compare,
    PictureForm,
    OpenFolder,
    CloseWindow,
    Relist, // the folder listed again
    MoveAside, // the menu that moves a category's shots (or the unticked) into "_rejected"
    Inspect, // an InspectToggle: shooting data, histogram, clipped areas, focus peaking
};

// Steps through the photos shown: in the large view all four, in the compare view the active
// pane's photo to its neighbours.
enum class PaneStep { Previous, Next, First, Last };

// One key (with its modifiers) in the places where it does something.
struct KeyChord {
    int key;
    Qt::KeyboardModifiers modifiers;
    KeyPlaces places;
    KeyAction action;
    int argument = 0;
};

// A row of the table of keys: as the README lists it (key, where, what it does), the line the
// grid's tooltip gives it, and the chords that the grid, the views and the window look up. Mouse
// gestures of a row (a double click, the wheel) are told here and handled by their widgets.
struct KeyEntry {
    const char* keys;
    const char* where;
    const char* does;
    const char* tip;
    std::vector<KeyChord> chords;
};

// Every key of the program, in the order the README lists them.
const std::vector<KeyEntry>& keyTable();

struct KeyHit {
    KeyAction action;
    int argument = 0;
    bool operator==(const KeyHit&) const = default;
};
// What the key pressed does in the place; the keypad's digits count as the others. Nothing when the
// table has no such chord there.
std::optional<KeyHit> keyIn(KeyPlace place, const QKeyEvent& event);
std::optional<KeyHit> keyIn(KeyPlace place, int key, Qt::KeyboardModifiers modifiers);

// The tooltip's list of keys: every row's line, in the table's order.
QString keyTips();

} // namespace pelamira
