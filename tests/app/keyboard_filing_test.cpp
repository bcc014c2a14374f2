#include "app/category_marks.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <cstdlib>

namespace pelamira::test {
namespace {

class KeyboardFilingTest : public WindowTest {
protected:
    // A folder of `photos` photos whose selection file holds the names and the given lines.
    TForm1& open(int photos, const std::vector<std::string>& lines = {}, int columns = 3, int rows = 2,
        const std::string& name = "photos")
    {
        const std::string folder = makeFolder(name, photos, lines);
        TForm1& w = startIn(folder, columns, rows);
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        w.DrawGrid1->setFocus();
        return w;
    }
    std::string makeFolder(const std::string& name, int photos, const std::vector<std::string>& lines)
    {
        const std::string folder = makePhotoFolder(name, photos, 16, 16);
        if (!lines.empty())
            writeSelection(folder, lines);
        return folder;
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(form().DrawGrid1, static_cast<Qt::Key>(k), modifiers);
    }
    std::string flags(int index) { return form().session().selectList().value(photoKey(index)); }
    bool hasEntry(int index)
    {
        for (const auto& line : form().session().selectList().lines())
            if (line.rfind(photoKey(index) + "=", 0) == 0)
                return true;
        return false;
    }
    void drag(int fromCol, int fromRow, int toCol, int toRow)
    {
        DrawGrid* grid = form().DrawGrid1;
        QTest::mousePress(grid, Qt::LeftButton, {}, grid->cellRect(fromCol, fromRow).center());
        QTest::mouseMove(grid, grid->cellRect(toCol, toRow).center());
        QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->cellRect(toCol, toRow).center());
    }
    std::string counts()
    {
        std::string text;
        for (int n = 1; n <= 6; ++n) {
            QLabel* label = form().countLabel(n);
            if (n > 1)
                text += ' ';
            text += label->isVisible() ? label->text().toStdString() : std::string("-");
        }
        return text;
    }
    // The contrast ratio of two colours (relative luminances, as readability guidelines use).
    static double contrast(const QColor& a, const QColor& b)
    {
        const auto luminance = [](const QColor& c) {
            const auto channel
                = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        const double la = luminance(a) + 0.05;
        const double lb = luminance(b) + 0.05;
        return std::max(la, lb) / std::min(la, lb);
    }
    static bool near(QRgb pixel, QColor want, int tolerance)
    {
        return std::abs(qRed(pixel) - want.red()) <= tolerance
            && std::abs(qGreen(pixel) - want.green()) <= tolerance
            && std::abs(qBlue(pixel) - want.blue()) <= tolerance;
    }
};

TEST_F(KeyboardFilingTest, KeysWalkThroughTheFolderAndDigitsFileTheCurrentPhoto)
{
    // 13 photos at 3 x 2: pages at 0, 6 and 12; the last one holds photo 12 alone.
    TForm1& w = open(13, { "0005=0100000000", "0011=0000110000", "0012=1000000000" });
    struct Step {
        int key;
        Qt::KeyboardModifiers modifiers;
        int pageStart;
        int photo;
        const char* boxes;
    };
    const auto none = Qt::NoModifier;
    const Step steps[] = {
        { Qt::Key_3, none, 0, 0, "001000" },
        { Qt::Key_Right, none, 0, 1, "000000" },
        { Qt::Key_5, Qt::KeypadModifier, 0, 1, "000010" },
        { Qt::Key_End, none, 0, 2, "000000" },
        { Qt::Key_Right, none, 0, 3, "000000" }, // on to the next row
        { Qt::Key_1, none, 0, 3, "100000" },
        { Qt::Key_1, none, 0, 3, "000000" }, // a second press takes it off again
        { Qt::Key_End, none, 0, 5, "010000" },
        { Qt::Key_Right, none, 6, 6, "000000" }, // on to the next page
        { Qt::Key_Left, none, 0, 5, "010000" }, // back to the end of the page before
        { Qt::Key_Up, none, 0, 2, "000000" },
        { Qt::Key_Up, none, 0, 2, "000000" }, // no page above the first
        { Qt::Key_Down, none, 0, 5, "010000" },
        { Qt::Key_Down, none, 6, 8, "000000" }, // same column, next page
        { Qt::Key_PageDown, none, 6, 11, "000011" }, // the grid's own move to the bottom row
        { Qt::Key_PageDown, none, 12, 12, "100000" }, // next page; its cell is empty: the last photo
        { Qt::Key_Right, none, 12, 13, "100000" }, // the grid's move onto an empty cell stays
        { Qt::Key_Right, none, 12, 14, "100000" },
        { Qt::Key_Right, none, 12, 14, "100000" }, // nothing past the last photo
        { Qt::Key_4, none, 12, 14, "100000" }, // no photo here: nothing to file
        { Qt::Key_Up, none, 6, 11, "000011" }, // same column, bottom row of the page before
        { Qt::Key_Home, Qt::ControlModifier, 0, 0, "001000" },
        { Qt::Key_End, Qt::ControlModifier, 12, 12, "100000" },
        { Qt::Key_PageUp, none, 6, 6, "000000" },
        { Qt::Key_Up, none, 0, 3, "000000" },
        { Qt::Key_Left, none, 0, 2, "000000" }, // to the end of the row above
        { Qt::Key_Home, none, 0, 0, "001000" },
        { Qt::Key_Up, none, 0, 0, "001000" },
        { Qt::Key_Home, Qt::ControlModifier, 0, 0, "001000" },
        { Qt::Key_Left, none, 0, 0, "001000" },
        { Qt::Key_PageUp, none, 0, 0, "001000" },
        { Qt::Key_0, none, 0, 0, "000000" },
        { Qt::Key_End, Qt::ControlModifier, 12, 12, "100000" },
        { Qt::Key_0, Qt::KeypadModifier, 12, 12, "000000" },
    };
    int number = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message()
            << "step " << number++ << ": "
            << QKeySequence(step.key | step.modifiers.toInt()).toString().toStdString());
        key(step.key, step.modifiers);
        EXPECT_EQ(w.PageStart, step.pageStart);
        EXPECT_EQ(w.currentPhotoIndex(), step.photo);
        EXPECT_EQ(ticks(), step.boxes);
        EXPECT_EQ(w.Label1->text().toStdString(), "頁次 " + std::to_string(step.pageStart / 6 + 1) + " / 3");
        EXPECT_TRUE(w.DrawGrid1->hasFocus());
    }
    EXPECT_EQ(flags(0), "0000000000");
    EXPECT_EQ(flags(1), "0000100000");
    EXPECT_EQ(flags(3), "0000000000");
    EXPECT_EQ(flags(12), "0000000000");
    EXPECT_FALSE(hasEntry(14));
    // The page moved by key was shown as the buttons show one: its pictures were asked for.
    waitForThumbnails();
    EXPECT_TRUE(w.cellPicture(0) && !w.cellPicture(0)->picture.isNull());
}

TEST_F(KeyboardFilingTest, ADigitStoresWhatAClickWouldAndTheBoxOnlyShowsIt)
{
    TForm1& w = open(6, { "0000=1x1", "0001=000000111111" });
    QSignalSpy box2(w.CheckBox2, &QCheckBox::toggled);
    key(Qt::Key_2);
    // The session files the photo; the box follows without running its own handler.
    EXPECT_EQ(box2.count(), 0);
    EXPECT_TRUE(w.CheckBox2->isChecked());
    EXPECT_EQ(flags(0), "1110000000"); // padded, never written past its end
    EXPECT_EQ(ticks(), "111000");
    key(Qt::Key_Right);
    key(Qt::Key_6);
    EXPECT_EQ(flags(1), "000001111111"); // the tail stays

    // A held key files once; keys with Ctrl or Shift are not digits for filing.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_6, Qt::NoModifier, QStringLiteral("6"), true);
    QApplication::sendEvent(w.DrawGrid1, &repeated);
    key(Qt::Key_6, Qt::ControlModifier);
    EXPECT_EQ(flags(1), "000001111111");

    // Typed into a name box a digit stays text.
    const auto lines = w.session().selectList().lines();
    w.Edit3->setFocus();
    w.Edit3->setText(QStringLiteral("貓"));
    QTest::keyClick(w.Edit3, Qt::Key_3);
    QTest::keyClick(w.Edit3, Qt::Key_0);
    EXPECT_EQ(w.Edit3->text(), QStringLiteral("貓30"));
    EXPECT_EQ(w.session().selectList().lines(), lines);
}

TEST_F(KeyboardFilingTest, ADigitSetsOrClearsTheWholeSweptRange)
{
    TForm1& w = open(8, { "0001=0100000000" });
    drag(0, 0, 2, 0);
    ASSERT_EQ(w.DrawGrid1->selection(), QRect(QPoint(0, 0), QPoint(2, 0)));
    key(Qt::Key_2); // photo 1 has it, the others lack it: all get it
    EXPECT_EQ(flags(0), "0100000000");
    EXPECT_EQ(flags(1), "0100000000");
    EXPECT_EQ(flags(2), "0100000000");
    EXPECT_EQ(ticks(), "010000");
    key(Qt::Key_2); // all have it: all lose it
    EXPECT_EQ(flags(0), "0000000000");
    EXPECT_EQ(flags(1), "0000000000");
    EXPECT_EQ(flags(2), "0000000000");
    EXPECT_FALSE(hasEntry(3));
    key(Qt::Key_5);
    EXPECT_EQ(ticks(), "000010");
    EXPECT_EQ(w.DrawGrid1->selection(), QRect(QPoint(0, 0), QPoint(2, 0)));

    // From the bottom-right corner up: photos 3 to 5 and 0 to 2.
    drag(2, 1, 0, 0);
    key(Qt::Key_4, Qt::KeypadModifier);
    for (int photo = 0; photo < 6; ++photo)
        EXPECT_EQ(flags(photo), photo < 3 ? "0001100000" : "0001000000") << photo;
    key(Qt::Key_0);
    for (int photo = 0; photo < 6; ++photo)
        EXPECT_EQ(flags(photo), "0000000000") << photo;

    // On the last page the range reaches past the photos: only photos 6 and 7 are filed, and the
    // boxes, over the empty current cell, keep what they showed.
    key(Qt::Key_1);
    drag(0, 0, 2, 0);
    clickButton(w.BitBtn3);
    ASSERT_EQ(w.PageStart, 6);
    const std::string shown = ticks();
    w.DrawGrid1->setFocus();
    key(Qt::Key_3);
    EXPECT_EQ(flags(6), "0010000000");
    EXPECT_EQ(flags(7), "0010000000");
    EXPECT_FALSE(hasEntry(8));
    EXPECT_EQ(ticks(), shown);
}

TEST_F(KeyboardFilingTest, CountsFollowOpeningTicksAndChangesOfFolder)
{
    // Photo 10 is not in the folder: its entry counts for nothing.
    TForm1& w = open(10,
        { "0000=1100000000", "0003=1000000000", "0004=0100000000", "0009=0000010000", "0010=1111111111" });
    EXPECT_EQ(counts(), "2 2 0 0 0 1");
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(w.categoryCounts().count(n), std::stoi(w.countLabel(n)->text().toStdString()));
    key(Qt::Key_1);
    key(Qt::Key_3);
    EXPECT_EQ(counts(), "1 2 1 0 0 1");
    clickBox(4);
    EXPECT_EQ(counts(), "1 2 1 1 0 1");
    clickCell(0, 0);
    key(Qt::Key_End, Qt::ControlModifier); // photo 9
    key(Qt::Key_6);
    EXPECT_EQ(counts(), "1 2 1 1 0 0");
    drag(0, 0, 1, 1); // photos 6, 7, 9 and the empty cell of index 10
    key(Qt::Key_5);
    EXPECT_EQ(counts(), "1 2 1 1 3 0");

    // Another folder: its own counts; the first one's work went to its file and comes back.
    const std::string first = w.session().sourceDir();
    chooseFolder(makeFolder("other", 4, { "0002=0000001000", "0003=0000100000" }));
    EXPECT_EQ(counts(), "0 0 0 0 1 0");
    chooseFolder(makeFolder("plain", 3, {}));
    EXPECT_EQ(counts(), "0 0 0 0 0 0");
    chooseFolder(first);
    EXPECT_EQ(counts(), "1 2 1 1 3 0");

    // The badges sit at the right end inside the name boxes, whose text stops short of them.
    for (int n = 1; n <= 6; ++n) {
        QLineEdit* edit = w.categoryEdits()[static_cast<std::size_t>(n - 1)];
        const QRect badge = w.countLabel(n)->geometry();
        EXPECT_TRUE(edit->rect().contains(badge)) << n;
        EXPECT_GT(badge.left(), edit->width() / 2) << n;
        EXPECT_GE(edit->textMargins().right(), badge.width()) << n;
    }
}

TEST_F(KeyboardFilingTest, WithoutAFolderThereIsNothingToCountAndTheGridSaysWhatToDo)
{
    TForm1& w = startIn(temp.file("missing"));
    EXPECT_EQ(counts(), "- - - - - -");
    EXPECT_TRUE(w.DrawGrid1->toolTip().contains(QStringLiteral("Ctrl+End")));
    EXPECT_TRUE(w.DrawGrid1->toolTip().contains(QStringLiteral("1～6")));
    EXPECT_TRUE(TForm1::emptyGridHint().contains(QStringLiteral("「開啟來源目錄」")));

    // The hint: a panel in the window's colour over the cells, gone once photos are shown.
    const auto panelPixels = [&] {
        const QImage image = w.DrawGrid1->grab().toImage();
        QColor panel = w.DrawGrid1->palette().color(QPalette::Window);
        int found = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                found += near(image.pixel(x, y), panel, 2);
        return found;
    };
    ASSERT_NE(w.DrawGrid1->palette().color(QPalette::Window), w.DrawGrid1->palette().color(QPalette::Base));
    EXPECT_GT(panelPixels(), 5000);
    const std::string empty = temp.file("empty");
    makeDir(empty);
    chooseFolder(empty);
    EXPECT_EQ(counts(), "0 0 0 0 0 0");
    EXPECT_GT(panelPixels(), 5000);
    chooseFolder(makePhotoFolder("some", 20, 16, 16));
    waitForThumbnails();
    EXPECT_LT(panelPixels(), 500);
}

TEST_F(KeyboardFilingTest, EachCellShowsItsCategoriesAsNumberedMarksThatFollowEveryTick)
{
    const std::string folder = temp.file("grey");
    makeDir(folder);
    for (const char* name : { "a.jpg", "b.jpg", "c.jpg" })
        writeSolidJpeg(folder + "/" + name, 64, 48, { 128, 128, 128 });
    writeBytes(folder + "/SELECT.TXT", "0000=1010010000\r\n0002=0000000000\r\n");
    TForm1& w = startIn(folder, 3, 2);
    const QColor grey(128, 128, 128);
    const auto look = [&] {
        waitForThumbnails();
        return w.DrawGrid1->grab().toImage();
    };
    // The fill of category n's mark beside its number, where `ticks` put it.
    const auto markAt = [&](const QImage& image, int col, std::uint8_t ticks, int n) {
        const QRect mark = CategoryMarks::markRect(w.DrawGrid1->cellRect(col, 0), ticks, n);
        return near(image.pixel(mark.left() + 3, mark.center().y()), CategoryMarks::colour(n), 24);
    };
    // Every place a mark could take shows the photo.
    const auto unmarked = [&](const QImage& image, int col) {
        bool clear = true;
        for (int n = 1; n <= 6; ++n) {
            const QRect mark = CategoryMarks::markRect(w.DrawGrid1->cellRect(col, 0), 0x3F, n);
            clear = clear && near(image.pixel(mark.left() + 3, mark.center().y()), grey, 12)
                && near(image.pixel(mark.center()), grey, 12);
        }
        return clear;
    };

    QImage image = look();
    EXPECT_TRUE(markAt(image, 0, 0b100101, 1));
    EXPECT_TRUE(markAt(image, 0, 0b100101, 3));
    EXPECT_TRUE(markAt(image, 0, 0b100101, 6));
    EXPECT_TRUE(unmarked(image, 1));
    EXPECT_TRUE(unmarked(image, 2));
    EXPECT_TRUE(near(image.pixel(w.DrawGrid1->cellRect(1, 0).center()), grey, 12));

    // The six colours differ from each other, and each number reads on its colour.
    for (int a = 1; a <= 6; ++a) {
        for (int b = a + 1; b <= 6; ++b)
            EXPECT_FALSE(near(CategoryMarks::colour(a).rgb(), CategoryMarks::colour(b), 40)) << a << " " << b;
        // At least the 4.5 : 1 that makes small text readable.
        EXPECT_GE(contrast(CategoryMarks::inkOn(CategoryMarks::colour(a)), CategoryMarks::colour(a)), 4.5)
            << a;
    }

    key(Qt::Key_2);
    image = look();
    EXPECT_TRUE(markAt(image, 0, 0b100111, 1));
    EXPECT_TRUE(markAt(image, 0, 0b100111, 2));
    EXPECT_TRUE(markAt(image, 0, 0b100111, 3));
    clickBox(3);
    clickBox(6);
    image = look();
    EXPECT_TRUE(markAt(image, 0, 0b000011, 1));
    EXPECT_TRUE(markAt(image, 0, 0b000011, 2));
    EXPECT_FALSE(markAt(image, 0, 0b100111, 3));
    clickCell(2, 0);
    key(Qt::Key_4);
    image = look();
    EXPECT_TRUE(markAt(image, 2, 0b001000, 4));
    EXPECT_TRUE(unmarked(image, 1));
}

TEST_F(KeyboardFilingTest, ATickByKeyRepaintsOnlyItsCell)
{
    struct PaintLog : QObject {
        std::vector<QRegion> regions;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                regions.push_back(static_cast<QPaintEvent*>(event)->region());
            return false;
        }
    } log;
    TForm1& w = open(20, {}, 5, 3);
    waitForThumbnails();
    key(Qt::Key_Right);
    key(Qt::Key_Down);
    waitForThumbnails();
    w.DrawGrid1->repaintNow();
    QCoreApplication::processEvents();
    w.DrawGrid1->installEventFilter(&log);
    const std::string before = counts();

    key(Qt::Key_3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.regions.empty(); }, 5000));
    QCoreApplication::processEvents();
    const QRect cell = w.DrawGrid1->cellRect(1, 1);
    ASSERT_EQ(log.regions.size(), 1u);
    EXPECT_EQ(log.regions[0].boundingRect(), cell);
    EXPECT_EQ(before, "0 0 0 0 0 0");
    EXPECT_EQ(counts(), "0 0 1 0 0 0");
    EXPECT_EQ(ticks(), "001000");
    w.DrawGrid1->removeEventFilter(&log);
}

TEST_F(KeyboardFilingTest, CaptionsReadOnDarkPhotosThroughALightRim)
{
    const std::string folder = temp.file("dark");
    makeDir(folder);
    writeSolidJpeg(folder + "/night.jpg", 64, 48, { 0, 0, 0 });
    writeSolidJpeg(folder + "/night2.jpg", 64, 48, { 0, 0, 0 });
    TForm1& w = startIn(folder, 3, 2);
    waitForThumbnails();
    const QImage image = w.DrawGrid1->grab().toImage();
    const auto count = [&](int col, auto test) {
        const QRect cell = w.DrawGrid1->cellRect(col, 0);
        int found = 0;
        for (int y = cell.top() + 3; y < cell.top() + 30; ++y)
            for (int x = cell.left() + 3; x < cell.left() + 120; ++x)
                found += test(QColor(image.pixel(x, y)));
        return found;
    };
    const auto light = [](const QColor& c) { return c.lightness() > 200; };
    const auto dark = [](const QColor& c) { return c.lightness() < 60; };
    EXPECT_GT(count(1, light), 30); // on the black photo
    EXPECT_GT(count(2, dark), 30); // the caption of an empty cell, still dark on white
}

// Ctrl+Q closes the window as its close button does, from the grid and from the large view: the
// work is saved on the way.
TEST_F(KeyboardFilingTest, CtrlQClosesTheWindowAndTheWorkIsSaved)
{
    for (const bool large : { false, true }) {
        SCOPED_TRACE(large ? "from the large view" : "from the grid");
        TForm1& w = open(4, {}, 3, 2, large ? "large" : "grid");
        const std::string folder = w.session().sourceDir();
        clickCell(1, 0);
        key(Qt::Key_4);
        QWidget* target = w.DrawGrid1;
        if (large) {
            key(Qt::Key_Return);
            ASSERT_TRUE(w.photoViewOpen());
            target = w.photoView();
        }
        QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_FALSE(w.isVisible());
        EXPECT_NE(readBytes(folder + "/SELECT.TXT").find("\r\n0001=0001000000\r\n"), std::string::npos);
        closeWindow();
    }
}

} // namespace
} // namespace pelamira::test
