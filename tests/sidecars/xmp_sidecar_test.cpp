#include "sidecars/xmp_sidecar.h"

#include "sidecars/xmp_toolkit.h"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace pelamira {
namespace {

// A sidecar as darktable writes one: its history as an array of structures, its own namespace,
// a rating, a title, other tools' keywords.
const char kDarktableSidecar[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="XMP Core 4.4.0-Exiv2">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/"
    xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:lr="http://ns.adobe.com/lightroom/1.0/"
    xmlns:darktable="http://darktable.sf.net/"
   xmp:Rating="3"
   xmpMM:DerivedFrom="IMG_0001.CR2"
   darktable:xmp_version="5"
   darktable:history_end="2">
   <darktable:history>
    <rdf:Seq>
     <rdf:li darktable:num="0" darktable:operation="rawprepare" darktable:enabled="1"
      darktable:params="gz08eJxjYGBgYAFiCQYYIGTg" darktable:multi_name=""/>
     <rdf:li darktable:num="1" darktable:operation="exposure" darktable:enabled="1"
      darktable:params="0000000000000000" darktable:multi_name=""/>
    </rdf:Seq>
   </darktable:history>
   <dc:subject><rdf:Bag><rdf:li>beach</rdf:li></rdf:Bag></dc:subject>
   <dc:title><rdf:Alt><rdf:li xml:lang="x-default">At the sea</rdf:li></rdf:Alt></dc:title>
   <lr:hierarchicalSubject><rdf:Bag><rdf:li>places|beach</rdf:li></rdf:Bag></lr:hierarchicalSubject>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
)";

// Every property of a sidecar as exiv2 reads it back: key -> value text.
std::map<std::string, std::string> parsedBack(const std::string& bytes)
{
    std::map<std::string, std::string> fields;
    const auto lock = xmpLock();
    Exiv2::XmpData data;
    EXPECT_EQ(Exiv2::XmpParser::decode(data, bytes), 0) << bytes;
    for (const auto& datum : data)
        fields[datum.key()] = datum.toString();
    return fields;
}

std::vector<std::string> arrayOf(const std::string& bytes, const std::string& key)
{
    const auto lock = xmpLock();
    Exiv2::XmpData data;
    EXPECT_EQ(Exiv2::XmpParser::decode(data, bytes), 0);
    std::vector<std::string> items;
    const auto found = data.findKey(Exiv2::XmpKey(key));
    if (found != data.end())
        for (long i = 0; i < found->count(); ++i)
            items.push_back(found->toString(i));
    return items;
}

TEST(XmpSidecarTest, NewSidecarsHoldTheKeywordsAndTheRejectExactlyWhenTheyShould)
{
    struct Case {
        const char* what;
        SidecarChoices choices;
        std::vector<std::string> subjects;
        std::vector<std::string> hierarchical;
        std::vector<std::string> tags;
        bool rejected;
    };
    const Case cases[] = {
        { "one name", { { "貓" }, false }, { "貓" }, { "Pelamira|貓" }, { "Pelamira/貓" }, false },
        { "names with | and /", { { "a|b", "貓/黑貓" }, false }, { "a|b", "貓/黑貓" },
            { "Pelamira|a|b", "Pelamira|貓/黑貓" }, { "Pelamira/a|b", "Pelamira/貓/黑貓" }, false },
        { "emoji and CJK, rejected", { { "🐟 淘汰", "keep" }, true }, { "🐟 淘汰", "keep" },
            { "Pelamira|🐟 淘汰", "Pelamira|keep" }, { "Pelamira/🐟 淘汰", "Pelamira/keep" }, true },
        { "a reject alone", { {}, true }, {}, {}, {}, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SidecarEdit edit = editSidecar({}, c.choices);
        ASSERT_TRUE(edit.parsed);
        ASSERT_TRUE(edit.changed);
        EXPECT_EQ(edit.bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
        EXPECT_EQ(arrayOf(edit.bytes, "Xmp.dc.subject"), c.subjects);
        EXPECT_EQ(arrayOf(edit.bytes, "Xmp.lr.hierarchicalSubject"), c.hierarchical);
        EXPECT_EQ(arrayOf(edit.bytes, "Xmp.digiKam.TagsList"), c.tags);
        const auto fields = parsedBack(edit.bytes);
        EXPECT_EQ(fields.count("Xmp.xmp.Rating") ? fields.at("Xmp.xmp.Rating") : "", c.rejected ? "-1" : "");
        EXPECT_EQ(fields.count("Xmp.digiKam.PickLabel") ? fields.at("Xmp.digiKam.PickLabel") : "", c.rejected ? "1" : "");
        // Written again with the same choices, nothing changes.
        EXPECT_FALSE(editSidecar(edit.bytes, c.choices).changed);
    }
    // Nothing to say: nothing to write.
    EXPECT_FALSE(editSidecar({}, {}).changed);
}

TEST(XmpSidecarTest, ADarktableSidecarKeepsEveryOtherFieldThroughTicksRejectsAndTheirUndoing)
{
    const std::string original = kDarktableSidecar;
    const auto before = parsedBack(original);
    ASSERT_GT(before.size(), 15u);

    // Ticked in two categories, the second the rejects.
    const SidecarEdit ticked = editSidecar(original, { { "貓", "淘汰" }, true });
    ASSERT_TRUE(ticked.changed);
    auto after = parsedBack(ticked.bytes);
    for (const auto& [key, value] : before) {
        if (key == "Xmp.dc.subject" || key == "Xmp.lr.hierarchicalSubject" || key == "Xmp.xmp.Rating")
            continue;
        EXPECT_EQ(after.count(key) ? after.at(key) : "<missing>", value) << key;
    }
    EXPECT_EQ(arrayOf(ticked.bytes, "Xmp.dc.subject"), (std::vector<std::string> { "beach", "貓", "淘汰" }));
    EXPECT_EQ(arrayOf(ticked.bytes, "Xmp.lr.hierarchicalSubject"),
        (std::vector<std::string> { "places|beach", "Pelamira|貓", "Pelamira|淘汰" }));
    EXPECT_EQ(after.at("Xmp.xmp.Rating"), "-1");
    EXPECT_EQ(after.at("Xmp.digiKam.PickLabel"), "1");

    // The reject's tick goes and a category is renamed: the rating set in darktable comes back,
    // the old name's keywords go with it.
    const SidecarEdit renamed = editSidecar(ticked.bytes, { { "黑貓" }, false });
    ASSERT_TRUE(renamed.changed);
    after = parsedBack(renamed.bytes);
    EXPECT_EQ(after.at("Xmp.xmp.Rating"), "3");
    EXPECT_EQ(after.count("Xmp.digiKam.PickLabel"), 0u);
    EXPECT_EQ(arrayOf(renamed.bytes, "Xmp.dc.subject"), (std::vector<std::string> { "beach", "黑貓" }));
    EXPECT_EQ(arrayOf(renamed.bytes, "Xmp.digiKam.TagsList"), (std::vector<std::string> { "Pelamira/黑貓" }));

    // Every tick gone: the sidecar holds what darktable wrote, field for field.
    const SidecarEdit cleared = editSidecar(renamed.bytes, {});
    ASSERT_TRUE(cleared.changed);
    EXPECT_EQ(parsedBack(cleared.bytes), before);

    // Without a rejects category, a rating set elsewhere is never touched.
    const SidecarEdit keywordsOnly = editSidecar(original, { { "貓" }, false });
    EXPECT_EQ(parsedBack(keywordsOnly.bytes).at("Xmp.xmp.Rating"), "3");
    // A rating changed elsewhere while rejected stays when the reject goes.
    std::string changedElsewhere = ticked.bytes;
    const std::string rejectedRating = "xmp:Rating=\"-1\"";
    const auto at = changedElsewhere.find(rejectedRating);
    ASSERT_NE(at, std::string::npos);
    changedElsewhere.replace(at, rejectedRating.size(), "xmp:Rating=\"5\"");
    EXPECT_EQ(parsedBack(editSidecar(changedElsewhere, { {}, false }).bytes).at("Xmp.xmp.Rating"), "5");
}

TEST(XmpSidecarTest, WhatIsNoXmpIsLeftAlone)
{
    const std::string cut(kDarktableSidecar, sizeof kDarktableSidecar / 2);
    const std::string cases[] = { "garbage \x01\x02\xff", "<a/>", "<html><body>hello</body></html>", cut,
        std::string("\0\0\0\0", 4), "<?xml version=\"1.0\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.substr(0, 40));
        const SidecarEdit edit = editSidecar(bytes, { { "a" }, true });
        EXPECT_FALSE(edit.parsed);
        EXPECT_FALSE(edit.changed);
        EXPECT_FALSE(readSidecarFields(bytes));
    }
    // An empty file, or blanks only, is an empty sidecar.
    for (const std::string bytes : { "", "  \n", "\xEF\xBB\xBF\n" })
        EXPECT_TRUE(editSidecar(bytes, { { "a" }, false }).changed);
}

// exiv2 keeps one table of prefixes for the whole program: a sidecar that binds "digiKam" or "lr" to
// a namespace of its own would otherwise put every later sidecar's keywords into that namespace.
TEST(XmpSidecarTest, ASidecarThatRebindsPelamirasPrefixesIsLeftAloneAndChangesNoOtherSidecar)
{
    for (const char* prefix : { "digiKam", "lr", "dc", "xmp", "pelamira", "exif" }) {
        SCOPED_TRACE(prefix);
        const std::string rebinding = std::string("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                                                  "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                                                  "<rdf:Description rdf:about=\"\" xmlns:")
            + prefix + "=\"http://elsewhere.example/" + prefix + "/\" " + prefix
            + ":Field=\"1\"/></rdf:RDF></x:xmpmeta>";
        const SidecarEdit edit = editSidecar(rebinding, { { "a" }, true });
        EXPECT_FALSE(edit.parsed);
        EXPECT_FALSE(edit.changed);
        const std::string fresh = editSidecar({}, { { "b" }, true }).bytes;
        EXPECT_EQ(fresh.find("elsewhere"), std::string::npos) << fresh;
        for (const char* ns : { "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"",
                 "xmlns:lr=\"http://ns.adobe.com/lightroom/1.0/\"", "xmlns:digiKam=\"http://www.digikam.org/ns/1.0/\"",
                 "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"" })
            EXPECT_NE(fresh.find(ns), std::string::npos) << ns << "\n" << fresh;
        EXPECT_EQ(arrayOf(fresh, "Xmp.digiKam.TagsList"), (std::vector<std::string> { "Pelamira/b" }));
    }
    // "lr" declared for a namespace that exiv2 knows by another prefix: the toolkit under exiv2
    // would write both namespaces under "lr".
    const std::string astray = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                               "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
                               "xmlns:lr=\"http://ns.adobe.com/xap/1.0/g/img/\"><lr:hierarchicalSubject><rdf:Bag>"
                               "<rdf:li>x|y</rdf:li></rdf:Bag></lr:hierarchicalSubject></rdf:Description></rdf:RDF></x:xmpmeta>";
    EXPECT_FALSE(editSidecar(astray, { { "a" }, false }).changed);
    const std::string after = editSidecar({}, { { "c" }, false }).bytes;
    EXPECT_EQ(arrayOf(after, "Xmp.lr.hierarchicalSubject"), (std::vector<std::string> { "Pelamira|c" }));

    // A prefix of another tool's keeps the namespace it was first read with.
    const auto toolSidecar = [](const std::string& ns) {
        return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
               "<rdf:Description rdf:about=\"\" xmlns:tool=\""
            + ns + "\" tool:Setting=\"7\"/></rdf:RDF></x:xmpmeta>";
    };
    const SidecarEdit first = editSidecar(toolSidecar("http://tool.example/a/"), { { "a" }, false });
    ASSERT_TRUE(first.changed);
    EXPECT_NE(first.bytes.find("xmlns:tool=\"http://tool.example/a/\""), std::string::npos);
    EXPECT_FALSE(editSidecar(toolSidecar("http://tool.example/b/"), { { "a" }, false }).parsed);
    const SidecarEdit again = editSidecar(toolSidecar("http://tool.example/a/"), { { "a" }, false });
    EXPECT_EQ(again.bytes, first.bytes);
}

TEST(XmpSidecarTest, NamesBecomeKeywordsThatXmpCanHold)
{
    EXPECT_EQ(keywordText("貓/黑貓 🐱", 1), "貓/黑貓 🐱");
    EXPECT_EQ(keywordText("a\tb\nc\x7F", 2), "abc");
    EXPECT_EQ(keywordText("\xA4\xA4\xA4\xE5", 3), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(keywordText("", 4), "分類名稱可修改_04");
    EXPECT_EQ(keywordText(std::string("\0", 1), 5), "分類名稱可修改_05");
    // A name in bytes of a legacy encoding still makes a sidecar that reads back.
    const SidecarEdit edit = editSidecar({}, { { keywordText("\xA4\xA4", 1), keywordText("x\x01y", 2) }, false });
    ASSERT_TRUE(readSidecarFields(edit.bytes));
    EXPECT_EQ(readSidecarFields(edit.bytes)->subjects, (std::vector<std::string> { "\xEF\xBF\xBD\xEF\xBF\xBD", "xy" }));
}

} // namespace
} // namespace pelamira
