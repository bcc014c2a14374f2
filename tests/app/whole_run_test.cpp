/*
 * Runs the program's main path from start to restart on camera-sized photos: choose a folder, name
 * a category, tick photos by mouse and keyboard, close, then compare the saved selection file byte
 * for byte. A second window then has to bring back the folder, the grid counts, the category name
 * and the ticks from what the first one saved, so closing the first window must come before both
 * checks.
 */
#include "platform/files.h"
#include "support/window_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace pelamira::test {
namespace {

using WholeRunTest = WindowTest;

// Photo-like pictures of camera size: a gradient with some texture, different per photo.
void writeRealSizedPhotos(const std::string& folder, int count)
{
    makeDir(folder);
    for (int i = 0; i < count; ++i) {
        // Odd photos are progressive and even ones baseline, so both kinds of JPEG pass through
        // the run.
        const std::string bytes = encodeJpeg(3000, 2000, i % 2 ? JpegKind::Progressive : JpegKind::Baseline,
                                             [i](int x, int y) {
                                                 // The texture runs from 0 to 22, and the remainders
                                                 // by 256 keep each channel within a byte. Pixel (10,
                                                 // 20) of photo 3 has t = 480 % 23 = 20 and the
                                                 // colour (90, 22, 180).
                                                 const int t = (x * 7 + y * 13 + i * 50) % 23;
                                                 return Rgb {static_cast<std::uint8_t>((x / 12 + i * 30) % 256),
                                                             static_cast<std::uint8_t>((y / 8 + t) % 256),
                                                             static_cast<std::uint8_t>((120 + i * 20) % 256)};
                                             });
        char name[32];
        std::snprintf(name, sizeof name, "/DSC_%04d.JPG", i);
        writeBytes(folder + name, bytes);
    }
}

TEST_F(WholeRunTest, SortAFolderCloseAndFindTheWorkAgain)
{
    const std::string folder = temp.file("holiday");
    writeRealSizedPhotos(folder, 8);

    start();
    // Started without a chosen folder, the window looks at the program's own one, which the run
    // must leave without a selection file.
    ASSERT_EQ(form().session().sourceDir(), appDir());
    chooseFolder(folder);
    EXPECT_EQ(form().windowTitle().toStdString(), "Pelamira - " + folder + " (8 張照片)");
    EXPECT_EQ(form().Label1->text().toStdString(), "頁次 1 / 2");
    form().Edit1->setText("Beach");

    clickCell(1, 0); // photo 1: categories 1 and 3
    clickBox(1);
    clickBox(3);
    pressKey(Qt::Key_Right); // photo 2: the boxes clear and store zeros, then category 6
    EXPECT_EQ(ticks(), "000000");
    clickBox(6);
    clickButton(form().BitBtn3); // page 2; the current cell (2, 0) is past the last photo
    EXPECT_EQ(form().Label1->text().toStdString(), "頁次 2 / 2");
    // Cell (2, 0) would be photo 8 of 0 to 7, so the boxes keep showing photo 2's tick, and the
    // saved file must have no line for 0008.
    EXPECT_EQ(ticks(), "000001");
    clickCell(0, 0); // photo 6: category 2
    clickBox(2);
    form().SpinEdit1->setValue(4);
    closeWindow();

    // Only ticked photos get a line, each with ten digits of which the six boxes fill the first
    // six. Names left alone are written with their default text.
    EXPECT_EQ(readBytes(folder + "/SELECT.TXT"),
              "SELECT_01_NAME=Beach\r\nSELECT_02_NAME=分類名稱可修改_02\r\nSELECT_03_NAME=分類名稱可修改_03\r\n"
              "SELECT_04_NAME=分類名稱可修改_04\r\nSELECT_05_NAME=分類名稱可修改_05\r\n"
              "SELECT_06_NAME=分類名稱可修改_06\r\n0001=1010000000\r\n0002=0000010000\r\n0006=0100000000\r\n");
    EXPECT_FALSE(isFile(appDir() + "SELECT.TXT")); // the program's folder was only looked at

    // The run starts again where it ended.
    TForm1& w = start();
    EXPECT_EQ(w.session().sourceDir(), folder);
    EXPECT_EQ(w.SpinEdit1->value(), 4);
    EXPECT_EQ(w.SpinEdit2->value(), 2);
    EXPECT_EQ(w.Edit1->text(), "Beach");
    EXPECT_EQ(w.windowTitle().toStdString(), "Pelamira - " + folder + " (8 張照片)");
    // At 4 x 2 all eight photos fit on one page, so their ticks can be checked without paging.
    clickCell(1, 0);
    EXPECT_EQ(ticks(), "101000");
    clickCell(2, 0);
    EXPECT_EQ(ticks(), "000001");
    clickCell(2, 1); // photo 6 at four columns
    EXPECT_EQ(ticks(), "010000");
    EXPECT_TRUE(dialogs.messages.empty());
}

} // namespace
} // namespace pelamira::test
