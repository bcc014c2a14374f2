#include "support/window_fixture.h"

#include "app/bevel_panel.h"
#include "view/photo_panes.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cstdio>

namespace pelamira::test {
namespace {

const Rgb kRed { 255, 0, 0 };
const Rgb kGreen { 0, 255, 0 };
const Rgb kBlue { 0, 0, 255 };
const Rgb kWhite { 255, 255, 255 };

class PhotoViewTest : public WindowTest {
protected:
    TForm1& open(const std::string& folder, int columns = 3, int rows = 2)
    {
        TForm1& w = startIn(folder, columns, rows);
        waitForThumbnails();
        return w;
    }
    PhotoPanes& view() { return *form().photoView(); }
    void viewKey(int key) { QTest::keyClick(form().photoView(), static_cast<Qt::Key>(key)); }
    // Lets the pictures asked for arrive.
    void settle()
    {
        waitForThumbnails();
        QCoreApplication::processEvents();
    }
    std::string place() { return view().place().toStdString(); }
    static bool near(QRgb pixel, Rgb want, int tolerance = 40)
    {
        return std::abs(qRed(pixel) - want.r) <= tolerance && std::abs(qGreen(pixel) - want.g) <= tolerance
            && std::abs(qBlue(pixel) - want.b) <= tolerance;
    }
};

TEST_F(PhotoViewTest, OpensOnAPhotosCellAndGoesBackToTheCellOfThePhotoLastSeen)
{
    // 13 photos at 3 x 2: pages start at 0, 6 and 12; the last page holds one photo.
    open(makePhotoFolder("photos", 13));
    clickCell(1, 1);
    pressKey(Qt::Key_Return);
    ASSERT_TRUE(form().photoViewOpen());
    EXPECT_TRUE(view().hasFocus());
    EXPECT_FALSE(form().DrawGrid1->isVisible());
    EXPECT_FALSE(form().Panel1->isVisible());
    EXPECT_TRUE(form().CheckBox1->isVisible());
    EXPECT_EQ(view().fileName().toStdString(), "IMG_0004.JPG");
    EXPECT_EQ(place(), "5 / 13");

    struct Step {
        int key;
        int photo; // the photo seen and current in the grid
        int pageStart;
    };
    const Step steps[] = {
        { Qt::Key_Right, 5, 0 },
        { Qt::Key_Right, 6, 6 }, // past the page's last cell
        { Qt::Key_Left, 5, 0 }, // and back
        { Qt::Key_PageDown, 6, 6 },
        { Qt::Key_End, 12, 12 },
        { Qt::Key_Right, 12, 12 }, // the last photo stays
        { Qt::Key_PageUp, 11, 6 },
        { Qt::Key_Home, 0, 0 },
        { Qt::Key_Left, 0, 0 }, // the first photo stays
        { Qt::Key_Up, 0, 0 }, // not a key of the view
        { Qt::Key_Right, 1, 0 },
    };
    for (const Step& step : steps) {
        viewKey(step.key);
        EXPECT_EQ(form().currentPhotoIndex(), step.photo) << step.key;
        EXPECT_EQ(form().PageStart, step.pageStart) << step.key;
        char expected[32];
        std::snprintf(expected, sizeof expected, "%d / 13", step.photo + 1);
        EXPECT_EQ(place(), expected);
    }

    viewKey(Qt::Key_End);
    viewKey(Qt::Key_Escape);
    EXPECT_FALSE(form().photoViewOpen());
    EXPECT_TRUE(form().DrawGrid1->isVisible());
    EXPECT_TRUE(form().DrawGrid1->hasFocus());
    EXPECT_EQ(form().PageStart, 12);
    EXPECT_EQ(form().DrawGrid1->col(), 0);
    EXPECT_EQ(form().DrawGrid1->row(), 0);
    EXPECT_EQ(form().Label1->text().toStdString(), "頁次 3 / 3");

    // On the last page's empty cells nothing opens; the photo's cell opens with Space or a double
    // click, and the view closes with Return, Space or a double click as well.
    pressKey(Qt::Key_Right);
    pressKey(Qt::Key_Right); // the grid's own move: onto an empty cell
    ASSERT_EQ(form().currentPhotoIndex(), 14);
    pressKey(Qt::Key_Return);
    EXPECT_FALSE(form().photoViewOpen());
    clickCell(0, 0);
    pressKey(Qt::Key_Space);
    EXPECT_TRUE(form().photoViewOpen());
    viewKey(Qt::Key_Return);
    EXPECT_FALSE(form().photoViewOpen());
    QTest::mouseDClick(form().DrawGrid1, Qt::LeftButton, {}, form().DrawGrid1->cellRect(0, 0).center());
    EXPECT_TRUE(form().photoViewOpen());
    viewKey(Qt::Key_Space);
    EXPECT_FALSE(form().photoViewOpen());
    QTest::mouseDClick(form().DrawGrid1, Qt::LeftButton, {}, form().DrawGrid1->cellRect(0, 0).center());
    QTest::mouseDClick(form().photoView(), Qt::LeftButton, {}, view().rect().center());
    EXPECT_FALSE(form().photoViewOpen());
    EXPECT_EQ(form().currentPhotoIndex(), 12);

    // The focus passes between the grid and the view only: a name box that caught it on the way
    // would select its text and scroll to its end.
    for (const QLineEdit* edit : form().categoryEdits()) {
        EXPECT_FALSE(edit->hasSelectedText()) << edit->objectName().toStdString();
        EXPECT_EQ(edit->cursorPosition(), 0) << edit->objectName().toStdString();
    }
}

TEST_F(PhotoViewTest, DigitsAndBoxesTickThePhotoSeen)
{
    open(makePhotoFolder("photos", 8));
    clickCell(2, 1);
    pressKey(Qt::Key_Return);
    viewKey(Qt::Key_Right); // photo 6, on the next page
    viewKey(Qt::Key_3);
    EXPECT_EQ(form().session().selectList().value("0006"), "0010000000");
    EXPECT_EQ(ticks(), "001000");
    viewKey(Qt::Key_5);
    EXPECT_EQ(view().ticks(), (std::array<bool, 6> { false, false, true, false, true, false }));
    viewKey(Qt::Key_3);
    EXPECT_EQ(form().session().selectList().value("0006"), "0000100000");
    viewKey(Qt::Key_1);
    viewKey(Qt::Key_0);
    EXPECT_EQ(form().session().selectList().value("0006"), "0000000000");

    // A box clicked while the view is open ticks the photo seen, and the keys stay the view's.
    clickBox(6);
    EXPECT_EQ(form().session().selectList().value("0006"), "0000010000");
    EXPECT_TRUE(view().ticks()[5]);
    EXPECT_TRUE(view().hasFocus());
    // A digit typed into a name box is text; the view shows the new name.
    QTest::mouseClick(form().Edit2, Qt::LeftButton);
    form().Edit2->selectAll();
    QTest::keyClicks(form().Edit2, "cats 2");
    EXPECT_EQ(form().Edit2->text().toStdString(), "cats 2");
    EXPECT_EQ(form().session().selectList().value("0006"), "0000010000");
    EXPECT_EQ(view().categoryNames()[1].toStdString(), "cats 2");
    // Return ends the name and gives the keys back to the view.
    QTest::keyClick(form().Edit2, Qt::Key_Return);
    EXPECT_TRUE(view().hasFocus());

    // The next photo has no entry: the boxes follow it, as in the grid.
    QTest::mouseClick(form().photoView(), Qt::LeftButton);
    viewKey(Qt::Key_Right);
    EXPECT_EQ(ticks(), "000000");
    viewKey(Qt::Key_Left);
    EXPECT_EQ(ticks(), "000001");
    // The copy works from the view too, and the keys are the view's again once it is done.
    clickButton(form().BitBtn4);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // The view takes the keys as soon as the window is active again, after the progress box.
    EXPECT_EQ(form().focusWidget(), form().photoView());
    form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    EXPECT_TRUE(view().hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(form().currentPhotoIndex(), 7);
    viewKey(Qt::Key_Left);

    viewKey(Qt::Key_Escape);
    EXPECT_EQ(form().currentPhotoIndex(), 6);
    EXPECT_EQ(ticks(), "000001");
}

TEST_F(PhotoViewTest, ABrokenPhotoShowsItsReasonInTheViewWithoutAMessage)
{
    const std::string folder = makePhotoFolder("photos", 10);
    writeBytes(folder + "/IMG_0007.JPG", "not a photo");
    open(folder);
    // Deleted after the folder was listed (and its thumbnail decoded ahead).
    std::remove((folder + "/IMG_0008.JPG").c_str());
    clickCell(2, 1);
    pressKey(Qt::Key_Return);
    settle();
    viewKey(Qt::Key_Right);
    viewKey(Qt::Key_Right);
    settle();
    EXPECT_EQ(place(), "8 / 10");
    EXPECT_EQ(view().failure().toStdString(), "Wrong image format");
    EXPECT_TRUE(view().photoRect().isEmpty());
    viewKey(Qt::Key_Right);
    settle();
    EXPECT_EQ(view().failure().toStdString(), "File \"" + folder + "/IMG_0008.JPG\" does not exist");
    EXPECT_TRUE(dialogs.messages.empty());
    viewKey(Qt::Key_Right);
    settle();
    EXPECT_TRUE(view().failure().isEmpty());
    EXPECT_FALSE(view().photoRect().isEmpty());

    // Back on the grid, its page reports its broken photos as it always does: once, together.
    viewKey(Qt::Key_Escape);
    settle();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !dialogs.messages.empty(); }, 5000));
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0],
        "IMG_0007.JPG: Wrong image format\nIMG_0008.JPG: File \"" + folder
            + "/IMG_0008.JPG\" does not exist");
}

TEST_F(PhotoViewTest, ATurnedPhotoIsSeenUprightAndWholeAndAt100PercentAroundThePointer)
{
    // Stored 1200 x 600 with red, green, blue and white quadrants, tagged "turn a quarter clockwise".
    const std::string folder = temp.file("turned");
    makeDir(folder);
    const std::string stored = encodeJpeg(1200, 600, JpegKind::Baseline, [](int x, int y) {
        if (y < 300)
            return x < 600 ? kRed : kGreen;
        return x < 600 ? kBlue : kWhite;
    });
    writeBytes(folder + "/TURNED.JPG", withSegment(stored, exifSegment(6)));
    open(folder);

    // Upright it is 600 x 1200; fitted into the 800 x 462 area between the strips: 231 x 462.
    const auto expectUprightAndWhole = [this](const char* when) {
        const QRectF fitted = view().photoRect();
        EXPECT_EQ(fitted.size(), QSizeF(231, 462)) << when;
        EXPECT_NEAR(fitted.center().x(), 400, 1) << when;
        EXPECT_NEAR(fitted.center().y(), 28 + 231, 1) << when;
        const QImage shown = view().grab().toImage();
        const QRect r = fitted.toRect();
        EXPECT_TRUE(near(shown.pixel(r.left() + 5, r.top() + 5), kBlue)) << when;
        EXPECT_TRUE(near(shown.pixel(r.right() - 5, r.top() + 5), kRed)) << when;
        EXPECT_TRUE(near(shown.pixel(r.left() + 5, r.bottom() - 5), kWhite)) << when;
        EXPECT_TRUE(near(shown.pixel(r.right() - 5, r.bottom() - 5), kGreen)) << when;
    };
    // Before its own picture is decoded, the grid's thumbnail stands in, turned upright too.
    pressKey(Qt::Key_Return);
    ASSERT_EQ(form().thumbLoader().findPreview(folder + "/TURNED.JPG"), nullptr);
    EXPECT_TRUE(view().showsStandIn());
    expectUprightAndWhole("thumbnail standing in");
    settle();
    EXPECT_FALSE(view().showsStandIn());
    EXPECT_EQ(form().thumbLoader().findPreview(folder + "/TURNED.JPG")->eighths, 4);
    expectUprightAndWhole("its own picture");
    const QRect r = view().photoRect().toRect();

    // A middle click shows 100 %: the photo's point under the pointer stays under it (along the
    // height; the width fits and is centred), and the whole photo is decoded for it.
    const QPoint pointer(r.left() + r.width() / 4, r.top() + r.height() / 4);
    QTest::mouseClick(form().photoView(), Qt::MiddleButton, {}, pointer);
    EXPECT_TRUE(view().actualSize());
    QRectF actual = view().photoRect();
    EXPECT_EQ(actual.size(), QSizeF(600, 1200));
    EXPECT_EQ(actual.left(), 100);
    EXPECT_NEAR(actual.top() + 300, pointer.y(), 2);
    settle();
    EXPECT_EQ(form().thumbLoader().findPreview(folder + "/TURNED.JPG")->eighths, 8);

    // Dragging pans, as far as the photo goes.
    QTest::mousePress(form().photoView(), Qt::LeftButton, {}, QPoint(400, 300));
    QTest::mouseMove(form().photoView(), QPoint(400, 200));
    QTest::mouseRelease(form().photoView(), Qt::LeftButton, {}, QPoint(400, 200));
    EXPECT_NEAR(view().photoRect().top(), actual.top() - 100, 1);
    QTest::mousePress(form().photoView(), Qt::LeftButton, {}, QPoint(400, 100));
    QTest::mouseMove(form().photoView(), QPoint(400, 1100));
    QTest::mouseRelease(form().photoView(), Qt::LeftButton, {}, QPoint(400, 1100));
    EXPECT_EQ(view().photoRect().top(), 28); // its top edge at the area's
    const QImage shown = view().grab().toImage();
    EXPECT_TRUE(near(shown.pixel(static_cast<int>(view().photoRect().left()) + 5, 35), kBlue));

    // Z fits again; a larger window fits it anew, and a picture to cover it is asked for.
    viewKey(Qt::Key_Z);
    EXPECT_FALSE(view().actualSize());
    form().resize(1000, 900);
    EXPECT_EQ(view().photoRect().size(), QSizeF(381, 762));
    settle();
    const ThumbEntry* entry = form().thumbLoader().findPreview(folder + "/TURNED.JPG");
    EXPECT_EQ(entry->stretched.size(), QSize(381, 762));
}

TEST_F(PhotoViewTest, StepsUnderAFilterGoOnToTheNextPhotoWhenOneWasTickedOutOfIt)
{
    // 13 photos at 3 x 2, only the unticked ones shown; photo 0 ticked in the view stays in the list
    // until its page is left, and then the places of the others move by one.
    open(makePhotoFolder("photos", 13));
    QTest::keyClick(form().DrawGrid1, Qt::Key_0, Qt::ControlModifier);
    clickCell(0, 0);
    pressKey(Qt::Key_Return);
    viewKey(Qt::Key_2);
    for (int photo = 1; photo <= 7; ++photo) {
        viewKey(Qt::Key_Right);
        EXPECT_EQ(view().fileName().toStdString(), "IMG_000" + std::to_string(photo) + ".JPG");
        EXPECT_EQ(form().currentPhotoIndex(), photo);
    }
}

TEST_F(PhotoViewTest, TheNextPhotoIsDecodedAheadAndShownAtOnce)
{
    open(makePhotoFolder("photos", 20, 640, 480));
    clickCell(1, 0);
    pressKey(Qt::Key_Return);
    settle();
    for (int photo : { 0, 2 })
        EXPECT_NE(
            form().thumbLoader().findPreview(form().session().photoList()[static_cast<std::size_t>(photo)]),
            nullptr)
            << photo;
    const long decoded = form().thumbLoader().decodeCount();
    viewKey(Qt::Key_Right);
    // Shown with no event handled in between: nothing was waited for.
    EXPECT_EQ(view().photoRect().size(), QSizeF(616, 462));
    settle();
    // The photo after it is decoded ahead; the grid asked for nothing more (its page holds them).
    EXPECT_NE(form().thumbLoader().findPreview(form().session().photoList()[3]), nullptr);
    EXPECT_EQ(form().thumbLoader().decodeCount(), decoded + 1);
}

} // namespace
} // namespace pelamira::test
