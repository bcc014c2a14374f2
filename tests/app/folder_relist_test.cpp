#include "support/window_fixture.h"

#include <QLabel>
#include <QTest>

#include <cstdio>

namespace pelamira::test {
namespace {

class FolderRelistTest : public WindowTest {
protected:
    TForm1& open(int photos)
    {
        folder = makePhotoFolder("photos", photos, 16, 16);
        writeSettings({ "[PARAMETER]", "LastOpenPath=" + folder, "SpinEdit1_Value=3", "SpinEdit2_Value=2" });
        return start();
    }
    void addPhoto(const std::string& name) { writeSolidJpeg(folder + "/" + name, 16, 16, { 200, 30, 30 }); }
    std::string currentName()
    {
        const long long index = form().currentPhotoIndex();
        if (!form().session().isPhoto(index))
            return "-";
        const std::string& path = form().session().photoList()[static_cast<std::size_t>(index)];
        return path.substr(path.rfind('/') + 1);
    }
    // The file names of the photos holding category n.
    std::string holding(int category)
    {
        std::string result;
        const auto& photos = form().session().photoList();
        for (std::size_t i = 0; i < photos.size(); ++i)
            if (form().session().ticks(static_cast<long long>(i)) & (1u << (category - 1))) {
                if (!result.empty())
                    result += ' ';
                result += photos[i].substr(photos[i].rfind('/') + 1);
            }
        return result;
    }
    std::string folder;
};

TEST_F(FolderRelistTest, F5ListsTheFolderAgainWithTicksHistoryAndTheCurrentPhotoKept)
{
    TForm1& w = open(6);
    clickCell(0, 1); // IMG_0003
    pressKey(Qt::Key_2);
    clickCell(1, 1); // IMG_0004, current
    pressKey(Qt::Key_1);
    // An import puts two photos before them and takes one after them away.
    addPhoto("IMG_0001A.JPG");
    addPhoto("IMG_0002A.JPG");
    std::remove((folder + "/IMG_0005.JPG").c_str());
    dialogs.messages.clear();
    pressKey(Qt::Key_F5);

    ASSERT_EQ(w.session().photoList().size(), 7u);
    EXPECT_EQ(w.session().photoList()[2], folder + "/IMG_0001A.JPG");
    EXPECT_EQ(holding(2), "IMG_0003.JPG");
    EXPECT_EQ(holding(1), "IMG_0004.JPG");
    EXPECT_EQ(currentName(), "IMG_0004.JPG");
    EXPECT_EQ(ticks(), "100000");
    // The current photo moved on to the next page, which is shown with it.
    EXPECT_EQ(w.PageStart, 6);
    EXPECT_EQ(w.Label1->text().toStdString(), "頁次 2 / 2");
    EXPECT_TRUE(w.windowTitle().endsWith(QString::fromUtf8("(7 張照片)"))) << w.windowTitle().toStdString();
    // Told as when the folder is opened after its photos changed.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].find("勾選已依檔名跟著照片移動"), std::string::npos) << dialogs.messages[0];
    // Taking back the last tick takes it off the photo it was made on.
    QTest::keyClick(w.DrawGrid1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(holding(1), "");
    EXPECT_EQ(holding(2), "IMG_0003.JPG");
    // The moved keys reach the folder's file with the next save.
    saveClock().advance(2000);
    closeWindow();
    start();
    EXPECT_EQ(holding(2), "IMG_0003.JPG");
    EXPECT_EQ(form().session().photoList().size(), 7u);
}

TEST_F(FolderRelistTest, PhotosCopiedIntoTheOpenFolderAppearByThemselves)
{
    TForm1& w = open(2);
    clickCell(1, 0);
    dialogs.messages.clear();
    addPhoto("IMG_0000A.JPG");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.session().photoList().size() == 3; }, 10000));
    EXPECT_EQ(currentName(), "IMG_0001.JPG");
    EXPECT_EQ(w.DrawGrid1->col(), 2);
    // Nothing was ticked: nothing to tell.
    EXPECT_TRUE(dialogs.messages.empty());
    // The program's own saves are no change of the photos.
    pressKey(Qt::Key_3);
    saveClock().advance(2000);
    const std::uint64_t list = w.session().photoListId();
    QTest::qWait(1500);
    EXPECT_EQ(w.session().photoListId(), list);
}

TEST_F(FolderRelistTest, AFolderRenamedAwayWhileOpenKeepsItsPhotosAndTicks)
{
    TForm1& w = open(4);
    // The page's pictures are in before the folder goes: a decode still waiting would rightly
    // report its photo as missing, which is not what is looked at here.
    waitForThumbnails();
    clickCell(1, 0);
    pressKey(Qt::Key_4);
    const std::string moved = temp.file("moved");
    ASSERT_EQ(std::rename(folder.c_str(), moved.c_str()), 0);
    dialogs.messages.clear();
    pressKey(Qt::Key_F5);
    // The watch hears the folder go as well.
    QTest::qWait(1500);
    EXPECT_EQ(w.session().photoList().size(), 4u);
    EXPECT_EQ(holding(4), "IMG_0001.JPG");
    EXPECT_TRUE(dialogs.messages.empty()) << (dialogs.messages.empty() ? std::string() : dialogs.messages.front());
}

} // namespace
} // namespace pelamira::test
