#include "platform/qt_dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace pelamira {
namespace {

TEST(QtDialogsTest, TheMessageBoxShowsItsWholeTextAndIsWideEnoughForItsTitle)
{
    const std::string texts[] = {
        "「/home/someone/Pictures/2026/IMG_0001.JPG」不是資料夾，無法開啟。",
        "Unable to create file \"/home/someone/Pictures/a/rather/long/folder/name/SELECT.TXT\"",
        "檔案分類拷貝完成",
        "一行\n第二行比較長一些，還有更多的字在後面跟著",
    };
    QtDialogs dialogs;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = true;
            const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text().toStdString(), text);
            if (label->wordWrap())
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            else
                EXPECT_GE(label->width(), label->sizeHint().width());
            EXPECT_GE(box->width(), 18 * box->fontMetrics().height());
            box->accept();
        });
        dialogs.showMessage(text);
        EXPECT_TRUE(seen);
    }
}

} // namespace
} // namespace pelamira
