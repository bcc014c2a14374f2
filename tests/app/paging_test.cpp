#include "support/manual_executor.h"
#include "support/window_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

namespace pelamira::test {
namespace {

class PagingTest : public WindowTest {
protected:
    TForm1& open(int photos, int columns = 3, int rows = 2)
    {
        const std::string folder = makePhotoFolder("photos", photos, 16, 16);
        return startIn(folder, columns, rows);
    }
    std::string label() { return form().Label1->text().toStdString(); }
    void next() { clickButton(form().BitBtn3); }
    void previous() { clickButton(form().BitBtn2); }
};

struct Step {
    char button; // 'n' next, 'p' previous
    int pageStart;
    const char* label;
};

TEST_F(PagingTest, ThirteenPhotosThreeByTwoWalkThroughThreePages)
{
    open(13);
    EXPECT_EQ(label(), "頁次 1 / 3");
    const Step steps[] = { { 'p', 0, "頁次 1 / 3" }, { 'n', 6, "頁次 2 / 3" }, { 'n', 12, "頁次 3 / 3" },
        { 'n', 12, "頁次 3 / 3" }, { 'p', 6, "頁次 2 / 3" }, { 'p', 0, "頁次 1 / 3" } };
    for (const Step& step : steps) {
        step.button == 'n' ? next() : previous();
        EXPECT_EQ(form().PageStart, step.pageStart) << step.button;
        EXPECT_EQ(label(), step.label);
        EXPECT_TRUE(form().BitBtn2->isEnabled());
        EXPECT_TRUE(form().BitBtn3->isEnabled());
    }
}

TEST_F(PagingTest, TwelvePhotosStopAtTheSecondPage)
{
    open(12);
    next();
    EXPECT_EQ(form().PageStart, 6);
    next();
    EXPECT_EQ(form().PageStart, 6);
    EXPECT_EQ(label(), "頁次 2 / 2");
}

TEST_F(PagingTest, WithoutAFolderBothButtonsDoNothing)
{
    startIn(temp.file("missing"));
    next();
    previous();
    EXPECT_EQ(form().PageStart, 0);
    EXPECT_EQ(label(), "頁次 0 / 0");
}

TEST_F(PagingTest, ChangedCountsStepFromWhereThePageStarts)
{
    // 40 photos: page 2 at 3 x 2, then 5 x 4.
    open(40);
    next();
    ASSERT_EQ(form().PageStart, 6);
    form().SpinEdit1->setValue(5);
    form().SpinEdit2->setValue(4);
    EXPECT_EQ(form().PageStart, 6);
    // Rewritten for the new counts (the label used to keep naming seven pages).
    EXPECT_EQ(label(), "頁次 1 / 2");
    EXPECT_EQ(form().DrawGrid1->colCount(), 5);
    EXPECT_EQ(form().DrawGrid1->rowCount(), 4);
    previous();
    EXPECT_EQ(form().PageStart, 6);
    next();
    EXPECT_EQ(form().PageStart, 26);
    EXPECT_EQ(label(), "頁次 2 / 2");
}

TEST_F(PagingTest, BackFromPageThreeWithTwelvePerPage)
{
    open(30);
    next();
    next();
    ASSERT_EQ(form().PageStart, 12);
    form().SpinEdit2->setValue(4);
    previous();
    EXPECT_EQ(form().PageStart, 0);
    EXPECT_EQ(label(), "頁次 1 / 3");
}

TEST_F(PagingTest, APageDecodedAheadIsDrawnAtOnceAndPagingBackDecodesNothing)
{
    TForm1& w = open(13);
    waitForThumbnails();
    // The shown page and the next one.
    EXPECT_EQ(w.thumbLoader().decodeCount(), 12);
    next();
    // Drawn by the page move itself, from the pictures decoded ahead.
    for (int s = 0; s < 6; ++s)
        EXPECT_TRUE(w.cellPicture(s) && !w.cellPicture(s)->stretched.isNull()) << s;
    waitForThumbnails();
    EXPECT_EQ(w.thumbLoader().decodeCount(), 13);
    next();
    // Page 3 holds one photo; the other slots were emptied.
    EXPECT_TRUE(w.cellPicture(0) && !w.cellPicture(0)->picture.isNull());
    EXPECT_EQ(w.cellPicture(1), nullptr);
    previous();
    previous();
    waitForThumbnails();
    EXPECT_EQ(w.thumbLoader().decodeCount(), 13);
    EXPECT_TRUE(w.cellPicture(5) && !w.cellPicture(5)->stretched.isNull());
}

TEST_F(PagingTest, PagingNeverWaitsForPicturesSoEachClickMovesOnePage)
{
    // Nothing is decoded while the user clicks on: every click still moves exactly one page and
    // the label and captions follow at once.
    auto manual = std::make_unique<ManualExecutor>();
    ManualExecutor& run = *manual;
    executor = std::move(manual);
    TForm1& w = open(20);
    next();
    next();
    EXPECT_EQ(w.PageStart, 12);
    EXPECT_EQ(label(), "頁次 3 / 4");
    EXPECT_EQ(w.cellCaption(0, 0), "0012_IMG_0012.JPG");
    // Only the page now shown (and its neighbours) is wanted: the first page's work was dropped.
    const auto queued = run.queue().paths();
    ASSERT_FALSE(queued.empty());
    EXPECT_NE(queued.front().find("IMG_0012"), std::string::npos);
    for (const auto& path : queued)
        EXPECT_EQ(path.find("IMG_0000"), std::string::npos) << path;
}

} // namespace
} // namespace pelamira::test
