/*
 * Checks with one table how raw bytes are classed as UTF-8 or not, and which UTF-8 text is shown
 * for them.
 */
#include "platform/legacy_text.h"

#include <gtest/gtest.h>

namespace pelamira {
namespace {

TEST(LegacyTextTest, ShowsUtf8AsItIsBig5AsTextAndAnythingElseWithMarks)
{
    const struct {
        const char* what;
        std::string bytes;
        bool utf8;
        // Bytes that cannot be read become U+FFFD, written EF BF BD. FA 40 gives one mark and then
        // @, the character 40, while the three bytes ED A0 80 give three marks.
        std::string shown;
    } cases[] = {
        { "plain ASCII", "Cats 1", true, "Cats 1" },
        { "UTF-8", "分類名稱可修改_01", true, "分類名稱可修改_01" },
        { "empty", "", true, "" },
        { "Big5", "\xAD\xB7\xB4\xBA", false, "風景" },
        { "Big5 among ASCII", "01 \xA4\x48\xAA\xAB!", false, "01 人物!" },
        { "bytes outside Big5", "x\xFF\xFEy", false, "x\xEF\xBF\xBD\xEF\xBF\xBDy" },
        { "a Big5 user-defined character", "\xFA\x40", false, "\xEF\xBF\xBD@" },
        { "an encoded surrogate", "a\xED\xA0\x80", false, "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isUtf8(c.bytes), c.utf8);
        EXPECT_EQ(showableText(c.bytes), c.shown);
    }
}

} // namespace
} // namespace pelamira
