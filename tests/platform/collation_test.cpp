#include "platform/collation.h"
#include "support/locale_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace pelamira {
namespace {

using test::LocaleEnvironment;

int sign(int value)
{
    return (value > 0) - (value < 0);
}

int keySign(const std::string& a, const std::string& b)
{
    return sign(Collation::sortKey(a).compare(Collation::sortKey(b)));
}

std::vector<std::string> sortedByCompare(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end(),
        [](const std::string& a, const std::string& b) { return Collation::compare(a, b) < 0; });
    return names;
}

std::vector<std::string> sortedByKey(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return Collation::sortKey(a) < Collation::sortKey(b);
    });
    return names;
}

const char* const kLocales[] = { "C", "POSIX", "", "C.UTF-8", "en_US.UTF-8", "zh_TW.UTF-8" };

// Under C/POSIX ICU's own default would be en_US_POSIX, which puts C.Jpg before b.jpg.
TEST(CollationTest, OrdersNamesIgnoringCaseWithDigitsAsCharactersInEveryLocale)
{
    for (const char* lang : kLocales) {
        SCOPED_TRACE(std::string("LANG=") + lang);
        LocaleEnvironment env(
            std::nullopt, std::nullopt, *lang ? std::optional<std::string>(lang) : std::nullopt);
        const std::vector<std::vector<std::string>> orders = {
            { "A.JPG", "b.jpg", "C.Jpg" },
            { "IMG_10.JPG", "IMG_2.JPG", "IMG_9.JPG" },
        };
        for (const auto& expected : orders) {
            std::vector<std::string> shuffled(expected.rbegin(), expected.rend());
            EXPECT_EQ(sortedByCompare(shuffled), expected);
            EXPECT_EQ(sortedByKey(shuffled), expected);
        }
        EXPECT_EQ(Collation::compare("select_01_name", "SELECT_01_NAME"), 0);
        EXPECT_EQ(Collation::sortKey("select_01_name"), Collation::sortKey("SELECT_01_NAME"));
        // Only case is ignored: accents and leading spaces still count.
        EXPECT_NE(Collation::compare("cafe", "café"), 0);
        EXPECT_NE(Collation::compare(" SELECT_01_NAME", "SELECT_01_NAME"), 0);
    }
}

TEST(CollationTest, FollowsLcAllThenLcCollateThenLang)
{
    // Swedish puts "ä" after "z"; the root order puts it with "a".
    struct Case {
        std::optional<std::string> lcAll, lcCollate, lang;
        int expected; // sign of compare("ä", "z")
    };
    const Case cases[] = {
        { std::nullopt, std::nullopt, "sv_SE.UTF-8", 1 },
        { std::nullopt, std::nullopt, "C", -1 },
        { "sv_SE.UTF-8", std::nullopt, "C", 1 },
        { "C", "sv_SE.UTF-8", "sv_SE.UTF-8", -1 },
        { std::nullopt, "sv_SE.UTF-8", "C", 1 },
        { "", "", "sv_SE.UTF-8", 1 },
        { std::nullopt, std::nullopt, "sv_SE@euro", 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            c.lcAll.value_or("-") + " / " + c.lcCollate.value_or("-") + " / " + c.lang.value_or("-"));
        LocaleEnvironment env(c.lcAll, c.lcCollate, c.lang);
        EXPECT_EQ(sign(Collation::compare("ä", "z")), c.expected);
        EXPECT_EQ(keySign("ä", "z"), c.expected);
    }
}

TEST(CollationTest, TraditionalChineseOrdersHanByStrokes)
{
    // 入 has two strokes, 丈 three; code point order (the root's) is the other way round.
    {
        LocaleEnvironment env(std::nullopt, std::nullopt, "zh_TW.UTF-8");
        EXPECT_LT(Collation::compare("入.jpg", "丈.jpg"), 0);
        EXPECT_LT(keySign("入.jpg", "丈.jpg"), 0);
    }
    {
        LocaleEnvironment env(std::nullopt, std::nullopt, "C");
        EXPECT_GT(Collation::compare("入.jpg", "丈.jpg"), 0);
    }
}

TEST(CollationTest, BrokenUtf8IsOrderedAndKeptApart)
{
    LocaleEnvironment env(std::nullopt, std::nullopt, "C");
    const std::string bad1 = "IMG_\xff.JPG";
    const std::string bad2 = "IMG_\xfe.JPG";
    const std::string cut = "IMG_\xe5\x88.JPG"; // a three-byte character cut after two bytes
    const std::string replacement = "IMG_\xef\xbf\xbd.JPG"; // a real U+FFFD

    // Different broken bytes are different names; the same broken bytes in another case are not.
    EXPECT_NE(Collation::compare(bad1, bad2), 0);
    EXPECT_EQ(Collation::compare(bad1, "img_\xff.jpg"), 0);
    EXPECT_EQ(Collation::sortKey(bad1), Collation::sortKey("img_\xff.jpg"));
    // Intact text sorts before the broken text it resembles.
    EXPECT_LT(Collation::compare(replacement, bad1), 0);
    // A broken byte stands in its place in the order, like one character.
    EXPECT_LT(Collation::compare("IMG_1.JPG", bad1), 0);
    EXPECT_LT(Collation::compare("A\xff", "B"), 0);
    EXPECT_GT(Collation::compare("C\xff", "B"), 0);

    // The collator's key of the second is that of the first plus one more accent weight: the
    // broken byte of the first must not outrank that weight.
    const std::string accented = "\xff\xcc\x81";
    const std::string moreAccented = "\xef\xbf\xbd\xcc\x81\xcc\x81";
    EXPECT_LT(Collation::compare(accented, moreAccented), 0);

    const std::vector<std::string> names = { bad1, bad2, cut, replacement, "IMG_1.JPG", "img_\xff.jpg",
        "\xc0", "\xf4\x90", "", "\xed\xa0\x80", accented, moreAccented };
    for (const auto& a : names) {
        for (const auto& b : names) {
            SCOPED_TRACE(a + " <> " + b);
            EXPECT_EQ(sign(Collation::compare(a, b)), keySign(a, b));
            EXPECT_EQ(sign(Collation::compare(a, b)), -sign(Collation::compare(b, a)));
        }
    }
}

TEST(CollationTest, LongTextsAreComparedToTheirLastCharacter)
{
    LocaleEnvironment env(std::nullopt, std::nullopt, "C");
    const std::string stem(400, 'x');
    const std::string han = [] {
        std::string text;
        for (int i = 0; i < 200; ++i)
            text += "貓";
        return text;
    }();
    for (const auto& base : { stem, han }) {
        EXPECT_LT(Collation::compare(base + "a", base + "B"), 0);
        EXPECT_LT(keySign(base + "a", base + "B"), 0);
        EXPECT_EQ(Collation::sortKey(base + "a"), Collation::sortKey(base + "A"));
        EXPECT_LT(keySign(base + "a", base + "a\xff"), 0);
    }
}

// sortKey is what the list sort and the selection index rely on: it must agree with compare
// everywhere, including names that collate equal and texts with broken bytes.
TEST(CollationTest, SortKeyAgreesWithCompareOnRandomTexts)
{
    const std::vector<std::string> pieces = { "a", "A", "b", "é", "E", "1", "10", "_", ".", " ", "=", "入",
        "丈", "\xff", "\xe5\x88", "\x80", "ß", "SS", "\xcc\x81" };
    for (const char* lang : { "C", "zh_TW.UTF-8", "en_US.UTF-8" }) {
        SCOPED_TRACE(lang);
        LocaleEnvironment env(std::nullopt, std::nullopt, lang);
        std::mt19937 random(7);
        std::vector<std::string> texts;
        for (int i = 0; i < 300; ++i) {
            std::string text;
            const int length = static_cast<int>(random() % 5);
            for (int k = 0; k < length; ++k)
                text += pieces[random() % pieces.size()];
            texts.push_back(text);
        }
        for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
            for (std::size_t j = i + 1; j < texts.size(); j += 7) {
                const int byCompare = sign(Collation::compare(texts[i], texts[j]));
                ASSERT_EQ(byCompare, keySign(texts[i], texts[j])) << texts[i] << " <> " << texts[j];
            }
        }
    }
}

} // namespace
} // namespace pelamira

namespace pelamira {
namespace {

TEST(CollationTest, ThreadsThatUseItTogetherGetTheSameAnswers)
{
    // Several threads at once, also while the locale is switched underneath them: each answer is
    // one of the two locales' own, and nothing crashes.
    const std::vector<std::string> names
        = { "Zebra.jpg", "apple.JPG", "北京.jpg", "b2.jpg", "B10.jpg", "ä.jpg" };
    const auto answers = [&names] {
        std::string result;
        for (const auto& a : names)
            for (const auto& b : names)
                result += static_cast<char>('1' + sign(Collation::compare(a, b)));
        return result;
    };
    LocaleEnvironment locale("zh_TW.UTF-8");
    const std::string expected = answers();
    std::vector<std::thread> threads;
    std::atomic<int> wrong { 0 };
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 200; ++round)
                if (answers() != expected)
                    ++wrong;
        });
    for (int i = 0; i < 20; ++i)
        Collation::resetForLocale();
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace pelamira
