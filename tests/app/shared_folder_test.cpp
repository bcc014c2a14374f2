#include "platform/files.h"
#include "support/window_fixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace pelamira::test {
namespace {

class SharedFolderTest : public WindowTest {
protected:
    std::string open(int photos)
    {
        const std::string folder = makePhotoFolder("photos", photos, 16, 16);
        writeSelection(folder, { "0001=1000000000" });
        rememberFolder(folder, 3, 2);
        return folder;
    }
    // A second window of the same user on the same settings, as a second run of the program.
    std::unique_ptr<TForm1> secondWindow()
    {
        auto window = std::make_unique<TForm1>(otherDialogs, programPath());
        window->show();
        window->FormActivate();
        QCoreApplication::processEvents();
        return window;
    }
    FakeDialogs otherDialogs;
};

TEST_F(SharedFolderTest, ASecondWindowOntheFolderOnlyLooksAndTakesOverWhenTheFirstLeaves)
{
    const std::string folder = open(4);
    TForm1& first = start();
    EXPECT_FALSE(first.session().readOnly());
    EXPECT_FALSE(first.readOnlyNotice()->isVisible());

    auto second = secondWindow();
    ASSERT_TRUE(second->session().readOnly());
    EXPECT_TRUE(second->readOnlyNotice()->isVisible());
    EXPECT_NE(second->readOnlyNotice()->text().indexOf(QString::fromUtf8("另一個視窗")), -1);
    for (QCheckBox* box : second->categoryBoxes())
        EXPECT_FALSE(box->isEnabled());
    for (QLineEdit* edit : second->categoryEdits())
        EXPECT_TRUE(edit->isReadOnly());
    // Digits, undo and names do nothing there.
    QTest::mouseClick(second->DrawGrid1, Qt::LeftButton, {}, second->DrawGrid1->cellRect(1, 0).center());
    QTest::keyClick(second->DrawGrid1, Qt::Key_3);
    QTest::keyClick(second->DrawGrid1, Qt::Key_0);
    QTest::keyClick(second->DrawGrid1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(second->session().flags(1).text(), "1000000000");
    EXPECT_EQ(second->categoryBoxes()[0]->isChecked(), true);

    // The first window sorts on; the second, closed, saves nothing over it.
    clickCell(2, 0);
    clickBox(4);
    saveClock().advance(1000);
    const std::string saved = readBytes(folder + "/SELECT.TXT");
    ASSERT_NE(saved.find("0002=0001000000"), std::string::npos) << saved;
    second->close();
    second.reset();
    EXPECT_EQ(readBytes(folder + "/SELECT.TXT"), saved);

    // A window that opens while the first still holds the folder takes it over once it is left,
    // with the ticks the first one saved, at the photo it was looking at.
    auto third = secondWindow();
    ASSERT_TRUE(third->session().readOnly());
    QTest::mouseClick(third->DrawGrid1, Qt::LeftButton, {}, third->DrawGrid1->cellRect(0, 1).center());
    third->pollFolderLock();
    EXPECT_TRUE(third->session().readOnly());
    clickBox(6);
    closeWindow();
    third->pollFolderLock();
    EXPECT_FALSE(third->session().readOnly());
    EXPECT_FALSE(third->readOnlyNotice()->isVisible());
    EXPECT_TRUE(third->categoryBoxes()[0]->isEnabled());
    EXPECT_EQ(third->currentPhotoIndex(), 3);
    EXPECT_EQ(third->session().flags(2).text(), "0001010000");
    QTest::keyClick(third->DrawGrid1, Qt::Key_2);
    third->close();
    EXPECT_NE(readBytes(folder + "/SELECT.TXT").find("0003=0100000000"), std::string::npos);
    EXPECT_TRUE(otherDialogs.messages.empty());
}

TEST_F(SharedFolderTest, ASelectionFileChangedBehindTheWindowIsNotOverwrittenWithoutAsking)
{
    const std::string folder = open(4);
    TForm1& w = start();
    clickCell(2, 0);
    clickBox(3);
    saveClock().advance(1000);
    ASSERT_TRUE(dialogs.questions.empty());

    // Another program writes the file; the window's next save asks, and the file is taken.
    writeBytes(folder + "/SELECT.TXT", "SELECT_01_NAME=theirs\r\n0003=0000100000\r\n");
    clickCell(0, 1);
    clickBox(1);
    dialogs.answers = { true };
    saveClock().advance(1000);
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_NE(dialogs.questions[0].find("SELECT.TXT"), std::string::npos);
    EXPECT_EQ(w.Edit1->text().toStdString(), "theirs");
    EXPECT_EQ(ticks(), "000010"); // photo 3 shows the file's ticks
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const std::string copy = w.stateStore().recoveryPath(folder);
    EXPECT_NE(dialogs.messages[0].find(copy), std::string::npos) << dialogs.messages[0];
    EXPECT_NE(readBytes(copy).find("0003=1000000000"), std::string::npos);
    EXPECT_EQ(readBytes(folder + "/SELECT.TXT"), "SELECT_01_NAME=theirs\r\n0003=0000100000\r\n");

    // Once more, and this window's work is kept: the file's version goes aside, into a copy of
    // its own beside the first one.
    writeBytes(folder + "/SELECT.TXT", "SELECT_01_NAME=again\r\n0000=0000010000\r\n");
    clickBox(2);
    const StateStore store = w.stateStore();
    closeWindow();
    ASSERT_EQ(dialogs.questions.size(), 2u);
    EXPECT_NE(readBytes(folder + "/SELECT.TXT").find("0003=0100100000"), std::string::npos);
    const auto copies = store.recoveries(folder);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_NE(readBytes(copies[0].path).find("0000=0000010000"), std::string::npos);
    EXPECT_EQ(copies[1].path, copy);
    EXPECT_NE(readBytes(copy).find("0003=1000000000"), std::string::npos);
}

} // namespace
} // namespace pelamira::test
