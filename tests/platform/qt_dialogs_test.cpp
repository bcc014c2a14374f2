/*
 * Opens real message boxes and inspects them while they are up. A dialog call blocks until its box
 * is closed, so each test first schedules a callback with whenBoxShows and then makes the call;
 * the callback runs inside the box's event loop, checks the layout and presses a button, which
 * lets the call return.
 */
#include "platform/qt/qt_dialogs.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pelamira {
namespace {

// Runs `look` on the box once it is up, then presses the button it returns.
void whenBoxShows(const std::function<QAbstractButton*(QMessageBox&)>& look)
{
    // A zero timer fires once an event loop runs, which here is the loop of the modal box. The
    // function is captured by copy because this call has returned by then.
    QTimer::singleShot(0, [look] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // A null button means that the choice does not matter, and the first button of the box is
        // pressed to close it.
        QAbstractButton* button = look(*box);
        (button ? button : box->buttons().front())->click();
    });
}

// Every line of the label's text shows whole: wrapped where it is too long, never cut off.
void expectTextShowsWhole(QMessageBox& box)
{
    // This is the object name Qt itself gives to the text label inside a QMessageBox.
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    const int width = label->contentsRect().width();
    // A wrapping label may hold lines longer than its width, so its height is what counts. Without
    // wrapping, each line has to fit the width by itself.
    if (label->wordWrap()) {
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    } else {
        for (const QString& line : label->text().split(QLatin1Char('\n')))
            EXPECT_LE(label->fontMetrics().horizontalAdvance(line), width) << line.toStdString();
    }
    // Room for the title in a window manager's title bar.
    EXPECT_GE(box.width(), 18 * QFontInfo(box.font()).pixelSize());
}

TEST(QtDialogsTest, AMessageShowsLongLinesWholeAndShortOnesInABoxWideEnoughForItsTitle)
{
    QtDialogs dialogs;
    // The first text is one short line, which tests the minimum width; the second mixes paths and
    // sentences over several lines, which tests wrapping.
    const std::string texts[] = {
        "檔案分類拷貝完成",
        "Unable to create file \"/home/ann/相片/2024 年 3 月 家族旅行 第二天 下午/SELECT.TXT\"\n"
        "無法把勾選和分類名稱存進這個資料夾，它們已另存一份備份：\n"
        "/home/ann/.local/state/pelamira/recovery/0123456789abcdef/SELECT.TXT\n"
        "這個資料夾的照片在上次儲存後有增減，勾選已依檔名跟著照片移動：3 張照片重新對應。",
    };
    for (const auto& text : texts) {
        whenBoxShows([](QMessageBox& box) {
            EXPECT_EQ(box.windowTitle(), "pelamira");
            expectTextShowsWhole(box);
            return nullptr;
        });
        dialogs.showMessage(text);
    }
}

// A very long category name or path is shortened in its middle: the box fits on the screen, and
// the name keeps its beginning and its end.
TEST(QtDialogsTest, AVeryLongNameOrPathIsShortenedInItsMiddleSoThatTheBoxFitsTheScreen)
{
    QtDialogs dialogs;
    std::string name = "Begin";
    std::string path = "/home/ann";
    // Gives a name of 2008 characters, 400 times five plus "Begin" and "End", and a path of 400
    // nested folders, far too long to show in full.
    for (int i = 0; i < 400; ++i) {
        name += "很長的名稱";
        path += "/資料夾" + std::to_string(i);
    }
    name += "End";
    path += "/SELECT.TXT";
    struct Case {
        std::string text;
        // Pieces from both sides of the cut, which must still be in the text on show.
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        { "分類 3 的名稱 \"" + name + "\" 含有 \"..\"，會把檔案複製到輸出資料夾以外，已停止複製，沒有建立任何資料夾。",
            { "分類 3 的名稱 \"Begin很長", "名稱End\" 含有 \"..\"，會把檔案複製到輸出資料夾以外，已停止複製，沒有建立任何資料夾。" } },
        { "Unable to create file \"" + path + "\"", { "Unable to create file \"/home/ann/資料夾0/", "/SELECT.TXT\"" } },
        { "無法在檔案管理員中開啟輸出資料夾。複製的檔案在：\n" + path,
            { "無法在檔案管理員中開啟輸出資料夾。複製的檔案在：\n/home/ann/", "/SELECT.TXT" } },
    };
    for (const Case& c : cases) {
        whenBoxShows([&c](QMessageBox& box) {
            const QRect screen = box.screen()->availableGeometry();
            EXPECT_LE(box.frameGeometry().width(), screen.width());
            EXPECT_LE(box.frameGeometry().height(), screen.height());
            const QString shown = box.text();
            // The mark proves that the text really was shortened, so the size checks above did not
            // pass on the full text.
            EXPECT_TRUE(shown.contains(QStringLiteral("…"))) << shown.toStdString();
            for (const std::string& part : c.kept)
                EXPECT_TRUE(shown.contains(QString::fromStdString(part))) << part;
            expectTextShowsWhole(box);
            return nullptr;
        });
        dialogs.showMessage(c.text);
    }
}

TEST(QtDialogsTest, AQuestionAnswersYesOrNo)
{
    QtDialogs dialogs;
    for (const bool yes : { true, false }) {
        whenBoxShows([yes](QMessageBox& box) -> QAbstractButton* {
            expectTextShowsWhole(box);
            EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QString::fromUtf8("是"));
            EXPECT_EQ(box.button(QMessageBox::No)->text(), QString::fromUtf8("否"));
            // Presses the button for this round, so the answer returned below must equal yes in
            // both rounds.
            return box.button(yes ? QMessageBox::Yes : QMessageBox::No);
        });
        EXPECT_EQ(
            dialogs.askYesNo("要改用這份備份嗎？選「否」會使用資料夾中的 SELECT.TXT，備份仍留在原處。"), yes);
    }
}

} // namespace
} // namespace pelamira
