/*
 * Keeps the keys of the grid, the large view and the compare view in one table, which answers what
 * a key does as well as what the help text says. The table is built at the first call of
 * keyTable(); keyIn() searches its chords by key, modifiers and place, and keyTips() joins the
 * tips. The first match wins, so no two chords may share all three. Nothing ties a chord to the
 * texts beside it: whoever changes one must change the other. The texts also name mouse actions,
 * which have no chord.
 */
#include "view/key_table.h"

#include "view/inspect_toggles.h"

#include <QKeyEvent>

namespace pelamira {

namespace {

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
// Places are sets of bits: kGrid | kLarge makes one chord hold in both, and keyIn() tests them
// with &.
constexpr KeyPlaces kGrid = places(KeyPlace::Grid);
constexpr KeyPlaces kLarge = places(KeyPlace::LargeView);
constexpr KeyPlaces kCompare = places(KeyPlace::Compare);

// A chord's argument is a plain int, whatever its action takes, so the enum is cast here.
int step(PaneStep s)
{
    return static_cast<int>(s);
}

// Seven chords, 0 to 6, each with its digit as the argument. Qt numbers the digit keys in
// sequence, so Key_0 + 3 is Key_3 and its chord carries 3.
std::vector<KeyChord> digits(Qt::KeyboardModifiers modifiers, KeyPlaces where, KeyAction action)
{
    std::vector<KeyChord> chords;
    for (int n = 0; n <= 6; ++n)
        chords.push_back({ Qt::Key_0 + n, modifiers, where, action, n });
    return chords;
}

std::vector<KeyEntry> makeTable()
{
    std::vector<KeyEntry> table;
    // The same digits with Ctrl filter, further down; keyIn() compares modifiers exactly, so the
    // two do not meet.
    table.push_back({ "1-6, 0 (keypad too)", "grid, large view, compare",
        "tick / untick a category of the current photo or range; 0 clears",
        "1～6：切換目前照片的分類 1～6；拖曳選了多格時，整個範圍一起設定或清除；0：全部清除",
        digits(kNone, kEverywhere, KeyAction::Tick) });
    // The walking keys share one action and carry no argument: the hit does not tell the
    // direction, which has to be read from the key itself. Home and End have a second chord each,
    // with Ctrl, for the whole folder.
    table.push_back({ "arrows, Page Up/Down, Ctrl+Home/End", "grid", "walk on past rows and pages; first / last photo",
        "方向鍵：移動；到了邊緣就接到下一列、上一列或別頁；Page Up / Page Down：到最上 / 最下一列，再按就換頁；"
        "Home / End：這一列的第一格 / 最後一格；Ctrl+Home / Ctrl+End：第一張 / 最後一張照片",
        {
            { Qt::Key_Left, kNone, kGrid, KeyAction::Walk },
            { Qt::Key_Right, kNone, kGrid, KeyAction::Walk },
            { Qt::Key_Up, kNone, kGrid, KeyAction::Walk },
            { Qt::Key_Down, kNone, kGrid, KeyAction::Walk },
            { Qt::Key_PageUp, kNone, kGrid, KeyAction::Walk },
            { Qt::Key_PageDown, kNone, kGrid, KeyAction::Walk },
            { Qt::Key_Home, kNone, kGrid, KeyAction::Walk },
            { Qt::Key_End, kNone, kGrid, KeyAction::Walk },
            { Qt::Key_Home, kCtrl, kGrid, KeyAction::FirstPhoto },
            { Qt::Key_End, kCtrl, kGrid, KeyAction::LastPhoto },
        } });
    // The same keys open in the grid and close in the large view; the place alone tells them
    // apart. Return and Enter are two keys to Qt, the second one on the keypad, so both are
    // listed.
    table.push_back({ "Return, Space, double click", "grid, large view", "the large view; back from it (Escape too)",
        "Enter、空白鍵或按兩下：放大看目前照片；再按一次（或 Esc）回到照片格",
        {
            { Qt::Key_Return, kNone, kGrid, KeyAction::OpenPhoto },
            { Qt::Key_Enter, kNone, kGrid, KeyAction::OpenPhoto },
            { Qt::Key_Space, kNone, kGrid, KeyAction::OpenPhoto },
            { Qt::Key_Return, kNone, kLarge, KeyAction::Close },
            { Qt::Key_Enter, kNone, kLarge, KeyAction::Close },
            { Qt::Key_Space, kNone, kLarge, KeyAction::Close },
            { Qt::Key_Escape, kNone, kLarge, KeyAction::Close },
        } });
    table.push_back({ "Left/Right, Page Up/Down, Home/End, Z, middle click", "large view",
        "step, first/last, 100 % and back",
        "放大時：← / → 或 Page Up / Page Down：前一張 / 下一張；Home / End：第一張 / 最後一張；"
        "Z 或滑鼠中鍵：100%，再按一次看整張；拖曳：移動",
        {
            { Qt::Key_Left, kNone, kLarge, KeyAction::Step, step(PaneStep::Previous) },
            { Qt::Key_PageUp, kNone, kLarge, KeyAction::Step, step(PaneStep::Previous) },
            { Qt::Key_Right, kNone, kLarge, KeyAction::Step, step(PaneStep::Next) },
            { Qt::Key_PageDown, kNone, kLarge, KeyAction::Step, step(PaneStep::Next) },
            { Qt::Key_Home, kNone, kLarge, KeyAction::Step, step(PaneStep::First) },
            { Qt::Key_End, kNone, kLarge, KeyAction::Step, step(PaneStep::Last) },
            { Qt::Key_Z, kNone, kLarge, KeyAction::Zoom },
        } });
    // Without the compare view, where CompareView uses up Ctrl with a digit and does nothing.
    table.push_back({ "Ctrl+1..6, Ctrl+0", "grid, large view", "filter by category / to the unticked; again to remove",
        "Ctrl+1～Ctrl+6：只看這個分類的照片（可以同時選幾個分類），再按一次取消；Ctrl+0：只看還沒有分類的照片，再按一次取消",
        digits(kCtrl, kGrid | kLarge, KeyAction::Filter) });
    // Redo needs its own chord with Shift: Ctrl+Shift+Z does not match Ctrl+Z, nor does either
    // match the plain Z that zooms.
    table.push_back({ "Ctrl+Z; Ctrl+Shift+Z, Ctrl+Y", "everywhere but a name box", "undo; redo",
        "Ctrl+Z：復原上一個勾選或分類名稱的變更；Ctrl+Shift+Z 或 Ctrl+Y：重做",
        {
            { Qt::Key_Z, kCtrl, kEverywhere, KeyAction::Undo },
            { Qt::Key_Z, kCtrl | kShift, kEverywhere, KeyAction::Redo },
            { Qt::Key_Y, kCtrl, kEverywhere, KeyAction::Redo },
        } });
    table.push_back({ "B", "grid", "sweep the current photo's burst as the range",
        "B：選取目前照片所屬的整組連拍（只到這一頁的邊緣），再按數字就一起勾選",
        { { Qt::Key_B, kNone, kGrid, KeyAction::SweepBurst } } });
    table.push_back({ "C", "grid, compare", "the compare view; back from it (Escape too)",
        "C：並排比較拖曳選取的 2～4 張照片（沒有選取時：目前照片和下一張，或它所屬連拍最清晰的幾張）；C 或 Esc 回到照片格",
        {
            { Qt::Key_C, kNone, kGrid, KeyAction::Compare },
            { Qt::Key_C, kNone, kCompare, KeyAction::Close },
            { Qt::Key_Escape, kNone, kCompare, KeyAction::Close },
        } });
    // Shift+Tab can arrive as Backtab, with or without Shift, or as Tab with Shift, so three
    // chords lead back by -1. CompareView handles these keys in its own event code as well; a
    // change here has to be made there too.
    table.push_back({ "Tab, Shift+Tab, Left/Right, Z, Shift+drag, Return", "compare",
        "active pane; step the active pane; zoom all; pan one; the active photo large",
        "比較時：Tab / Shift+Tab 或點一下：選擇作用中的照片；1～6、0：設定它的分類；← / →：換成前一張 / 下一張；"
        "Z 或滑鼠中鍵：全部 100%，再按一次看整張；拖曳：一起移動；Shift+拖曳：只移動一張；Enter：放大看這一張（Esc 回到比較）",
        {
            { Qt::Key_Tab, kNone, kCompare, KeyAction::ActivePane, +1 },
            { Qt::Key_Backtab, kNone, kCompare, KeyAction::ActivePane, -1 },
            { Qt::Key_Backtab, kShift, kCompare, KeyAction::ActivePane, -1 },
            { Qt::Key_Tab, kShift, kCompare, KeyAction::ActivePane, -1 },
            { Qt::Key_Left, kNone, kCompare, KeyAction::Step, step(PaneStep::Previous) },
            { Qt::Key_Right, kNone, kCompare, KeyAction::Step, step(PaneStep::Next) },
            { Qt::Key_Z, kNone, kCompare, KeyAction::Zoom },
            { Qt::Key_Return, kNone, kCompare, KeyAction::OpenFromCompare },
            { Qt::Key_Enter, kNone, kCompare, KeyAction::OpenFromCompare },
        } });
    table.push_back({ "A", "grid", "pictures as described (stretched) or upright and whole",
        "A：照片拉滿整格，或依拍攝方向轉正、完整顯示原比例（切換，會記住）",
        { { Qt::Key_A, kNone, kGrid, KeyAction::PictureForm } } });
    // The argument is the toggle's place in InspectToggle: 0 for I, 1 for H, 2 for O, 3 for P. A
    // new order of that enum carries over by itself, as the values are cast from it.
    table.push_back({ "I, H, O, P", "large view, compare", "shooting data; histogram; clipped areas; focus peaking",
        "放大或比較時：I：拍攝資訊（時間、相機、鏡頭、焦距、光圈、快門、ISO、曝光補償、閃光燈）；H：直方圖；"
        "O：標出過曝（有一色到 255）和全黑的地方；P：峰值對焦，標出合焦的邊緣；各自切換，會記住",
        {
            { Qt::Key_I, kNone, kLarge | kCompare, KeyAction::Inspect, static_cast<int>(InspectToggle::Shooting) },
            { Qt::Key_H, kNone, kLarge | kCompare, KeyAction::Inspect, static_cast<int>(InspectToggle::Histogram) },
            { Qt::Key_O, kNone, kLarge | kCompare, KeyAction::Inspect, static_cast<int>(InspectToggle::Clipping) },
            { Qt::Key_P, kNone, kLarge | kCompare, KeyAction::Inspect, static_cast<int>(InspectToggle::Peaking) },
        } });
    table.push_back({ "Ctrl+O; mouse wheel", "everywhere; grid", "the folder dialog; pages like the page buttons",
        "Ctrl+O：開啟來源目錄；滑鼠滾輪：上頁 / 下頁",
        { { Qt::Key_O, kCtrl, kEverywhere, KeyAction::OpenFolder } } });
    table.push_back({ "Ctrl+Q", "everywhere", "close the window, as its close button does",
        "Ctrl+Q：關閉視窗（和視窗的關閉鈕一樣，先存好勾選）",
        { { Qt::Key_Q, kCtrl, kEverywhere, KeyAction::CloseWindow } } });
    // Shift gives the same Walk as the plain key. The hit does not say that Shift was held, so the
    // range can be extended only by looking at the event's modifiers.
    table.push_back({ "Shift+arrows, Shift+click; F5", "grid",
        "extend the swept range from the current photo; list the folder again",
        "Shift+方向鍵（或 Shift+點一下）：從目前照片起拖曳般地延伸選取範圍；F5：重新列出資料夾的照片（資料夾有變動時也會自動更新）",
        {
            { Qt::Key_Left, kShift, kGrid, KeyAction::Walk },
            { Qt::Key_Right, kShift, kGrid, KeyAction::Walk },
            { Qt::Key_Up, kShift, kGrid, KeyAction::Walk },
            { Qt::Key_Down, kShift, kGrid, KeyAction::Walk },
            { Qt::Key_PageUp, kShift, kGrid, KeyAction::Walk },
            { Qt::Key_PageDown, kShift, kGrid, KeyAction::Walk },
            { Qt::Key_Home, kShift, kGrid, KeyAction::Walk },
            { Qt::Key_End, kShift, kGrid, KeyAction::Walk },
            { Qt::Key_F5, kNone, kGrid, KeyAction::Relist },
        } });
    // Delete without Shift has no chord and so does nothing by this table.
    table.push_back({ "Shift+Delete", "grid",
        "move the shots of a category, or the unticked, into `_rejected` after a confirmation",
        "Shift+Delete：選一個分類（或還沒有分類的照片），把它們連同 RAW 檔和 XMP 附檔移到資料夾裡的「_rejected」（先問過再移，Ctrl+Z 移回）",
        { { Qt::Key_Delete, kShift, kGrid, KeyAction::MoveAside } } });
    return table;
}

} // namespace

// Built once and never changed afterwards, so references into it stay good until the program ends.
const std::vector<KeyEntry>& keyTable()
{
    static const std::vector<KeyEntry> table = makeTable();
    return table;
}

std::optional<KeyHit> keyIn(KeyPlace place, int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad's 3 comes as Key_3 with this modifier, and on macOS the arrow keys carry it too;
    // without it both match the plain chords.
    modifiers &= ~Qt::KeypadModifier;
    // Modifiers must be equal, not merely contained: Ctrl+B does not find B. A key that has a
    // meaning only in another place gives nullopt, as an unknown key does.
    for (const KeyEntry& entry : keyTable())
        for (const KeyChord& chord : entry.chords)
            if (chord.key == key && chord.modifiers == modifiers && (chord.places & places(place)) != 0)
                return KeyHit { chord.action, chord.argument };
    return std::nullopt;
}

std::optional<KeyHit> keyIn(KeyPlace place, const QKeyEvent& event)
{
    return keyIn(place, event.key(), event.modifiers());
}

QString keyTips()
{
    QString tips;
    for (const KeyEntry& entry : keyTable()) {
        if (!tips.isEmpty())
            tips += QLatin1Char('\n');
        // The tips hold Chinese text as UTF-8 bytes, so they are decoded as such. Each entry gives
        // one line, in the table's order, with no line break after the last.
        tips += QString::fromUtf8(entry.tip);
    }
    return tips;
}

} // namespace pelamira
