#include "support/window_fixture.h"

#include "support/exif_writer.h"
#include "support/made_pictures.h"
#include "view/photo_panes.h"
#include "view/picture_inspection.h"

#include <QPainter>
#include <QTest>

#include <fstream>
#include <sstream>
#include <string>

namespace pelamira::test {
namespace {

// The photos, larger than the views so that they fill them: IMG_0000 with a blown band, a black
// band and a grey block between them, taken as its Exif says; IMG_0001 a sharp scene; IMG_0002 the
// same scene blurred (by more than the views scale it down).
class InspectOverlaysTest : public WindowTest {
protected:
    std::string makeFolder()
    {
        const std::string folder = temp.file("photos");
        makeDir(folder);
        QImage exposure(800, 600, QImage::Format_RGB32);
        exposure.fill(qRgb(128, 128, 128));
        QPainter p(&exposure);
        p.fillRect(0, 0, 200, 600, Qt::white);
        p.fillRect(600, 0, 200, 600, Qt::black);
        p.fillRect(325, 225, 150, 150, QColor(40, 40, 40));
        p.end();
        const std::string exif = exifFieldsSegment(
            { ExifField::text(0x010F, "FUJIFILM"), ExifField::text(0x0110, "X-T5") },
            { ExifField::rational(0x829A, 1, 500), ExifField::rational(0x829D, 8, 1),
                ExifField::shorts(0x8827, { 125 }) });
        writeBytes(folder + "/IMG_0000.JPG", withSegment(jpegOf(exposure), exif));
        const QImage sharp = sharpScene(QSize(800, 600));
        writeBytes(folder + "/IMG_0001.JPG", jpegOf(sharp));
        writeBytes(folder + "/IMG_0002.JPG", jpegOf(gaussianBlurred(sharp, 5)));
        return folder;
    }
    void openLarge(int photo)
    {
        startIn(makeFolder(), 3, 2);
        waitForThumbnails();
        clickCell(photo, 0);
        pressKey(Qt::Key_Return);
        settle();
    }
    PhotoPanes& view() { return *form().photoView(); }
    PhotoPanes& compare() { return *form().compareView(); }
    void key(PhotoPanes& panes, int key) { QTest::keyClick(&panes, static_cast<Qt::Key>(key)); }
    void settle()
    {
        waitForThumbnails();
        QCoreApplication::processEvents();
    }
    std::string preferences()
    {
        std::ifstream in(preferencesPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Pixels of exactly the colour within the rectangle.
    static int count(const QImage& image, const QRect& within, const QColor& colour)
    {
        int n = 0;
        const QRect r = within.intersected(image.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += image.pixel(x, y) == colour.rgb();
        return n;
    }
    static bool same(const QImage& a, const QImage& b, const QRect& within)
    {
        return a.copy(within) == b.copy(within);
    }
};

// Each toggle in turn: what it draws lies over the picture area (the category strip stays as it
// was, the caption keeps the file name and names the toggle), it goes again with the toggle, and
// the preferences remember it.
TEST_F(InspectOverlaysTest, EachToggleDrawsOverThePictureAloneAndIsRemembered)
{
    openLarge(0);
    ASSERT_TRUE(view().showsPicture());
    const QImage plain = view().grab().toImage();
    const QRect area = view().layout().pictureRect(0);
    const QRect categories = view().layout().categoryRect(0);
    const QRect name = view().layout().captionRect(0).adjusted(0, 0, -view().width() / 2, 0);
    const QRect photo = view().photoRect().toAlignedRect().intersected(area);
    const QRect middle(photo.center() - QPoint(20, 20), QSize(40, 40));
    const QRect corner(area.right() - 300, area.top(), 300, 160);
    const QRect bottom(area.left(), photo.bottom() - 20, area.width(), 20);
    struct Case {
        int key;
        const char* preference;
        const char* word;
        QRect changes; // where the overlay draws
    };
    const Case cases[] = {
        { Qt::Key_I, "view.shooting_data=1", "拍攝資訊", bottom },
        { Qt::Key_H, "view.histogram=1", "直方圖", corner },
        { Qt::Key_O, "view.clipping=1", "剪裁", photo },
        { Qt::Key_P, "view.peaking=1", "峰值對焦", photo },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preference);
        key(view(), c.key);
        settle();
        const QImage on = view().grab().toImage();
        EXPECT_FALSE(same(on, plain, c.changes)) << "nothing drawn";
        EXPECT_TRUE(same(on, plain, categories)) << "the category strip was drawn over";
        EXPECT_TRUE(same(on, plain, name)) << "the file name was drawn over";
        EXPECT_EQ(view().togglesText().toStdString(), c.word);
        EXPECT_NE(preferences().find(c.preference), std::string::npos);
        if (c.key != Qt::Key_O && c.key != Qt::Key_P)
            EXPECT_TRUE(same(on, plain, middle)) << "the picture's middle is covered";
        key(view(), c.key);
        settle();
        EXPECT_TRUE(view().grab().toImage() == plain) << "the toggle left something behind";
    }
    EXPECT_EQ(view().shooting().toStdString(), "FUJIFILM X-T5 · f/8 · 1/500 s · ISO 125");
}

// Clipped highlights in one colour, clipped shadows in another, the grey in between as it was; the
// shares (a quarter each) beside the histogram. Then all four stay on through steps and a new run,
// and the new photo is measured: the sharp scene's edges light, its blurred copy's hardly.
TEST_F(InspectOverlaysTest, ClippedAreasShowTheirShareAndTheTogglesStayOnThroughStepsAndRuns)
{
    openLarge(0);
    for (const int k : { Qt::Key_I, Qt::Key_H, Qt::Key_O, Qt::Key_P })
        key(view(), k);
    settle();
    ASSERT_TRUE(view().inspection());
    EXPECT_NEAR(view().inspection()->highlightShare, 0.25, 0.01);
    EXPECT_NEAR(view().inspection()->shadowShare, 0.25, 0.01);
    const QImage shown = view().grab().toImage();
    const QRectF photo = view().photoRect();
    const auto at = [&](double fx, double fy) {
        return QPoint(static_cast<int>(photo.left() + fx * photo.width()), static_cast<int>(photo.top() + fy * photo.height()));
    };
    EXPECT_EQ(shown.pixel(at(0.1, 0.5)), PhotoPanes::kHighlightMark.rgb());
    EXPECT_EQ(shown.pixel(at(0.9, 0.5)), PhotoPanes::kShadowMark.rgb());
    EXPECT_EQ(qRed(shown.pixel(at(0.5, 0.15))), qGreen(shown.pixel(at(0.5, 0.15)))) << "grey stays grey";

    const auto lit = [this] {
        const QImage image = view().grab().toImage();
        return count(image, view().photoRect().toAlignedRect(), PhotoPanes::kPeakMark);
    };
    key(view(), Qt::Key_Right);
    settle();
    EXPECT_EQ(view().fileName().toStdString(), "IMG_0001.JPG");
    ASSERT_TRUE(view().inspection());
    EXPECT_EQ(view().inspection()->marks.size(), view().shownPicture(0).size()) << "the new picture measured";
    const int sharp = lit();
    key(view(), Qt::Key_Right);
    settle();
    const int soft = lit();
    EXPECT_GT(sharp, 500);
    EXPECT_LT(soft * 20, sharp);
    EXPECT_EQ(view().shooting().toStdString(), "") << "a photo without Exif";

    closeWindow();
    start();
    waitForThumbnails();
    clickCell(0, 0);
    pressKey(Qt::Key_Return);
    settle();
    EXPECT_EQ(view().togglesText().toStdString(), "拍攝資訊 · 直方圖 · 剪裁 · 峰值對焦");
    ASSERT_TRUE(view().inspection());
    EXPECT_EQ(view().inspection()->parts, inspect::kAll);
}

// In the compare view every pane has its own histogram and marks, the sharp frame lit and its
// blurred copy hardly; the strips stay as they were, and the toggles work there the same.
TEST_F(InspectOverlaysTest, EveryPaneOfTheCompareViewShowsItsOwnOverlays)
{
    startIn(makeFolder(), 3, 2);
    waitForThumbnails();
    DrawGrid* grid = form().DrawGrid1;
    QTest::mousePress(grid, Qt::LeftButton, {}, grid->cellRect(1, 0).center());
    QTest::mouseMove(grid, grid->cellRect(2, 0).center());
    QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->cellRect(2, 0).center());
    pressKey(Qt::Key_C);
    settle();
    ASSERT_TRUE(form().compareViewOpen());
    ASSERT_EQ(compare().paneCount(), 2);
    const QImage plain = compare().grab().toImage();
    key(compare(), Qt::Key_H);
    key(compare(), Qt::Key_P);
    settle();
    const QImage on = compare().grab().toImage();
    int lit[2] = {};
    for (int pane = 0; pane < 2; ++pane) {
        SCOPED_TRACE(pane);
        ASSERT_TRUE(compare().inspection(pane));
        EXPECT_TRUE(compare().inspection(pane)->parts & inspect::kHistogram);
        const QRect area = compare().layout().pictureRect(pane);
        EXPECT_FALSE(same(on, plain, QRect(area.right() - 100, area.top(), 100, 60))) << "no histogram";
        EXPECT_TRUE(same(on, plain, compare().layout().categoryRect(pane)));
        lit[pane] = count(on, compare().photoRect(pane).toAlignedRect(), PhotoPanes::kPeakMark);
    }
    EXPECT_GT(lit[0], 200) << "the sharp frame";
    EXPECT_LT(lit[1] * 20, lit[0]) << "its blurred copy";

    // Stepping the active pane keeps them: the photo before the sharp frame is measured too.
    compare().setActivePane(0);
    key(compare(), Qt::Key_Left);
    settle();
    EXPECT_EQ(compare().fileName(0).toStdString(), "IMG_0000.JPG");
    ASSERT_TRUE(compare().inspection(0));
    EXPECT_EQ(compare().inspection(0)->marks.size(), compare().shownPicture(0).size());
    EXPECT_TRUE(form().photoView()->inspectToggles() == compare().inspectToggles());
}

} // namespace
} // namespace pelamira::test
