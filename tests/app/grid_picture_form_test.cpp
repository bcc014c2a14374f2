/*
 * Checks the two forms in which the grid draws its pictures: stretched over the cell as stored, or
 * upright and whole, switched with the A key. The first test makes photos of four coloured
 * quarters with each orientation tag, grabs the grid as an image and compares single pixels. It
 * runs the decoding jobs by hand, so it can look both before and after the cells' own pictures are
 * made. The second test restarts the window to see where the choice is kept and what happens when
 * it cannot be read.
 */
#include "platform/files.h"
#include "platform/preferences.h"
#include "support/manual_executor.h"
#include "support/window_fixture.h"

#include <QCoreApplication>

#include <array>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace pelamira::test {
namespace {

// Any two of these differ by at least 170 in some channel. With the tolerance of 40 in near(), a
// pixel can therefore match only one of them.
const QColor kRed(220, 30, 30), kGreen(30, 200, 40), kBlue(30, 40, 210), kWhite(240, 240, 240);

// A photo of four coloured quarters (as stored: red, green / blue, white), so that a turn or a
// mirror shows.
std::string quarters(int width, int height)
{
    // For 192 by 128 the colours change at x = 96 and y = 64. Both are multiples of 8, so the
    // borders fall between JPEG blocks and do not blur into a neighbour.
    return encodeJpeg(width, height, JpegKind::Baseline, [=](int x, int y) {
        const bool right = x >= width / 2, low = y >= height / 2;
        if (!right && !low)
            return Rgb { 220, 30, 30 };
        if (right && !low)
            return Rgb { 30, 200, 40 };
        return right ? Rgb { 240, 240, 240 } : Rgb { 30, 40, 210 };
    });
}

// JPEG coding and scaling shift colours a little, so exact equality would fail.
bool near(QRgb pixel, QColor want)
{
    return std::abs(qRed(pixel) - want.red()) <= 40 && std::abs(qGreen(pixel) - want.green()) <= 40
        && std::abs(qBlue(pixel) - want.blue()) <= 40;
}

class GridPictureFormTest : public WindowTest {
protected:
    // A folder o1.jpg ... o8.jpg: 3:2 photos stored on their sides, each with its orientation tag.
    std::string orientedFolder()
    {
        const std::string folder = temp.file("oriented");
        makeDir(folder);
        // The names sort in the order of the tags, so orientation n becomes photo n - 1, which is
        // how the checks find its cell.
        for (int orientation = 1; orientation <= 8; ++orientation)
            writeBytes(folder + "/o" + std::to_string(orientation) + ".jpg",
                withSegment(quarters(192, 128), exifSegment(orientation)));
        return folder;
    }
    // Four columns by two rows put all eight orientations on one page.
    TForm1& open(const std::string& folder)
    {
        return startIn(folder, 4, 2);
    }
};

TEST_F(GridPictureFormTest, AShowsEveryOrientationUprightAndWholeAndBackStretchedAsStored)
{
    struct Case {
        int orientation;
        std::array<QColor, 4> upright; // the quarters, reading order, once the photo stands upright
    };
    // Tag 6 needs a quarter turn clockwise. Stored as red, green over blue, white, the left column
    // read from the bottom becomes the top row: blue, red over white, green.
    const Case cases[] = {
        { 1, { kRed, kGreen, kBlue, kWhite } },
        { 2, { kGreen, kRed, kWhite, kBlue } },
        { 3, { kWhite, kBlue, kGreen, kRed } },
        { 4, { kBlue, kWhite, kRed, kGreen } },
        { 5, { kRed, kBlue, kGreen, kWhite } },
        { 6, { kBlue, kRed, kWhite, kGreen } },
        { 7, { kWhite, kGreen, kBlue, kRed } },
        { 8, { kGreen, kWhite, kRed, kBlue } },
    };
    const std::string folder = orientedFolder();
    auto manual = std::make_unique<ManualExecutor>();
    // The reference stays usable after the move below because the object itself does not move,
    // only its ownership. The executor has to be in place before the window starts.
    ManualExecutor& run = *manual;
    executor = std::move(manual);
    TForm1& w = open(folder);
    const auto runAll = [&] {
        // Events are processed after each job so that its result reaches the window before the
        // next one runs.
        while (run.runNext())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    runAll();
    ASSERT_EQ(w.thumbLoader().decodeCount(), 8);
    const QColor base = w.DrawGrid1->palette().color(QPalette::Base);

    // The quarters' centres of the rectangle, in reading order.
    const auto centres = [](const QRect& r) {
        // In a cell of 200 by 235 the points lie at x = 50 and 150 and y = 58 and 176, far from
        // the borders between colours.
        const int w = r.width(), h = r.height();
        return std::array<QPoint, 4> { r.topLeft() + QPoint(w / 4, h / 4),
            r.topLeft() + QPoint(3 * w / 4, h / 4), r.topLeft() + QPoint(w / 4, 3 * h / 4),
            r.topLeft() + QPoint(3 * w / 4, 3 * h / 4) };
    };
    const auto stretchedAsStored = [&](const char* when) {
        const QImage image = w.DrawGrid1->grab().toImage();
        for (const Case& c : cases) {
            // Orientation 6 is index 5, so it is looked up in column 1 of row 1.
            const QRect cell = w.DrawGrid1->cellRect((c.orientation - 1) % 4, (c.orientation - 1) / 4);
            const auto at = centres(cell);
            const QColor stored[] = { kRed, kGreen, kBlue, kWhite };
            for (int q = 0; q < 4; ++q)
                EXPECT_TRUE(near(image.pixel(at[q]), stored[q]))
                    << when << ": " << c.orientation << " quarter " << q;
        }
    };
    const auto uprightAndWhole = [&](const char* when) {
        const QImage image = w.DrawGrid1->grab().toImage();
        for (const Case& c : cases) {
            const QRect cell = w.DrawGrid1->cellRect((c.orientation - 1) % 4, (c.orientation - 1) / 4);
            // The distances used below are fixed pixel counts that fit only this cell size.
            ASSERT_EQ(cell.size(), QSize(200, 235));
            // 3:2 across the cell's width, bands above and below; turned, 2:3 down its height, bands
            // left and right.
            const bool turned = c.orientation >= 5;
            // Unturned, the picture is 200 by 133 and leaves about 51 pixels above and below.
            // Turned, it is 156 by 235 and leaves 22 on each side.
            const QSize whole = turned ? QSize(235 * 2 / 3, 235) : QSize(200, 200 * 2 / 3);
            QRect picture(QPoint(), whole);
            picture.moveCenter(cell.center());
            const auto at = centres(picture);
            for (int q = 0; q < 4; ++q)
                EXPECT_TRUE(near(image.pixel(at[q]), c.upright[q]))
                    << when << ": " << c.orientation << " quarter " << q;
            // The sample points lie well inside those bands: 10 pixels from the right edge of 22,
            // or 20 from the bottom edge of 51.
            const QPoint band = turned ? QPoint(cell.right() - 10, cell.center().y())
                                       : QPoint(cell.center().x(), cell.bottom() - 20);
            EXPECT_EQ(QColor(image.pixel(band)), base) << when << ": " << c.orientation;
            // The picture reaches the cell's edges across the other way.
            const QPoint edge = turned ? QPoint(cell.center().x(), cell.bottom() - 8)
                                       : QPoint(cell.right() - 10, picture.top() + 4);
            EXPECT_NE(QColor(image.pixel(edge)), base) << when << ": " << c.orientation;
        }
    };

    stretchedAsStored("described form");
    pressKey(Qt::Key_A);
    EXPECT_EQ(w.gridPictureFit(), PictureFit::Upright);
    // At once, from the decoded pictures, until the decoding threads have made the cells' own.
    uprightAndWhole("before the threads' pictures");
    runAll();
    uprightAndWhole("the threads' pictures");
    pressKey(Qt::Key_A);
    EXPECT_EQ(w.gridPictureFit(), PictureFit::Stretch);
    runAll();
    stretchedAsStored("stretched again");
    // Still the eight decodes from the start: changing the form and back reuses the decoded
    // pictures.
    EXPECT_EQ(w.thumbLoader().decodeCount(), 8);
}

TEST_F(GridPictureFormTest, TheFormIsRememberedInThePreferencesAndNeverInTheSettingsFile)
{
    const std::string folder = makePhotoFolder("photos", 3, 48, 32);
    // Starts a fresh window, so the value comes from disk. Inside this test the name hides the
    // fixture's form().
    const auto form = [&] {
        const PictureFit fit = start().gridPictureFit();
        closeWindow();
        return fit;
    };
    open(folder);
    closeWindow();
    // Taken after a first run has closed, so later differences could come only from the A key.
    const std::string settings = readWholeFile(settingsPath());

    TForm1& w = start();
    EXPECT_EQ(w.gridPictureFit(), PictureFit::Stretch);
    pressKey(Qt::Key_A);
    EXPECT_EQ(w.gridPictureFit(), PictureFit::Upright);
    closeWindow();
    EXPECT_EQ(readWholeFile(settingsPath()), settings);
    Preferences written(preferencesPath());
    written.load();
    EXPECT_EQ(written.integer("grid.upright"), 1);
    EXPECT_EQ(form(), PictureFit::Upright);

    // A file that cannot be read, or holds nonsense, or is gone: stretched, without a word.
    std::remove(preferencesPath().c_str());
    // A directory under the file's name can be neither read nor written as a file, even by root.
    makeDir(preferencesPath());
    EXPECT_EQ(form(), PictureFit::Stretch);
    // ... and A still works for the run, though it cannot be kept.
    TForm1& v = start();
    pressKey(Qt::Key_A);
    EXPECT_EQ(v.gridPictureFit(), PictureFit::Upright);
    closeWindow();
    // rmdir removes only an empty directory, so success also shows that nothing was put inside it.
    ASSERT_EQ(::rmdir(preferencesPath().c_str()), 0);
    writeBytes(preferencesPath(), "grid.upright=yes\n");
    EXPECT_EQ(form(), PictureFit::Stretch);
    std::remove(preferencesPath().c_str());
    EXPECT_EQ(form(), PictureFit::Stretch);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(readWholeFile(settingsPath()), settings);
}

} // namespace
} // namespace pelamira::test
