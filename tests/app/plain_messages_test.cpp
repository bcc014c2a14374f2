#include "support/window_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace pelamira::test {
namespace {

class PlainMessagesTest : public WindowTest {
protected:
    TForm1& open(int photos)
    {
        folder = makePhotoFolder("photos", photos, 16, 16);
        return startIn(folder, 3, 2);
    }
    std::string folder;
};

// The system's reasons come in Chinese, and the keys go back to the grid once the copy is told.
TEST_F(PlainMessagesTest, ACopyTellsTheSystemsReasonInChineseAndGivesTheKeysBack)
{
    TForm1& w = open(3);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.Edit2->setText(QString(300, QLatin1Char('x')));
    clickCell(1, 0);
    clickBox(2);
    clickBox(1);
    QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const std::string& message = dialogs.messages[0];
    EXPECT_EQ(message.rfind("檔案分類拷貝完成\n", 0), 0u) << message;
    EXPECT_NE(message.find("無法建立資料夾：名稱太長"), std::string::npos) << message;
    EXPECT_NE(message.find("目的資料夾無法使用：名稱太長"), std::string::npos) << message;
    EXPECT_EQ(message.find("File name too long"), std::string::npos) << message;

    // Once the progress box has gone and the window is active again, the keys are the grid's.
    ASSERT_EQ(w.focusWidget(), w.DrawGrid1);
    const bool before = w.CheckBox3->isChecked();
    QTest::keyClick(w.focusWidget(), Qt::Key_3);
    EXPECT_NE(w.CheckBox3->isChecked(), before);
}

// A photo of no bytes is told as empty, besides the decoder's own words for it.
TEST_F(PlainMessagesTest, AnEmptyPhotoIsToldAsEmpty)
{
    const std::string photos = makePhotoFolder("photos", 2, 16, 16);
    writeBytes(photos + "/IMG_0001A.JPG", "");
    writeBytes(photos + "/IMG_0001B.JPG", "not a picture");
    startIn(photos, 3, 2);
    waitForThumbnails();
    QTest::qWaitFor([&] { return !dialogs.messages.empty(); }, 5000);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0],
        "IMG_0001A.JPG: Wrong image format（這是 0 位元組的空檔案）\n"
        "IMG_0001B.JPG: Wrong image format");
}

} // namespace
} // namespace pelamira::test
