/*
 * Pins the text form of a StateRecord. What render writes, parse must read back as an equal
 * record, whatever bytes the paths hold, and parse gives nothing for a text that is damaged or
 * incomplete. Apart from that, photosOf is checked to pick the photos that the keys of selection
 * lines name.
 */
#include "photos/state_record.h"

#include <gtest/gtest.h>

namespace pelamira {
namespace {

TEST(StateRecordTest, AnyPathAndFileNameSurvivesTheRoundTrip)
{
    StateRecord record;
    record.folder = "/home/ann/two\nlines 100% \xAD\xB7\xB4\xBA/";
    record.selectFile = FileStamp { 1234, 1700000000, 999999999 };
    // The name with a literal "%0A" must come back as those three characters and not as a line
    // break.
    record.photos = { { 0, "IMG 0001.JPG" }, { 7, " lead%0Aliteral.jpg" }, { 12345, "cr\rlf\n\x7F.JPG" },
        { 2147483647, "last.JPG" } };
    const std::string text = record.render();
    // Header, folder, select, four photos and end make eight lines, so a line break inside a name
    // must have been escaped.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);
    const auto back = StateRecord::parse(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, record);

    // No record of a folder without photos is different in kind.
    StateRecord empty;
    empty.folder = "/";
    empty.selectFile = FileStamp { -1, 0, 0 };
    EXPECT_EQ(StateRecord::parse(empty.render()), empty);
}

TEST(StateRecordTest, AnythingButAWholeRecordIsNone)
{
    StateRecord record;
    record.folder = "/p";
    record.photos = { { 1, "a.jpg" } };
    const std::string good = record.render();
    ASSERT_TRUE(StateRecord::parse(good));
    // Most cases keep the good record up to its first photo line and spoil what follows: "%G0" is
    // no hex escape, "%4" is cut short. The last one has two numbers after select where three
    // belong.
    const std::string cases[] = {
        "",
        good.substr(0, good.size() - 1), // the last line break missing
        good.substr(0, good.find("end")), // cut before its end
        "pelamira state 2" + good.substr(good.find('\n')),
        good.substr(0, good.find("photo")) + "photo 1 a.jpg\nphoto 1 b.jpg\nend\n", // a key twice
        good.substr(0, good.find("photo")) + "photo -1 a.jpg\nend\n",
        good.substr(0, good.find("photo")) + "photo x a.jpg\nend\n",
        good.substr(0, good.find("photo")) + "photo 1 a%G0.jpg\nend\n",
        good.substr(0, good.find("photo")) + "photo 1 a%4\nend\n",
        good.substr(0, good.find("photo")) + "other 1 a.jpg\nend\n",
        "pelamira state 1\nfolder /p\nselect 1 2\nend\n",
    };
    for (const auto& text : cases)
        EXPECT_FALSE(StateRecord::parse(text)) << text;
}

TEST(StateRecordTest, PhotosOfTheKeysThatNameAPhoto)
{
    // With three photos, 0005 is past the end, "7" is not four digits and "0001" has no equals
    // sign. That leaves 0 and 2, the latter named by two lines but listed once.
    const std::vector<std::string> lines { "SELECT_01_NAME=a", "0000=1", "0002=", "0005=1", "7=1", "0001",
        "0002=1" };
    const std::vector<std::string> photos { "/f/A.JPG", "/f/B.JPG", "/f/C.JPG" };
    EXPECT_EQ(StateRecord::photosOf(lines, photos),
        (std::map<int, std::string> { { 0, "A.JPG" }, { 2, "C.JPG" } }));
}

} // namespace
} // namespace pelamira
