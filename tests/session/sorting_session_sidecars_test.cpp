/*
 * Runs a sorting session on a real folder of JPEGs, raw files and sidecars, and compares what the
 * session shows with what lies on disk. The fixture's open() builds the folder and brings a
 * session up on it; files(), names() and selectFile() then take snapshots that the tests compare
 * before and after an operation. The tests move ticked shots into the rejects' folder with undo
 * and redo, try a move the folder does not permit, and follow ticks and names into the XMP
 * sidecars.
 */
#include "session/sorting_session.h"

#include "platform/paths.h"
#include "support/manual_background_work.h"
#include "support/manual_timer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

namespace pelamira {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

// These ten files make seven shots, numbered 0 to 6: the JPEGs in name order, then RAW_9.NEF,
// which has no JPEG. Shot 1 has three files and shot 3 has two. The tests use these numbers as
// photo indices and as keys.
const char* const kFiles[] = { "IMG_0000.JPG", "IMG_0001.JPG", "IMG_0001.CR2", "IMG_0001.CR2.xmp", "IMG_0002.JPG",
    "IMG_0003.JPG", "IMG_0003.CR2", "IMG_0004.JPG", "IMG_0005.JPG", "RAW_9.NEF" };

// A session on a folder of RAW+JPEG pairs and single JPEGs (each file holding its own name).
class SessionSidecarsTest : public ::testing::Test {
protected:
    // Writes the folder and its SELECT.TXT before the session exists, then makes the session's
    // calls in the order they build on each other: source folder, photo list, selection, names.
    // Each question asked while opening is answered with no.
    SortingSession& open(const std::vector<std::string>& lines)
    {
        folder = temp.file("photos");
        test::makeDir(folder);
        for (const char* name : kFiles)
            writeBytes(folder + "/" + name, name);
        std::string bytes;
        for (const auto& line : lines)
            bytes += line + "\r\n";
        writeBytes(folder + "/SELECT.TXT", bytes);
        session = std::make_unique<SortingSession>(StateStore(temp.file("state")));
        session->setSaveTimer(timer, [](const SelectionKeeper::Saved&) {});
        session->setSourceDir(folder);
        session->listPhotos(pattern());
        const auto opened = session->openSelection([](const std::string&) { return false; });
        session->namesShown(opened.names);
        session->opened();
        return *session;
    }
    std::string pattern() const { return folder + "/*.JPG"; }
    // Every file of the folder and of its rejects' folder, with its bytes.
    std::map<std::string, std::string> files() const
    {
        // Only the names in kFiles are looked for, in both places. A file that is in neither is
        // missing from the map, so a lost file shows as a smaller size, while newly written
        // sidecars do not show at all.
        std::map<std::string, std::string> found;
        for (const std::string sub : { "", "_rejected/" })
            for (const char* name : kFiles) {
                struct stat st { };
                // Existence is tested apart from reading, because an empty result from readBytes()
                // alone would not tell a missing file from an empty one.
                if (::lstat((folder + "/" + sub + name).c_str(), &st) == 0)
                    found[sub + name] = readBytes(folder + "/" + sub + name);
            }
        return found;
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> shown;
        for (const std::string& path : session->photoList())
            shown.push_back(afterLastSeparator(path));
        return shown;
    }
    std::string selectFile()
    {
        // Saving first makes the bytes on disk match what the session holds, so the tests compare
        // the file and not only memory.
        EXPECT_TRUE(session->save().kept);
        return readBytes(folder + "/SELECT.TXT");
    }

    TempDir temp;
    std::string folder;
    // Declared before the session so that it is destroyed after it; the session's save schedule
    // runs on this timer.
    test::ManualTimer timer;
    std::unique_ptr<SortingSession> session;
};

TEST_F(SessionSidecarsTest, ShotsMovedAsideTakeTheirTicksAlongAndOneUndoBringsEverythingBack)
{
    // Shot 6 is ticked in category 6 from the start and shots 1 and 3 join it below. The move
    // therefore takes three shots with 3 + 2 + 1 = 6 files.
    SortingSession& s = open({ "SELECT_01_NAME=keep", "SELECT_06_NAME=reject", "0000=1000000000", "0004=0100000000",
        "0006=0000010000" });
    ASSERT_EQ(names(), (std::vector<std::string> { "IMG_0000.JPG", "IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG",
                           "IMG_0004.JPG", "IMG_0005.JPG", "RAW_9.NEF" }));
    // The rejects are ticked as one step, so that taking back the move leaves that step to undo.
    s.setCategory(6, true, { 1, 3 });
    const std::string original = selectFile();
    const auto before = files();

    struct Stage {
        const char* what;
        std::function<void()> run;
        std::vector<std::string> names;
        std::vector<std::string> keys; // the photo key lines of the saved SELECT.TXT
        bool aside;
    };
    const std::vector<std::string> movedNames { "IMG_0000.JPG", "IMG_0002.JPG", "IMG_0004.JPG", "IMG_0005.JPG" };
    // Keys count positions in the list, so they close up after the move: IMG_0004.JPG was photo 4,
    // is now third, and its tick goes from key 0004 to 0002.
    const std::vector<std::string> movedKeys { "0000=1000000000", "0002=0100000000" };
    const std::vector<std::string> allNames { "IMG_0000.JPG", "IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG",
        "IMG_0004.JPG", "IMG_0005.JPG", "RAW_9.NEF" };
    // The keys stand in the order they entered the file, not by number: 0001 and 0003 were added
    // by the ticks above, after the three lines from opening.
    const std::vector<std::string> allKeys { "0000=1000000000", "0004=0100000000", "0006=0000010000",
        "0001=0000010000", "0003=0000010000" };
    // Each stage starts from the state the one before it left, so their order matters.
    const Stage stages[] = {
        { "moved aside",
            [&] {
                const auto moved = s.moveAside(6, pattern());
                EXPECT_TRUE(moved.done);
                EXPECT_EQ(moved.shots, 3);
                EXPECT_EQ(moved.files, 6);
                EXPECT_TRUE(moved.message.empty()) << moved.message;
            },
            movedNames, movedKeys, true },
        { "taken back", [&] { EXPECT_TRUE(s.undo().relisted); }, allNames, allKeys, false },
        { "made again", [&] { EXPECT_TRUE(s.redo().relisted); }, movedNames, movedKeys, true },
        { "taken back again", [&] { EXPECT_TRUE(s.undo().relisted); }, allNames, allKeys, false },
        // The step before the move still takes the ticks of the shots that were away.
        { "the ticks taken back", [&] { EXPECT_EQ(s.undo().photos, (std::vector<long long> { 1, 3 })); }, allNames,
            { "0000=1000000000", "0004=0100000000", "0006=0000010000", "0001=0000000000", "0003=0000000000" },
            false },
    };
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.what);
        stage.run();
        EXPECT_EQ(names(), stage.names);
        const std::string bytes = selectFile();
        std::vector<std::string> keys;
        // Drops the category name lines and keeps the photo lines.
        for (const std::string& line : selectFileLines(bytes))
            if (line.rfind("SELECT_", 0) != 0)
                keys.push_back(line);
        EXPECT_EQ(keys, stage.keys);
        const auto now = files();
        // Aside, the same number of files must exist as before, only in another place; taken back,
        // names and bytes must all match.
        if (stage.aside) {
            EXPECT_EQ(now.count("IMG_0001.CR2.xmp"), 0u);
            EXPECT_EQ(now.at("_rejected/IMG_0001.CR2.xmp"), "IMG_0001.CR2.xmp");
            EXPECT_EQ(now.at("_rejected/RAW_9.NEF"), "RAW_9.NEF");
            EXPECT_EQ(now.size(), before.size());
        } else {
            EXPECT_EQ(now, before);
        }
        if (std::string(stage.what) == "taken back") {
            EXPECT_EQ(bytes, original);
        }
    }
}

TEST_F(SessionSidecarsTest, AMoveThatCannotBeMadeChangesNothing)
{
    SortingSession& s = open({ "0001=0000010000" });
    const std::string original = selectFile();
    const auto before = files();
    ::chmod(folder.c_str(), 0555);
    // Without write permission on the folder, its files cannot be renamed out of it.
    const auto moved = s.moveAside(6, pattern());
    ::chmod(folder.c_str(), 0755);
    // Permission was given back before these checks because selectFile() below saves into the same
    // folder.
    EXPECT_FALSE(moved.done);
    EXPECT_NE(moved.message.find(folder), std::string::npos) << moved.message;
    EXPECT_NE(moved.message.find("沒有存取權限"), std::string::npos) << moved.message;
    EXPECT_EQ(files(), before);
    EXPECT_EQ(s.photoList().size(), 7u);
    // A move that failed must not leave a step, or undo would try to bring back files that never
    // left.
    EXPECT_FALSE(s.canUndo());
    EXPECT_EQ(selectFile(), original);
    // Nothing ticked: nothing to move.
    EXPECT_FALSE(s.moveAside(3, pattern()).done);
}

TEST_F(SessionSidecarsTest, TicksNamesAndUndoReachTheSidecarsWhileTheyAreOn)
{
    // The bar in the first name matters: as a subject the name stays whole, while in the
    // hierarchical field it adds a level, "Pelamira|貓|黑".
    SortingSession& s = open({ "SELECT_02_NAME=貓|黑", "SELECT_06_NAME=淘汰" });
    test::ManualTimer sidecarClock;
    test::ManualBackgroundWork writer(true);
    std::vector<std::string> told;
    s.setSidecarWork(sidecarClock, writer, [&](const std::string& message) { told.push_back(message); });
    // A missing or unreadable sidecar gives empty fields here, so a check that expects a value
    // fails instead of dereferencing nothing.
    const auto fieldsOf = [&](const std::string& name) {
        const auto fields = readSidecarFields(readBytes(folder + "/" + name));
        return fields ? *fields : SidecarFields {};
    };

    // Off: nothing is written.
    s.setCategory(2, true, { 0 });
    sidecarClock.advance(SidecarSync::kDelayMs);
    EXPECT_TRUE(readBytes(folder + "/IMG_0000.JPG.xmp").empty());

    // Category 6 is given as the one for rejects, which is what later turns its tick into the
    // rating -1. PerFile naming appends .xmp to the whole file name, as in IMG_0000.JPG.xmp.
    s.setSidecarSettings({ true, 6, SidecarNaming::PerFile });
    s.setCategory(6, true, { 1, 0 });
    sidecarClock.advance(SidecarSync::kDelayMs);
    // Shot 1 had darktable's sidecar beside its raw file: it is garbage here, so it is told and left.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("IMG_0001.CR2.xmp"), std::string::npos);
    EXPECT_EQ(readBytes(folder + "/IMG_0001.CR2.xmp"), "IMG_0001.CR2.xmp");
    EXPECT_TRUE(readBytes(folder + "/IMG_0001.JPG.xmp").empty());
    // Category 2 was ticked while sidecars were off and still appears: a write carries all ticks
    // of the shot, not only the latest change.
    EXPECT_EQ(fieldsOf("IMG_0000.JPG.xmp").hierarchical, (std::vector<std::string> { "Pelamira|貓|黑", "Pelamira|淘汰" }));
    EXPECT_EQ(fieldsOf("IMG_0000.JPG.xmp").rating, "-1");

    // No tick changes here, yet the sidecar of a photo in the category must follow the new name.
    // The old subject goes and the new one comes after the one that stayed.
    s.renameCategory(2, "狗");
    s.endRename();
    sidecarClock.advance(SidecarSync::kDelayMs);
    EXPECT_EQ(fieldsOf("IMG_0000.JPG.xmp").subjects, (std::vector<std::string> { "淘汰", "狗" }));
    // The first undo takes back the name, the second the category 6 ticks of shots 1 and 0.
    EXPECT_TRUE(s.undo().renamed);
    s.undo();
    sidecarClock.advance(SidecarSync::kDelayMs);
    EXPECT_EQ(fieldsOf("IMG_0000.JPG.xmp").subjects, (std::vector<std::string> { "貓|黑" }));
    // Without the reject tick the rating and the pick label are absent again, not set to some
    // neutral value.
    EXPECT_EQ(fieldsOf("IMG_0000.JPG.xmp").rating, std::nullopt);
    EXPECT_EQ(fieldsOf("IMG_0000.JPG.xmp").pickLabel, std::nullopt);
    // The undo changed shot 1 again, but its unreadable sidecar is not told a second time.
    EXPECT_EQ(told.size(), 1u);

    // The whole folder at once: every shot with ticks, the untouched ones get nothing.
    s.setCategory(2, true, { 6 });
    const std::size_t shots = s.writeAllSidecars();
    // The count covers all seven shots of the folder, also those without ticks, for which no file
    // is written.
    EXPECT_EQ(shots, 7u);
    s.settleSidecars();
    EXPECT_EQ(fieldsOf("RAW_9.NEF.xmp").subjects, (std::vector<std::string> { "貓|黑" }));
    EXPECT_TRUE(readBytes(folder + "/IMG_0002.JPG.xmp").empty());
}

} // namespace
} // namespace pelamira
