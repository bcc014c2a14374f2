#include "support/manual_executor.h"
#include "support/window_fixture.h"
#include "view/photo_panes.h"

#include <QCoreApplication>
#include <QTest>

#include <fstream>
#include <set>

namespace pelamira::test {
namespace {

// A window on a folder of series: photos 0-2 one burst (1 sharp), 3-4 another (4 sharp), 5 alone.
class BurstSignsTest : public WindowTest {
protected:
    TForm1& openSeries()
    {
        const std::string folder = temp.file("series");
        makeDir(folder);
        struct Photo {
            const char* time;
            const char* sub;
            bool sharp;
        };
        const Photo photos[]
            = { { "2026:05:01 10:00:00", "10", false }, { "2026:05:01 10:00:00", "40", true },
                  { "2026:05:01 10:00:00", "70", false }, { "2026:05:01 10:05:00", "", false },
                  { "2026:05:01 10:05:01", "", true }, { "2026:05:01 10:09:00", "", true } };
        for (std::size_t i = 0; i < std::size(photos); ++i)
            std::ofstream(folder + "/IMG_000" + std::to_string(i) + ".JPG", std::ios::binary)
                << encodeSeriesFrame(160, 120, photos[i].time, photos[i].sub, photos[i].sharp);
        TForm1& w = startIn(folder, 5, 3);
        // Bursts and their sharpest frames come after the thumbnails.
        const bool found = QTest::qWaitFor(
            [&w] { return w.burstScanner().isSharpest(1) && w.burstScanner().isSharpest(4); }, 30000);
        EXPECT_TRUE(found);
        waitForThumbnails();
        return w;
    }
    static bool near(QRgb pixel, QColor want, int tolerance = 16)
    {
        return std::abs(qRed(pixel) - want.red()) <= tolerance
            && std::abs(qGreen(pixel) - want.green()) <= tolerance
            && std::abs(qBlue(pixel) - want.blue()) <= tolerance;
    }
};

// A decode that starts the instant the page asks for it already knows which photos can be in a
// burst: photos minutes apart are decoded without a sharpness score (a sixth of a decode each),
// photos within the gap get theirs on the way.
TEST_F(BurstSignsTest, DecodesStartedAtOnceScoreOnlyPhotosThatCanBeInABurst)
{
    const struct {
        const char* name;
        const char* times[3];
        bool scored;
    } cases[] = {
        { "apart", { "2026:05:01 10:00:00", "2026:05:01 10:05:00", "2026:05:01 10:10:00" }, false },
        { "close", { "2026:05:01 10:00:00", "2026:05:01 10:00:01", "2026:05:01 10:00:02" }, true },
    };
    for (const auto& c : cases) {
        const std::string folder = temp.file(c.name);
        makeDir(folder);
        for (int i = 0; i < 3; ++i)
            std::ofstream(folder + "/IMG_000" + std::to_string(i) + ".JPG", std::ios::binary)
                << encodeSeriesFrame(160, 120, c.times[i], "", i == 1);
        auto manual = std::make_unique<ManualExecutor>();
        manual->eager = true;
        ManualExecutor& run = *manual;
        executor = std::move(manual);
        TForm1& w = startIn(folder, 5, 3);
        const auto settled = [&] {
            while (run.runNext()) {
            }
            QCoreApplication::processEvents();
            for (long long photo = 0; photo < 3; ++photo)
                if (!w.burstScanner().facts(photo) || !w.burstScanner().facts(photo)->headerRead
                    || !w.thumbLoader().find(w.session().photoList()[static_cast<std::size_t>(photo)]))
                    return false;
            return w.burstScanner().busy() == 0;
        };
        ASSERT_TRUE(QTest::qWaitFor(settled, 30000)) << c.name;
        for (long long photo = 0; photo < 3; ++photo)
            EXPECT_EQ(w.burstScanner().facts(photo)->sharpness.has_value(), c.scored) << c.name << " " << photo;
        closeWindow();
    }
}

TEST_F(BurstSignsTest, CellsCarryTheirBurstsBandAndTheSharpestItsStar)
{
    TForm1& w = openSeries();
    const QImage image = w.DrawGrid1->grab().toImage();
    const auto cell = [&](int photo) { return w.DrawGrid1->cellRect(photo % 5, photo / 5); };
    const auto band = [&](int photo) {
        const QRect r = TForm1::burstBandRect(cell(photo));
        return image.pixel(r.center().x(), r.center().y());
    };
    const auto star = [&](int photo) { return image.pixel(TForm1::sharpestStarRect(cell(photo)).center()); };

    for (int photo : { 0, 1, 2 })
        EXPECT_TRUE(near(band(photo), TForm1::burstColour(0))) << photo;
    for (int photo : { 3, 4 })
        EXPECT_TRUE(near(band(photo), TForm1::burstColour(1))) << photo;
    EXPECT_NE(TForm1::burstColour(0), TForm1::burstColour(1));
    for (int b = 0; b < 3; ++b)
        EXPECT_FALSE(near(band(5), TForm1::burstColour(b))) << "a photo alone has no band";

    const QColor starColour(255, 210, 0);
    EXPECT_TRUE(near(star(1), starColour));
    EXPECT_TRUE(near(star(4), starColour));
    for (int photo : { 0, 2, 3, 5 })
        EXPECT_FALSE(near(star(photo), starColour)) << photo;

    // The place is told beside the band: the pixels just above it, at the left, are the burst's.
    const QRect first = cell(0);
    EXPECT_TRUE(near(image.pixel(first.left() + 7, first.bottom() - TForm1::kBurstBandHeight - 10),
        TForm1::burstColour(0)));
    EXPECT_EQ(w.burstScanner().placeOf(1)->text(), "2/3");
}

TEST_F(BurstSignsTest, BSweepsTheBurstSoThatADigitTicksItWhole)
{
    TForm1& w = openSeries();
    clickCell(1, 0);
    pressKey(Qt::Key_B);
    EXPECT_EQ(w.DrawGrid1->selection(), QRect(QPoint(0, 0), QPoint(2, 0)));
    pressKey(Qt::Key_2);
    for (long long photo = 0; photo < 6; ++photo)
        EXPECT_EQ(w.session().flags(photo).has(2), photo <= 2) << photo;

    // A photo in no burst: B leaves the range to the current cell alone.
    clickCell(0, 1);
    pressKey(Qt::Key_B);
    pressKey(Qt::Key_3);
    for (long long photo = 0; photo < 6; ++photo)
        EXPECT_EQ(w.session().flags(photo).has(3), photo == 5) << photo;
}

TEST_F(BurstSignsTest, CWithoutARangeComparesTheBurstTheSharpestFirstEachPaneTellingItsPlace)
{
    TForm1& w = openSeries();
    clickCell(2, 0);
    pressKey(Qt::Key_C);
    ASSERT_TRUE(w.compareViewOpen());
    ASSERT_EQ(w.comparedPhotos().size(), 3u);
    EXPECT_EQ(w.comparedPhotos().front(), 1); // the sharp frame
    // Each pane tells its photo's place in the burst.
    EXPECT_EQ(w.compareView()->burst(0).toStdString(), "連拍 2/3  最清晰");
    EXPECT_EQ(w.compareView()->burst(1).toStdString(), "連拍 1/3");
    QTest::keyClick(w.compareView(), Qt::Key_Escape);
    // A photo alone: itself and the next one, as before; only the burst's frame tells a burst.
    clickCell(0, 1);
    pressKey(Qt::Key_C);
    ASSERT_TRUE(w.compareViewOpen());
    EXPECT_EQ(w.comparedPhotos(), (std::vector<long long> { 4, 5 }));
    EXPECT_EQ(w.compareView()->burst(0).toStdString(), "連拍 2/2  最清晰");
    EXPECT_TRUE(w.compareView()->burst(1).isEmpty());
}

// At 3 x 2: a photo alone, then a burst of four that wraps from the first row into the second, then
// another burst. B on the burst's last frame, C, Escape: exactly the burst is compared, and the
// range that comes back is the one that went in.
TEST_F(BurstSignsTest, ABurstThatWrapsARowIsComparedAndComesBackWhole)
{
    const std::string folder = temp.file("wrapping");
    makeDir(folder);
    const struct {
        const char* time;
        const char* sub;
        bool sharp;
    } photos[] = { { "2026:05:01 09:00:00", "", true }, { "2026:05:01 10:00:00", "10", false },
        { "2026:05:01 10:00:00", "30", false }, { "2026:05:01 10:00:00", "50", true },
        { "2026:05:01 10:00:00", "70", false }, { "2026:05:01 11:00:00", "10", false },
        { "2026:05:01 11:00:00", "40", true } };
    for (std::size_t i = 0; i < std::size(photos); ++i)
        std::ofstream(folder + "/IMG_000" + std::to_string(i) + ".JPG", std::ios::binary)
            << encodeSeriesFrame(160, 120, photos[i].time, photos[i].sub, photos[i].sharp);
    TForm1& w = startIn(folder, 3, 2);
    ASSERT_TRUE(QTest::qWaitFor([&w] { return w.burstScanner().isSharpest(3) && w.burstScanner().isSharpest(6); }, 30000));
    waitForThumbnails();

    clickCell(1, 1); // the burst's last frame
    pressKey(Qt::Key_B);
    const auto swept = [&w] {
        std::vector<long long> photos;
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col)
                if (w.DrawGrid1->isSelected(col, row))
                    photos.push_back(w.cellPhoto(col, row));
        return photos;
    };
    ASSERT_EQ(swept(), (std::vector<long long> { 1, 2, 3, 4 }));
    pressKey(Qt::Key_C);
    ASSERT_TRUE(w.compareViewOpen());
    const std::vector<long long> compared = w.comparedPhotos();
    ASSERT_EQ(compared.size(), 4u);
    EXPECT_EQ(compared.front(), 3); // the sharpest first
    EXPECT_EQ(std::set<long long>(compared.begin(), compared.end()), (std::set<long long> { 1, 2, 3, 4 }));

    QTest::keyClick(w.compareView(), Qt::Key_Escape);
    ASSERT_FALSE(w.compareViewOpen());
    EXPECT_EQ(swept(), (std::vector<long long> { 1, 2, 3, 4 }));
    pressKey(Qt::Key_5);
    for (long long photo = 0; photo < 7; ++photo)
        EXPECT_EQ(w.session().flags(photo).has(5), photo >= 1 && photo <= 4) << photo;
}

TEST_F(BurstSignsTest, TheViewTellsThePhotosPlaceInItsBurst)
{
    TForm1& w = openSeries();
    clickCell(1, 0);
    w.openPhotoView();
    EXPECT_EQ(w.photoView()->burst().toStdString(), "連拍 2/3  最清晰");
    w.closePhotoView();
    clickCell(2, 0);
    w.openPhotoView();
    EXPECT_EQ(w.photoView()->burst().toStdString(), "連拍 3/3");
    w.closePhotoView();
    clickCell(0, 1);
    w.openPhotoView();
    EXPECT_TRUE(w.photoView()->burst().isEmpty());
}

// Frames three seconds apart: no burst with the default gap, one when the preferences widen it.
class BurstGapTest : public WindowTest, public ::testing::WithParamInterface<std::pair<const char*, int>> { };

TEST_P(BurstGapTest, TheGapBetweenFramesIsAPreference)
{
    const auto [preferences, bursts] = GetParam();
    const std::string folder = temp.file("series");
    makeDir(folder);
    for (int i = 0; i < 3; ++i)
        std::ofstream(folder + "/IMG_000" + std::to_string(i) + ".JPG", std::ios::binary)
            << encodeSeriesFrame(160, 120, "2026:05:01 10:00:0" + std::to_string(i * 3), "", true);
    if (*preferences) {
        makeDir(temp.file("config"));
        makeDir(temp.file("config/pelamira"));
        std::ofstream(preferencesPath(), std::ios::binary) << preferences;
    }
    TForm1& w = startIn(folder, 5, 3);
    const auto headersRead = [&w] {
        for (long long photo = 0; photo < 3; ++photo)
            if (!w.burstScanner().facts(photo) || !w.burstScanner().facts(photo)->headerRead)
                return false;
        return w.burstScanner().busy() == 0 && w.burstScanner().grouping().photoCount() == 3;
    };
    ASSERT_TRUE(QTest::qWaitFor(headersRead, 30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(static_cast<int>(w.burstScanner().grouping().bursts().size()), bursts) << preferences;
    if (bursts == 1) {
        EXPECT_EQ(w.burstScanner().placeOf(2)->text(), "3/3");
    }
    // The tooltip tells the gap in use.
    EXPECT_TRUE(w.DrawGrid1->toolTip().contains(QString::fromUtf8("相隔不到 %1 秒").arg(bursts == 1 ? 4 : 2)));
}

INSTANTIATE_TEST_SUITE_P(Preferences, BurstGapTest,
    ::testing::Values(std::make_pair("", 0), std::make_pair("window.x=5\nbursts.gap_ms=4000\n", 1),
        std::make_pair("bursts.gap_ms=four\n", 0)));

} // namespace
} // namespace pelamira::test
