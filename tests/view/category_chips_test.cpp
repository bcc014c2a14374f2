#include "view/category_chips.h"

#include <QFont>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace pelamira::test {
namespace {

std::array<QString, 6> namesOf(std::initializer_list<const char*> texts)
{
    std::array<QString, 6> names;
    std::size_t n = 0;
    for (const char* text : texts)
        names[n++] = QString::fromUtf8(text);
    return names;
}

// A chip shows the part of its name that tells it from the others: the defaults, which differ
// only in their end, by that end.
TEST(CategoryChipsTest, ANameTooLongForItsChipShowsWhatTellsItApart)
{
    const QFontMetrics metrics(QFont(QStringLiteral("Sans Serif"), 10));
    const auto defaults = namesOf({ "分類名稱可修改_01", "分類名稱可修改_02", "分類名稱可修改_03",
        "分類名稱可修改_04", "分類名稱可修改_05", "分類名稱可修改_06" });
    const auto family = namesOf({ "Family portraits", "Family trip", "Landscape", "Landscape2023a",
        "Landscape2023b", "Rejects" });
    const int room = metrics.horizontalAdvance(QStringLiteral("…Landscape"));
    struct Case {
        const std::array<QString, 6>& names;
        int index;
        int width;
        const char* shown;
    };
    const Case cases[] = {
        { defaults, 2, room, "…_03" },
        { defaults, 5, room, "…_06" },
        { family, 0, room, "…portraits" },
        { family, 1, room, "Family trip" },
        { family, 4, metrics.horizontalAdvance(QStringLiteral("…23b")) + 1, "…23b" },
        { family, 2, room, "Landscape" },
        { defaults, 2, 10000, "分類名稱可修改_03" },
    };
    for (const Case& c : cases) {
        const QString shown = CategoryChips::shownName(c.names, c.index, metrics, c.width);
        EXPECT_EQ(shown.toStdString(), c.shown) << c.index;
        EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << c.index;
    }
    // A name like no other keeps its beginning; even the end of a long one gives way to its room.
    const QString cut = CategoryChips::shownName(family, 5, metrics, metrics.horizontalAdvance(QStringLiteral("Rej…")));
    EXPECT_TRUE(cut.startsWith(QStringLiteral("Re"))) << cut.toStdString();
    const QString end = CategoryChips::shownName(defaults, 0, metrics, metrics.horizontalAdvance(QStringLiteral("…1")) + 1);
    EXPECT_TRUE(end.endsWith(QStringLiteral("1"))) << end.toStdString();
    EXPECT_EQ(CategoryChips::toolTip(defaults, 2).toStdString(), "3  分類名稱可修改_03");
}

} // namespace
} // namespace pelamira::test
