#include "support/window_fixture.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>

namespace pelamira::test {
namespace {

class CategoryFlagsTest : public WindowTest {
protected:
    // A folder of `photos` photos whose selection file holds the names and the given lines.
    TForm1& open(int photos, const std::vector<std::string>& lines = {}, int columns = 3, int rows = 2)
    {
        const std::string folder = makePhotoFolder("photos", photos, 16, 16);
        writeSelection(folder, lines);
        return startIn(folder, columns, rows);
    }
    std::string flags(const std::string& key) { return form().session().selectList().value(key); }
    bool has(const std::string& key)
    {
        for (const auto& line : form().session().selectList().lines())
            if (line.rfind(key + "=", 0) == 0)
                return true;
        return false;
    }
};

TEST_F(CategoryFlagsTest, TheBoxesShowThePhotoOfTheCurrentCellOnTheCurrentPage)
{
    open(20, { "0016=0010010000", "0001=1100000000" });
    clickCell(1, 0);
    EXPECT_EQ(ticks(), "110000");
    clickButton(form().BitBtn3);
    clickButton(form().BitBtn3);
    ASSERT_EQ(form().PageStart, 12);
    EXPECT_EQ(ticks(), "000000"); // photo 13
    clickCell(1, 1);
    EXPECT_EQ(form().currentPhotoIndex(), 16);
    EXPECT_EQ(ticks(), "001001");
}

TEST_F(CategoryFlagsTest, TickingAndUntickingStoreOneCharacter)
{
    open(6, { "0002=000000111111", "0003=1x1" });
    clickCell(1, 0);
    clickBox(3);
    EXPECT_EQ(flags("0001"), "0010000000");
    clickBox(3);
    EXPECT_EQ(flags("0001"), "0000000000");

    clickCell(2, 0); // twelve characters keep their tail
    clickBox(2);
    EXPECT_EQ(flags("0002"), "010000111111");

    // A short hand-edited value is padded, never written past its end; box 2, still ticked from
    // photo 2, goes unticked and writes "0" over the "x".
    clickCell(0, 1);
    EXPECT_EQ(ticks(), "101000");
    EXPECT_EQ(flags("0003"), "1010000000");
    clickBox(5);
    EXPECT_EQ(flags("0003"), "1010100000");
    clickBox(1);
    EXPECT_EQ(flags("0003"), "0010100000");
}

TEST_F(CategoryFlagsTest, SelectingAPhotoWithoutEntryClearsTheBoxesAndStoresZeros)
{
    open(6, { "0000=0100100000" });
    EXPECT_EQ(ticks(), "010010");
    clickCell(1, 0);
    EXPECT_EQ(ticks(), "000000");
    EXPECT_EQ(flags("0001"), "0000000000");
    EXPECT_TRUE(has("0001"));
    clickCell(2, 0); // nothing ticked: no entry made
    EXPECT_FALSE(has("0002"));
}

TEST_F(CategoryFlagsTest, AnEmptyCellLeavesTheBoxesAndATickThereStoresNothing)
{
    open(4, { "0003=0000010000" });
    clickCell(0, 1); // photo 3
    EXPECT_EQ(ticks(), "000001");
    clickCell(2, 1); // index 5: no photo
    EXPECT_EQ(ticks(), "000001");
    const auto lines = form().session().selectList().lines();
    // A photo added later would inherit a tick stored here: the box stays as it was.
    clickBox(1);
    clickBox(6);
    EXPECT_EQ(ticks(), "000001");
    EXPECT_EQ(form().session().selectList().lines(), lines);
    clickCell(0, 1);
    EXPECT_EQ(ticks(), "000001");
}

TEST_F(CategoryFlagsTest, KeysMoveTheCellAndAnEdgeKeyStoresNothing)
{
    open(6, { "0001=0000001000" });
    const int linesBefore = form().session().selectList().count();
    pressKey(Qt::Key_Right);
    EXPECT_EQ(form().DrawGrid1->col(), 1);
    EXPECT_EQ(ticks(), "000000");
    clickBox(4);
    pressKey(Qt::Key_End);
    EXPECT_EQ(form().DrawGrid1->col(), 2);
    EXPECT_EQ(ticks(), "000000");
    pressKey(Qt::Key_Down);
    EXPECT_EQ(form().currentPhotoIndex(), 5);
    const auto lines = form().session().selectList().lines();
    // The folder's last photo in the last column: nothing moves, nothing is stored.
    pressKey(Qt::Key_Right);
    EXPECT_EQ(form().DrawGrid1->col(), 2);
    EXPECT_EQ(form().currentPhotoIndex(), 5);
    EXPECT_EQ(form().session().selectList().lines(), lines);
    EXPECT_EQ(flags("0001"), "0001001000");
    EXPECT_EQ(form().session().selectList().count(), linesBefore + 1);
}

TEST_F(CategoryFlagsTest, WithoutPhotosNoBoxStoresAnything)
{
    open(0);
    const auto lines = form().session().selectList().lines();
    clickCell(1, 1);
    clickBox(2);
    EXPECT_EQ(ticks(), "000000");
    EXPECT_EQ(form().session().selectList().lines(), lines);
    closeWindow();
    EXPECT_EQ(readBytes(temp.file("photos/SELECT.TXT")).find("0004="), std::string::npos);
}

} // namespace
} // namespace pelamira::test
