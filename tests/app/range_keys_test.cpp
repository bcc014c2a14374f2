#include "support/window_fixture.h"

#include <QTest>

namespace pelamira::test {
namespace {

class RangeKeysTest : public WindowTest {
protected:
    TForm1& open(int photos)
    {
        const std::string folder = makePhotoFolder("photos", photos, 16, 16);
        return startIn(folder, 3, 2);
    }
    // The photos holding category n, as "0 1 3 4".
    std::string holding(int category)
    {
        std::string result;
        for (long long i = 0; i < static_cast<long long>(form().session().photoList().size()); ++i)
            if (form().session().ticks(i) & (1u << (category - 1))) {
                if (!result.empty())
                    result += ' ';
                result += std::to_string(i);
            }
        return result;
    }
    void shiftKey(Qt::Key key) { QTest::keyClick(form().DrawGrid1, key, Qt::ShiftModifier); }
};

TEST_F(RangeKeysTest, ShiftWithArrowsAndClicksSweepsFromTheCurrentPhotoAsADragDoes)
{
    TForm1& w = open(13);
    clickCell(0, 0);
    shiftKey(Qt::Key_Right);
    shiftKey(Qt::Key_Down);
    EXPECT_EQ(w.DrawGrid1->selection(), QRect(QPoint(0, 0), QPoint(1, 1)));
    pressKey(Qt::Key_2);
    EXPECT_EQ(holding(2), "0 1 3 4");

    // Shift+click takes the range on from the same corner; the page stays.
    QTest::mouseClick(w.DrawGrid1, Qt::LeftButton, Qt::ShiftModifier, w.DrawGrid1->cellRect(2, 1).center());
    EXPECT_EQ(w.DrawGrid1->selection(), QRect(QPoint(0, 0), QPoint(2, 1)));
    pressKey(Qt::Key_3);
    EXPECT_EQ(holding(3), "0 1 2 3 4 5");

    // At the page's edge the range stays on its page.
    shiftKey(Qt::Key_Right);
    shiftKey(Qt::Key_Down);
    EXPECT_EQ(w.PageStart, 0);
    EXPECT_EQ(w.DrawGrid1->selection(), QRect(QPoint(0, 0), QPoint(2, 1)));

    // Back towards the corner it shrinks; a plain key ends it.
    shiftKey(Qt::Key_Left);
    shiftKey(Qt::Key_Up);
    EXPECT_EQ(w.DrawGrid1->selection(), QRect(QPoint(0, 0), QPoint(1, 0)));
    pressKey(Qt::Key_Right);
    EXPECT_EQ(w.DrawGrid1->selection(), QRect(QPoint(2, 0), QPoint(2, 0)));
    pressKey(Qt::Key_5);
    EXPECT_EQ(holding(5), "2");
}

TEST_F(RangeKeysTest, ShiftExtendsABurstSweptByB)
{
    TForm1& w = open(13);
    clickCell(1, 0);
    // A run made some other way (here by hand, as B makes one) is taken on from its current cell.
    w.DrawGrid1->selectRun(1, 2);
    shiftKey(Qt::Key_Down);
    EXPECT_EQ(w.DrawGrid1->selection(), QRect(QPoint(1, 0), QPoint(1, 1)));
    pressKey(Qt::Key_1);
    EXPECT_EQ(holding(1), "1 4");
}

} // namespace
} // namespace pelamira::test
