/*
 * Checks how the grid sizes, captions, loads and paints its thumbnail cells, by reading back cell
 * sizes, texts, decode counts and single pixels of a grabbed image. The fixture starts a window
 * and waits for its pictures, then grabs the grid and lets pending events run. That order matters
 * because failures are reported after a paint, so a test grabs before it looks at the dialogs'
 * messages. The placeholder test instead puts in an executor it steps by hand, and uses neither of
 * the waiting helpers.
 */
#include "support/manual_executor.h"
#include "support/window_fixture.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <cstdio>
#include <cstdlib>

namespace pelamira::test {
namespace {

class ThumbnailCellsTest : public WindowTest {
protected:
    TForm1& open(const std::string& folder, int columns, int rows)
    {
        TForm1& w = startIn(folder, columns, rows);
        waitForThumbnails();
        return w;
    }
    // Waits again before painting, because paging, resizing or new counts since open() may have
    // asked for more pictures.
    QImage grabGrid()
    {
        waitForThumbnails();
        QImage image = form().DrawGrid1->grab().toImage();
        QCoreApplication::processEvents(); // reports are shown after the paint
        return image;
    }
    // Compares channel by channel, with the tolerance included. The default leaves room for the
    // small colour shifts of JPEG compression; checks against plain background pass 0 to demand an
    // exact match.
    static bool near(QRgb pixel, QColor want, int tolerance = 12)
    {
        return std::abs(qRed(pixel) - want.red()) <= tolerance
            && std::abs(qGreen(pixel) - want.green()) <= tolerance
            && std::abs(qBlue(pixel) - want.blue()) <= tolerance;
    }
};

TEST_F(ThumbnailCellsTest, CellsDivideTheGridAndFollowTheSpinEditsAndTheWindow)
{
    struct Case {
        int columns, rows, width, height;
    };
    const std::string folder = makePhotoFolder("few", 3, 16, 16);
    // The expected sizes are whole-number divisions of the 800 x 470 grid: 800 / 3 gives 266 and
    // 470 / 4 gives 117, the remainder being dropped.
    for (const Case c : { Case { 5, 3, 160, 156 }, Case { 5, 4, 160, 117 }, Case { 3, 2, 266, 235 } }) {
        TForm1& w = open(folder, c.columns, c.rows);
        ASSERT_EQ(w.DrawGrid1->size(), QSize(800, 470));
        EXPECT_EQ(w.DrawGrid1->colCount(), c.columns);
        EXPECT_EQ(w.DrawGrid1->rowCount(), c.rows);
        EXPECT_EQ(w.DrawGrid1->defaultColWidth(), c.width) << c.columns << "x" << c.rows;
        EXPECT_EQ(w.DrawGrid1->defaultRowHeight(), c.height) << c.columns << "x" << c.rows;
        closeWindow();
    }

    TForm1& w = open(makePhotoFolder("many", 30, 16, 16), 5, 3);
    // With 15 photos to a page, the second page starts at photo 15. Changing the rows afterwards
    // must leave that start alone, although 15 is no multiple of the new page size of 20.
    clickButton(w.BitBtn3);
    EXPECT_EQ(w.Label1->text().toStdString(), "頁次 2 / 2");
    w.SpinEdit2->setValue(4);
    EXPECT_EQ(w.DrawGrid1->rowCount(), 4);
    EXPECT_EQ(w.DrawGrid1->defaultRowHeight(), 117);
    EXPECT_EQ(w.PageStart, 15);
    // The label follows the new counts at once: 15 / 20 + 1 of 30 / 20 rounded up.
    EXPECT_EQ(w.Label1->text().toStdString(), "頁次 1 / 2");
    // The extra 100 pixels of height go to the grid: 570 / 4 rows gives 142, and 1000 / 5 columns
    // gives 200.
    w.resize(1000, 700);
    EXPECT_EQ(w.DrawGrid1->defaultColWidth(), 200);
    EXPECT_EQ(w.DrawGrid1->defaultRowHeight(), 142);
}

TEST_F(ThumbnailCellsTest, CaptionsNameTheKeyAndTheFile)
{
    const std::string empty = temp.file("empty");
    makeDir(empty);
    TForm1& w = open(empty, 5, 3);
    // Without photos each cell still shows its number, counted row by row from 0000 to 0014.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 5; ++col) {
            char key[8];
            std::snprintf(key, sizeof key, "%04d", row * 5 + col);
            EXPECT_EQ(w.cellCaption(col, row), key);
        }
    closeWindow();

    const std::string folder = temp.file("names");
    makeDir(folder);
    writeSolidJpeg(folder + "/Tom & Jerry.jpg", 8, 8, { 10, 10, 10 });
    writeSolidJpeg(folder + "/b.JPG", 8, 8, { 10, 10, 10 });
    TForm1& v = open(folder, 3, 2);
    // b.JPG comes before Tom & Jerry.jpg, which a plain byte order would reverse since capitals
    // sort first. The ampersand must reach the caption unchanged.
    EXPECT_EQ(v.cellCaption(0, 0), "0000_b.JPG");
    EXPECT_EQ(v.cellCaption(1, 0), "0001_Tom & Jerry.jpg");
    EXPECT_EQ(v.cellCaption(2, 0), "0002");
    // Set directly, as no folder here is that large. Cell (1, 1) at three columns is 12345 + 3 + 1
    // = 12349, so a five-digit number must not be cut to four.
    v.PageStart = 12345;
    EXPECT_EQ(v.cellCaption(1, 1), "12349");
}

TEST_F(ThumbnailCellsTest, PicturesFillTheirCellsAndTheCurrentCellCarriesTheRedBand)
{
    const std::string folder = temp.file("colours");
    makeDir(folder);
    const QColor green(40, 200, 90);
    writeSolidJpeg(folder + "/a.jpg", 400, 300, { 40, 200, 90 });
    writeSolidJpeg(folder + "/b.jpg", 30, 90, { 200, 60, 220 }); // portrait, squeezed into the cell
    TForm1& w = open(folder, 5, 3);
    const QImage image = grabGrid();
    const QColor base = w.DrawGrid1->palette().color(QPalette::Base);

    const QRect first = w.DrawGrid1->cellRect(0, 0);
    const QRect second = w.DrawGrid1->cellRect(1, 0);
    const QRect empty = w.DrawGrid1->cellRect(3, 1);
    // A picture's colour across the cell, the red component alone in the band over it.
    EXPECT_TRUE(near(image.pixel(first.center() + QPoint(0, 30)), green));
    // Two pixels in from the left edge lies inside the band, where green (40, 200, 90) becomes
    // (40, 0, 0).
    EXPECT_TRUE(near(image.pixel(first.left() + 2, first.center().y()), QColor(green.red(), 0, 0)));
    EXPECT_TRUE(near(image.pixel(second.center() + QPoint(0, 30)), QColor(200, 60, 220)));
    // Near the corner this tells stretching from fitting: a 30 x 90 picture kept in proportion
    // would be only 52 pixels wide in a cell 156 high, and background would show here.
    EXPECT_TRUE(near(image.pixel(second.right() - 3, second.bottom() - 3), QColor(200, 60, 220)));
    // An empty cell keeps its background.
    EXPECT_EQ(QColor(image.pixel(empty.center())), base);

    // Move to an empty cell: plain red over the background there, the picture whole again.
    clickCell(3, 1);
    const QImage moved = grabGrid();
    // The band over an empty cell involves no JPEG, so the match is exact. The left and the top
    // edge are both sampled, and the centre must stay untouched.
    EXPECT_TRUE(near(moved.pixel(empty.left() + 2, empty.center().y()), QColor(base.red(), 0, 0), 0));
    EXPECT_TRUE(near(moved.pixel(empty.center().x(), empty.top() + 2), QColor(base.red(), 0, 0), 0));
    EXPECT_EQ(QColor(moved.pixel(empty.center())), base);
    EXPECT_TRUE(near(moved.pixel(first.left() + 2, first.center().y()), green));
}

TEST_F(ThumbnailCellsTest, RepaintsResizingAndOtherCountsDecodeNothingAlreadyDecoded)
{
    TForm1& w = open(makePhotoFolder("repaint", 40, 32, 24), 5, 3);
    grabGrid();
    // The page and the page ahead.
    EXPECT_EQ(w.thumbLoader().decodeCount(), 30);
    grabGrid();
    // A new size changes only the stretched copies; the count staying at 30 shows that the decoded
    // pictures are reused.
    w.resize(900, 650);
    const QImage resized = grabGrid();
    EXPECT_EQ(w.thumbLoader().decodeCount(), 30);
    // The pictures follow the new cell size, stretched smoothly for it.
    ASSERT_NE(w.cellPicture(0), nullptr);
    EXPECT_EQ(w.cellPicture(0)->stretched.size(), w.DrawGrid1->cellRect(0, 0).size());

    w.SpinEdit1->setValue(4); // photos 0..11, then the page ahead 12..23: all decoded
    grabGrid();
    EXPECT_EQ(w.thumbLoader().decodeCount(), 30);
    w.SpinEdit2->setValue(4); // photos 0..15 shown, 16..31 ahead: 30 and 31 are new
    grabGrid();
    EXPECT_EQ(w.thumbLoader().decodeCount(), 32);
    // All 16 cells of the 4 x 4 page must hold a decoded picture. The pointer is tested first
    // because a cell may have none.
    for (int s = 0; s < 16; ++s)
        EXPECT_TRUE(w.cellPicture(s) && !w.cellPicture(s)->picture.isNull()) << s;
}

TEST_F(ThumbnailCellsTest, CellsShowPlaceholdersUntilTheirPicturesArriveOneByOne)
{
    const std::string folder = temp.file("slow");
    makeDir(folder);
    writeSolidJpeg(folder + "/a.jpg", 400, 300, { 10, 20, 200 });
    writeSolidJpeg(folder + "/b.jpg", 400, 300, { 200, 20, 10 });
    auto manual = std::make_unique<ManualExecutor>();
    // The reference is taken before ownership moves to the fixture, so the test can still step the
    // jobs. The executor must be in place before the window starts, as the window's first requests
    // go to it.
    ManualExecutor& run = *manual;
    executor = std::move(manual);
    TForm1& w = startIn(folder, 3, 2);
    const QRect first = w.DrawGrid1->cellRect(0, 0);
    const QRect second = w.DrawGrid1->cellRect(1, 0);
    const QColor base = w.DrawGrid1->palette().color(QPalette::Base);
    // Grabs without waiting, since the pictures come only when the test runs their jobs.
    const auto look = [&] { return w.DrawGrid1->grab().toImage(); };

    QImage image = look();
    // Sampled from the second cell because the first is the current one and carries the band.
    const QColor placeholder(image.pixel(second.center() + QPoint(0, 20)));
    EXPECT_NE(placeholder, base);
    EXPECT_LT(std::abs(placeholder.lightness() - base.lightness()), 40); // quiet: a shade off
    // The band of a waiting cell uses the red of the plain background, not of the placeholder's
    // shade.
    EXPECT_TRUE(near(image.pixel(first.left() + 2, first.center().y()), QColor(base.red(), 0, 0), 0));
    EXPECT_EQ(w.cellCaption(1, 0), "0001_b.jpg");

    // One job makes one picture, and the events bring it to the window. The second cell must still
    // show exactly the placeholder until its own job has run.
    ASSERT_TRUE(run.runNext());
    QCoreApplication::processEvents();
    image = look();
    EXPECT_TRUE(near(image.pixel(first.center() + QPoint(0, 20)), QColor(10, 20, 200)));
    EXPECT_EQ(QColor(image.pixel(second.center() + QPoint(0, 20))), placeholder);
    ASSERT_TRUE(run.runNext());
    QCoreApplication::processEvents();
    EXPECT_TRUE(near(look().pixel(second.center() + QPoint(0, 20)), QColor(200, 20, 10)));
    // No picture is left to make: what waits is the bursts' work, which follows the pictures.
    for (auto& job : run.queue().drain())
        EXPECT_TRUE(job.task) << job.path;
}

TEST_F(ThumbnailCellsTest, ABrokenPhotoIsToldOncePerOpeningOfItsFolderByNameAndStaysMarked)
{
    const std::string folder = makePhotoFolder("broken", 8, 16, 16);
    writeBytes(folder + "/IMG_0001.JPG", "not a jpeg at all");
    TForm1& w = open(folder, 3, 2);
    grabGrid();
    // Kept as the whole expected list, so a repeated message fails the comparison as surely as a
    // wrong one.
    const std::vector<std::string> once { "IMG_0001.JPG: Wrong image format" };
    EXPECT_EQ(dialogs.messages, once);
    const QRect cell = w.DrawGrid1->cellRect(1, 0);
    // Opening the folder was the first visit. Eight photos at six to a page make two pages, so
    // each pass goes to page 2 and back.
    for (int visit = 2; visit <= 3; ++visit) {
        clickButton(w.BitBtn3);
        grabGrid();
        clickButton(w.BitBtn2);
        const QImage image = grabGrid();
        // The crossed box: its diagonal passes through the cell's centre, at every visit.
        EXPECT_TRUE(near(image.pixel(cell.center()), QColor(200, 30, 30), 40)) << "visit " << visit;
    }
    EXPECT_EQ(dialogs.messages, once);

    // A photo that breaks while the folder is open is news, named like the others.
    std::remove((folder + "/IMG_0007.JPG").c_str());
    // IMG_0007 is the second photo of page 2, already visited twice without complaint, so this
    // message can only come from looking at the file again.
    clickButton(w.BitBtn3);
    grabGrid();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages.back(), "IMG_0007.JPG: File \"" + folder + "/IMG_0007.JPG\" does not exist");

    // The folder opened again tells its broken photos again.
    chooseFolder(folder);
    grabGrid();
    // Just one message is added: the removed IMG_0007 is no longer in the folder, which leaves
    // IMG_0001 to be told.
    ASSERT_EQ(dialogs.messages.size(), 3u);
    EXPECT_EQ(dialogs.messages.back(), once.front());
}

TEST_F(ThumbnailCellsTest, PhotosOfAPageThatFailTogetherAreToldInOneMessage)
{
    const std::string folder = makePhotoFolder("several", 6, 16, 16);
    writeBytes(folder + "/IMG_0001.JPG", "");
    // These four bytes fail with another reason than the empty files, so the joined message has to
    // keep each photo's own text.
    writeBytes(folder + "/IMG_0004.JPG", std::string("\xff\xd8\xff\xd9", 4));
    std::remove((folder + "/IMG_0005.JPG").c_str());
    writeBytes(folder + "/IMG_0005.JPG", "");
    open(folder, 3, 2);
    grabGrid();
    // Three failures on one page give a single message, one line per photo in page order, and only
    // the empty files get the note about zero bytes.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0],
        "IMG_0001.JPG: Wrong image format（這是 0 位元組的空檔案）\nIMG_0004.JPG: JPEG error\n"
        "IMG_0005.JPG: Wrong image format（這是 0 位元組的空檔案）");
}

} // namespace
} // namespace pelamira::test
