/*
 * Checks how typing in a category name box ends: Return or Enter keeps the text, Escape restores
 * the former name, and the focus then goes back to the grid or to the open large view. Names are
 * typed through real clicks and key events, and the outcome is read from the box, the session and
 * its undo state.
 */
#include "support/window_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

namespace pelamira::test {
namespace {

class NameBoxKeysTest : public WindowTest {
protected:
    TForm1& open(bool withSelection = false)
    {
        const std::string folder = makePhotoFolder("photos", 6, 16, 16);
        // Has to be written before the window starts on the folder. The names it gives are short,
        // such as "c3" for the third box.
        if (withSelection)
            writeSelection(folder, {});
        TForm1& w = startIn(folder, 3, 2);
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        clickCell(1, 0);
        return w;
    }
    // Types into the box as a user does: a click into it, then the keys.
    void typeInto(QLineEdit* edit, const QString& text)
    {
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() / 3, edit->height() / 2));
        EXPECT_TRUE(edit->hasFocus());
        // The click may land inside the text, so the cursor goes to the end, without selecting,
        // and the keys append.
        edit->end(false);
        QTest::keyClicks(edit, text);
    }
};

TEST_F(NameBoxKeysTest, ReturnAndEscapeEndTheNameAndTheNextKeysAreTheGrids)
{
    struct Case {
        const char* what;
        Qt::Key key;
        const char* typed;
        const char* nameAfter; // the box's name after the key ("" for the name it had)
    };
    const Case cases[] = {
        { "return keeps the name", Qt::Key_Return, "del", "c3del" },
        { "keypad enter keeps the name", Qt::Key_Enter, "X", "c3delX" },
        { "escape puts the name back", Qt::Key_Escape, "zzz", "c3delX" },
    };
    TForm1& w = open(true);
    // The cases build on each other: "c3" becomes "c3del", then "c3delX", and Escape drops "zzz"
    // to return to "c3delX".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        typeInto(w.Edit3, QString::fromUtf8(c.typed));
        QTest::keyClick(w.Edit3, c.key);
        EXPECT_EQ(w.Edit3->text().toStdString(), c.nameAfter);
        EXPECT_TRUE(w.DrawGrid1->hasFocus());
        // The digit and the letter that follow are the grid's: a tick, not part of the name.
        const bool before = w.CheckBox3->isChecked();
        // Each key goes to the current focus, so a box that still held it would gain "3c". The
        // closing Escape leaves the view that C opens, ready for the next case.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_3);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_NE(w.CheckBox3->isChecked(), before);
        EXPECT_EQ(w.Edit3->text().toStdString(), c.nameAfter);
        EXPECT_EQ(w.session().categoryName(3), c.nameAfter);
    }
}

TEST_F(NameBoxKeysTest, EscapeInANameBoxLeavesNothingToUndo)
{
    TForm1& w = open();
    const QString name = w.Edit2->text();
    typeInto(w.Edit2, QStringLiteral("abc"));
    QTest::keyClick(w.Edit2, Qt::Key_Escape);
    EXPECT_EQ(w.Edit2->text(), name);
    EXPECT_FALSE(w.session().canUndo());
    typeInto(w.Edit2, QStringLiteral("d"));
    QTest::keyClick(w.Edit2, Qt::Key_Return);
    // A single undo must restore the name and empty the history; a step left by the earlier Escape
    // would still be there.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.Edit2->text(), name);
    EXPECT_FALSE(w.session().canUndo());
}

TEST_F(NameBoxKeysTest, InTheLargeViewTheKeysGoBackToTheView)
{
    TForm1& w = open();
    QTest::keyClick(w.DrawGrid1, Qt::Key_Return);
    ASSERT_TRUE(w.photoViewOpen());
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Escape }) {
        typeInto(w.Edit1, QStringLiteral("x"));
        QTest::keyClick(w.Edit1, key);
        EXPECT_TRUE(w.photoView()->hasFocus()) << key;
        // Escape in the box ends the name only: the view stays open.
        EXPECT_TRUE(w.photoViewOpen()) << key;
    }
    // Only the "x" ended with Return remains; the second one was taken back by Escape.
    EXPECT_EQ(w.Edit1->text().toStdString(), "分類名稱可修改_01x");
}

} // namespace
} // namespace pelamira::test
