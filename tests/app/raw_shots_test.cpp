/*
 * These tests check how raw files and JPEGs in one folder become the shots of the grid. Each
 * writes its files and the settings naming the folder, starts the window, waits for the
 * thumbnails, then compares the session's lists and sampled pixels of the grabbed grid. Raw files
 * that share a JPEG's base name join its shot and add a sign to its cell, while raw files without
 * one get cells of their own after the JPEGs.
 */
#include "support/dng_writer.h"
#include "support/window_fixture.h"

#include <QTest>

namespace pelamira::test {
namespace {

class RawShotsTest : public WindowTest {
protected:
    static bool near(QRgb pixel, QColor want, int tolerance = 12)
    {
        // The tolerance holds per channel and includes its limits: a wanted red of 40 with
        // tolerance 20 takes 20 to 60. JPEG coding and scaling shift colours, so exact equality
        // would fail.
        return std::abs(qRed(pixel) - want.red()) <= tolerance && std::abs(qGreen(pixel) - want.green()) <= tolerance
            && std::abs(qBlue(pixel) - want.blue()) <= tolerance;
    }
};

TEST_F(RawShotsTest, APairIsOneCellShowingItsJpegWithASignNamingTheRawExtension)
{
    const std::string folder = makePhotoFolder("pairs", 3);
    writeBytes(folder + "/IMG_0000.cr2", "not decoded: the JPEG is shown");
    // Empty raw files beside a JPEG must raise no message, as the JPEG supplies the picture.
    writeBytes(folder + "/IMG_0002.NEF", "");
    writeBytes(folder + "/IMG_0002.DNG", "");
    writeBytes(folder + "/IMG_0002.xmp", "");
    writeSettings({ "[PARAMETER]", "LastOpenPath=" + folder, "SpinEdit1_Value=4", "SpinEdit2_Value=2" });
    TForm1& w = start();
    waitForThumbnails();
    ASSERT_EQ(w.session().photoList().size(), 3u);
    EXPECT_TRUE(dialogs.messages.empty());

    const QImage image = w.DrawGrid1->grab().toImage();
    const auto signPixel = [&](int photo) {
        const Shot& shot = w.session().shots()[static_cast<std::size_t>(photo)];
        // The photo index doubles as the column, which holds only while the photos fit in the
        // first row of four.
        const QRect sign = TForm1::rawSignRect(w.DrawGrid1->cellRect(photo, 0), TForm1::rawSignText(shot));
        return image.pixel(sign.left() + 3, sign.center().y());
    };
    EXPECT_EQ(TForm1::rawSignText(w.session().shots()[0]), "RAW CR2");
    // The extensions come sorted, though the NEF was written first, and the xmp is left out.
    EXPECT_EQ(TForm1::rawSignText(w.session().shots()[2]), "RAW DNG+NEF");
    EXPECT_TRUE(near(signPixel(0), TForm1::rawSignColour()));
    EXPECT_TRUE(near(signPixel(2), TForm1::rawSignColour()));
    EXPECT_FALSE(near(signPixel(1), TForm1::rawSignColour())) << "a JPEG alone has no sign";
    // The JPEG's own picture fills the pair's cell: its colour in the middle.
    const QRect cell = w.DrawGrid1->cellRect(0, 0);
    EXPECT_TRUE(near(image.pixel(cell.center()), QColor(40, 215, 90), 20));
}

TEST_F(RawShotsTest, RawOnlyShotsFollowTheJpegsShownFromTheirPreviewsAndABrokenOneIsTold)
{
    const std::string folder = makePhotoFolder("rawonly", 2);
    DngContent dng;
    // Stored red above blue; the raw file lays it on its side.
    dng.preview = encodeJpeg(480, 320, JpegKind::Baseline, [](int, int y) { return y < 160 ? Rgb { 230, 20, 20 } : Rgb { 20, 20, 230 }; });
    dng.previewWidth = 480;
    dng.previewHeight = 320;
    dng.orientation = 6;
    // AAA sorts before IMG by name, so finding it at index 2, behind the two JPEGs, shows that
    // raw-only shots come last.
    writeBytes(folder + "/AAA_0001.DNG", encodeDng(dng));
    writeBytes(folder + "/ZZZ_0002.NEF", "not a raw file at all");
    writeSettings({ "[PARAMETER]", "LastOpenPath=" + folder, "SpinEdit1_Value=4", "SpinEdit2_Value=2" });
    TForm1& w = start();
    waitForThumbnails();
    QTest::qWait(50);
    ASSERT_EQ(w.session().photoList().size(), 4u);
    EXPECT_EQ(w.session().photoList()[2], folder + "/AAA_0001.DNG");
    EXPECT_EQ(w.cellCaption(2, 0), "0002_AAA_0001.DNG");

    const QImage image = w.DrawGrid1->grab().toImage();
    const QRect cell = w.DrawGrid1->cellRect(2, 0);
    // Stretched into the cell as stored (as JPEG photos are): red above, blue below.
    EXPECT_TRUE(near(image.pixel(cell.center().x(), cell.top() + cell.height() / 3), QColor(230, 20, 20), 40));
    // In a cell 100 pixels high the samples lie about 33 from the top and 20 from the bottom,
    // either side of the colour change at 50. Turning the preview would put the colours side by
    // side instead.
    EXPECT_TRUE(near(image.pixel(cell.center().x(), cell.bottom() - cell.height() / 5), QColor(20, 20, 230), 40));
    // The broken raw file is told once, by name, and crossed out.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].find("ZZZ_0002.NEF"), std::string::npos) << dialogs.messages[0];
    EXPECT_NE(dialogs.messages[0].find("Wrong image format"), std::string::npos) << dialogs.messages[0];
    const QRect broken = w.DrawGrid1->cellRect(3, 0);
    // A quarter is taken off each side, so a cell 100 wide leaves a box about 50 wide.
    const QRect box = broken.adjusted(broken.width() / 4, broken.height() / 4, -broken.width() / 4, -broken.height() / 4);
    EXPECT_TRUE(near(image.pixel(box.left(), box.center().y()), QColor(200, 30, 30), 40));
}

TEST_F(RawShotsTest, ARawFileArrivingAfterItsJpegJoinsItsShotAtTheNextListingWithTicksKept)
{
    const std::string folder = makePhotoFolder("arriving", 3);
    writeSettings({ "[PARAMETER]", "LastOpenPath=" + folder, "SpinEdit1_Value=4", "SpinEdit2_Value=2" });
    TForm1& w = start();
    waitForThumbnails();
    clickCell(1, 0);
    pressKey(Qt::Key_1);
    writeBytes(folder + "/IMG_0001.ARW", "");
    // Cleared so that the later check covers only messages raised by the new listing.
    dialogs.messages.clear();
    pressKey(Qt::Key_F5);
    waitForThumbnails();

    ASSERT_EQ(w.session().photoList().size(), 3u);
    ASSERT_EQ(w.session().shots()[1].raws.size(), 1u);
    EXPECT_EQ(ticks(), "100000");
    // The photo index counts from 0, the category from 1.
    EXPECT_TRUE(w.session().flags(1).has(1));
    EXPECT_TRUE(dialogs.messages.empty());
    const QImage image = w.DrawGrid1->grab().toImage();
    const QRect sign = TForm1::rawSignRect(w.DrawGrid1->cellRect(1, 0), "RAW ARW");
    EXPECT_TRUE(near(image.pixel(sign.left() + 3, sign.center().y()), TForm1::rawSignColour()));
}

} // namespace
} // namespace pelamira::test
