#include "app/bevel_panel.h"
#include "app/window_place.h"
#include "platform/files.h"
#include "platform/preferences.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

namespace pelamira::test {
namespace {

class WindowPlaceTest : public WindowTest {
protected:
    TForm1& open(const std::string& folder)
    {
        return startIn(folder, 3, 2);
    }
    // Controls of a bar that run into each other.
    static std::vector<std::string> overlaps(QWidget* bar)
    {
        std::vector<std::string> found;
        const auto controls = bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (qsizetype i = 0; i < controls.size(); ++i)
            for (qsizetype j = i + 1; j < controls.size(); ++j)
                if (!controls[i]->isHidden() && !controls[j]->isHidden()
                    && controls[i]->geometry().intersects(controls[j]->geometry()))
                    found.push_back(controls[i]->metaObject()->className() + std::string(" ")
                        + controls[i]->objectName().toStdString() + " / "
                        + controls[j]->metaObject()->className() + " "
                        + controls[j]->objectName().toStdString());
        return found;
    }
};

TEST_F(WindowPlaceTest, TheWindowCannotBeMadeSoSmallThatItsControlsRunIntoEachOther)
{
    TForm1& w = open(makePhotoFolder("photos", 4, 16, 16));
    const QSize minimum = w.minimumSize();
    EXPECT_EQ(minimum, w.layoutMinimumSize());
    // A 1280 x 1024 screen at a scale factor of 2 leaves about 640 x 490 for the window.
    EXPECT_LE(minimum.width(), 620);
    EXPECT_LE(minimum.height(), 480);
    EXPECT_TRUE(overlaps(w.Panel1).empty());
    w.resize(300, 200);
    EXPECT_EQ(w.size(), minimum);

    const QRect designedFolderButton = w.BitBtn1->geometry();
    const QRect designedName6 = w.Edit6->geometry();
    struct Case {
        int width;
        bool topTwoRows;
        bool bottomTwoRows;
    };
    // The page label and the folder button, the copy button and categories 5 and 6 met at 636
    // before the bars took a second row.
    const Case cases[] = { { minimum.width(), true, true }, { 620, true, true }, { 636, true, true },
        { 676, true, true }, { 700, true, true }, { 784, true, true }, { 785, true, false },
        { 793, true, false }, { 794, false, false }, { 800, false, false }, { 1400, false, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        w.resize(c.width, minimum.height());
        ASSERT_EQ(w.width(), c.width);
        // The notice of a folder only looked at is the widest thing the bottom bar shows.
        w.readOnlyNotice()->show();
        EXPECT_EQ(overlaps(w.Panel1), std::vector<std::string> {});
        EXPECT_EQ(overlaps(w.Panel2), std::vector<std::string> {});
        for (QWidget* bar : { static_cast<QWidget*>(w.Panel1), static_cast<QWidget*>(w.Panel2) })
            for (QWidget* control : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (!control->isHidden())
                    EXPECT_TRUE(QRect(QPoint(), bar->size()).contains(control->geometry()))
                        << control->metaObject()->className() << " " << control->objectName().toStdString();
        // The bars and the grid share the window's height without overlapping.
        EXPECT_EQ(w.DrawGrid1->y(), w.Panel1->height());
        EXPECT_EQ(w.Panel2->y(), w.DrawGrid1->geometry().bottom() + 1);
        EXPECT_EQ(w.Panel2->geometry().bottom(), w.height() - 1);
        EXPECT_GE(w.DrawGrid1->height(), 150);
        EXPECT_EQ(w.Panel1->height() > 50, c.topTwoRows);
        EXPECT_EQ(w.Panel2->height() > 80, c.bottomTwoRows);
        // Every control keeps its designed size, the page controls and the copy button their
        // distance from the right edge; the folder button and the names never move.
        EXPECT_EQ(w.BitBtn1->geometry(), designedFolderButton);
        EXPECT_EQ(w.Edit6->geometry(), designedName6);
        EXPECT_EQ(w.BitBtn3->geometry().right(), w.width() - 7);
        EXPECT_EQ(w.BitBtn4->geometry().right(), w.width() - 10);
        EXPECT_EQ(w.BitBtn4->width(), 199);
        EXPECT_GE(w.FilterButton->width(), 80);
        EXPECT_GE(w.readOnlyNotice()->width(), c.bottomTwoRows ? 200 : 40);
        w.readOnlyNotice()->hide();
    }
}

TEST_F(WindowPlaceTest, AWindowThatDoesNotFitTheScreenIsMadeToFit)
{
    // A 1280 x 1024 screen at a scale factor of 2, less a panel: 640 x 496 to place windows in.
    const QRect small(0, 0, 640, 496);
    const QSize layout(794, 330);
    struct Case {
        const char* what;
        std::optional<QRect> remembered;
        QRect available;
        QRect expected;
    };
    const Case cases[] = {
        { "designed place on a large screen", std::nullopt, QRect(0, 0, 1920, 1050),
            QRect(309, 147, 800, 600) },
        { "designed size on a scaled screen", std::nullopt, small, QRect(8, 36, 632, 460) },
        { "remembered place", QRect(100, 80, 900, 700), QRect(0, 0, 1920, 1050), QRect(100, 80, 900, 700) },
        { "remembered on a screen that is gone", QRect(3000, 80, 900, 700), QRect(0, 0, 1920, 1050),
            QRect(309, 147, 800, 600) },
        { "remembered larger than the screen", QRect(-50, -20, 4000, 3000), QRect(0, 0, 1920, 1050),
            QRect(0, 0, 1912, 1014) },
        { "remembered half off the right edge", QRect(1500, 300, 900, 700), QRect(0, 0, 1920, 1050),
            QRect(1020, 300, 900, 700) },
        { "second screen", QRect(2000, 100, 900, 700), QRect(1920, 0, 1920, 1050),
            QRect(2000, 100, 900, 700) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QSize minimum = WindowPlace::minimumOn(layout, c.available);
        const QRect placed = WindowPlace::fit(QRect(309, 147, 800, 600), c.remembered, minimum, c.available);
        EXPECT_EQ(placed, c.expected);
        EXPECT_TRUE(c.available.contains(placed));
        EXPECT_GE(placed.width(), minimum.width());
    }
    EXPECT_EQ(WindowPlace::minimumOn(layout, small), QSize(632, 330));
    EXPECT_EQ(WindowPlace::minimumOn(layout, QRect(0, 0, 800, 600)), layout);

    // A remembered window larger than the (offscreen) screen opens inside it.
    makeDir(temp.file("config"));
    makeDir(temp.file("config/pelamira"));
    writeBytes(preferencesPath(), "window.x=-400\nwindow.y=10\nwindow.width=5000\nwindow.height=4000\n");
    TForm1& w = open(makePhotoFolder("photos", 2, 16, 16));
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(w.geometry())) << w.geometry().width() << "x" << w.geometry().height();
}

TEST_F(WindowPlaceTest, SizePlaceAndMaximisedStateAreRememberedAcrossWindows)
{
    const std::string folder = makePhotoFolder("photos", 2, 16, 16);
    TForm1& first = open(folder);
    const QRect place(3, 40, 796, 500);
    first.setGeometry(place);
    closeWindow();
    Preferences written(preferencesPath());
    written.load();
    EXPECT_EQ(written.integer("window.width"), 796);
    EXPECT_EQ(written.integer("window.maximized"), 0);

    TForm1& second = start();
    EXPECT_EQ(second.geometry(), place);
    second.showMaximized();
    QCoreApplication::processEvents();
    closeWindow();

    TForm1& third = start();
    EXPECT_TRUE(third.isMaximized());
    third.showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(third.geometry().size(), place.size());
    closeWindow();

    // An unreadable preferences file means the designed window, without a word.
    writeBytes(preferencesPath(), "window.width=oops\n");
    ASSERT_EQ(::chmod(preferencesPath().c_str(), 0), 0);
    TForm1& fourth = start();
    EXPECT_EQ(fourth.size(), QSize(800, 600));
    EXPECT_TRUE(dialogs.messages.empty());
    ::chmod(preferencesPath().c_str(), 0600);
}

TEST_F(WindowPlaceTest, AFolderOpensAgainAtThePhotoItWasLeftAt)
{
    const std::string folder = makePhotoFolder("photos", 20, 16, 16);
    const std::string other = makePhotoFolder("other", 3, 16, 16);
    TForm1& w = open(folder);
    clickButton(w.BitBtn3);
    clickButton(w.BitBtn3);
    clickCell(1, 0); // photo 13
    ASSERT_EQ(w.currentPhotoIndex(), 13);
    chooseFolder(other);
    EXPECT_EQ(w.PageStart, 0);
    chooseFolder(folder);
    EXPECT_EQ(w.currentPhotoIndex(), 13);
    EXPECT_EQ(w.PageStart, 12);
    EXPECT_EQ(w.Label1->text().toStdString(), "頁次 3 / 4");

    // In the next run too, and it follows the photo's name when photos before it go.
    clickCell(2, 1); // photo 17
    closeWindow();
    std::remove((folder + "/IMG_0000.JPG").c_str());
    TForm1& again = start();
    EXPECT_EQ(again.currentPhotoIndex(), 16);
    EXPECT_EQ(again.cellCaption(again.DrawGrid1->col(), again.DrawGrid1->row()), "0016_IMG_0017.JPG");

    // A photo that is gone leaves the folder at its first page.
    closeWindow();
    std::remove((folder + "/IMG_0017.JPG").c_str());
    EXPECT_EQ(start().PageStart, 0);
}

} // namespace
} // namespace pelamira::test
