/*
 * Checks, on real files in a temporary folder, that moving shots into the _rejected subfolder and
 * back loses and overwrites nothing. Each test writes small files whose bytes tell them apart,
 * hands moveAside the shots as groups of paths, and compares what is on disk afterwards. Its
 * outcome feeds moveBack: the list of moves, and whether the subfolder was made for them. treeOf
 * takes the snapshots for the first two tests, and the second swaps in its own mover to make a
 * rename fail at a chosen call.
 */
#include "sidecars/reject_move.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <map>

namespace pelamira {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

// Every file below the folder (one level of subfolders) with its bytes, by path from the folder.
std::map<std::string, std::string> treeOf(const std::string& folder)
{
    std::map<std::string, std::string> tree;
    for (const std::string& sub : { std::string(), std::string("_rejected/") }) {
        // Only these names are looked for, so a file under another name goes unseen; a case that
        // leads to a new name must add it here.
        for (const char* name : { "A.JPG", "A.CR2", "A.CR2.xmp", "B.JPG", "B.xmp", "C.JPG", "A_2.JPG", "A_2.CR2",
                 "A_2.CR2.xmp", "A_3.JPG", "A_3.CR2", "A_3.CR2.xmp", "B_2.JPG", "B_2.xmp" }) {
            struct stat st { };
            const std::string path = folder + "/" + sub + name;
            // lstat does not follow a link at the path itself, so even a dangling link counts as
            // present.
            if (::lstat(path.c_str(), &st) == 0)
                tree[sub + name] = readBytes(path);
        }
    }
    return tree;
}

TEST(RejectMoveTest, ShotsMoveAsideWholeUnderFreeNamesAndComeBackByteForByte)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& folder)> before;
        std::map<std::string, std::string> aside; // the tree after the move
        // Files asked for that were no longer on disk: they are counted, but do not make the move
        // fail.
        int vanished;
    };
    // C.JPG is in no shot passed to moveAside, so it stays where it is in each case.
    const std::map<std::string, std::string> moved { { "C.JPG", "c" }, { "_rejected/A.JPG", "a" },
        { "_rejected/A.CR2", "araw" }, { "_rejected/A.CR2.xmp", "axmp" }, { "_rejected/B.JPG", "b" },
        { "_rejected/B.xmp", "bxmp" } };
    const Case cases[] = {
        { "a folder of its own", [](const std::string&) {}, moved, 0 },
        { "names taken: the whole shot takes the next free one",
            [](const std::string& folder) {
                // A is taken by the old A.JPG, and A_2 by a lone A_2.CR2.xmp although A_2.JPG is
                // free. A number must be free for all files of the shot, so the three become A_3;
                // B clashes with nothing and keeps its name.
                test::makeDir(folder + "/_rejected");
                writeBytes(folder + "/_rejected/A.JPG", "old a");
                writeBytes(folder + "/_rejected/A_2.CR2.xmp", "old a2");
            },
            { { "C.JPG", "c" }, { "_rejected/A.JPG", "old a" }, { "_rejected/A_2.CR2.xmp", "old a2" },
                { "_rejected/A_3.JPG", "a" }, { "_rejected/A_3.CR2", "araw" }, { "_rejected/A_3.CR2.xmp", "axmp" },
                { "_rejected/B.JPG", "b" }, { "_rejected/B.xmp", "bxmp" } },
            0 },
        { "a file vanished", [](const std::string& folder) { ::unlink((folder + "/B.xmp").c_str()); },
            { { "C.JPG", "c" }, { "_rejected/A.JPG", "a" }, { "_rejected/A.CR2", "araw" },
                { "_rejected/A.CR2.xmp", "axmp" }, { "_rejected/B.JPG", "b" } },
            1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string folder = dir.path();
        for (const auto& [name, bytes] : std::map<std::string, std::string> { { "A.JPG", "a" }, { "A.CR2", "araw" },
                 { "A.CR2.xmp", "axmp" }, { "B.JPG", "b" }, { "B.xmp", "bxmp" }, { "C.JPG", "c" } })
            writeBytes(folder + "/" + name, bytes);
        c.before(folder);
        // Taken after the case's own change: with B.xmp deleted, the tree to get back to has no
        // B.xmp either.
        const auto before = treeOf(folder);
        const MoveOutcome aside = moveAside(folder,
            { { folder + "/A.JPG", folder + "/A.CR2", folder + "/A.CR2.xmp" }, { folder + "/B.JPG", folder + "/B.xmp" } });
        ASSERT_FALSE(aside.failed) << aside.failureMessage(false);
        EXPECT_EQ(treeOf(folder), c.aside);
        EXPECT_EQ(static_cast<int>(aside.vanished.size()), c.vanished);
        const MoveOutcome back = moveBack(aside.moved, aside.madeFolder);
        ASSERT_FALSE(back.failed) << back.failureMessage(true);
        EXPECT_EQ(treeOf(folder), before);
        struct stat st { };
        // The subfolder must be gone again if the move made it, and must stay if it was there
        // before, as in the second case.
        EXPECT_EQ(::stat((folder + "/_rejected").c_str(), &st) == 0, !aside.madeFolder);
    }
}

TEST(RejectMoveTest, AMoveThatFailsPutsBackWhatItMovedAndSaysWhichFileAndWhy)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& folder)> before;
        int failAtCall; // the mover's call that fails (0: none is made to)
        // A path below the folder; when empty, the failed file is not compared, and an empty
        // reason is likewise skipped.
        std::string failedFile;
        std::string reason;
    };
    // Mode 0555 still lets the snapshots list and read the files, but no entry can be made in the
    // folder; this needs an ordinary user, as root is not bound by the mode. The link leads to a
    // real directory, so a check that follows it would take it for a usable subfolder.
    const Case cases[] = {
        { "a read-only folder", [](const std::string& folder) { ::chmod(folder.c_str(), 0555); }, 0, "", "沒有存取權限" },
        { "a link in the rejects' place",
            [](const std::string& folder) { ::symlink("/tmp", (folder + "/_rejected").c_str()); }, 0, "/_rejected", "" },
        { "the disk fails half-way", [](const std::string&) {}, 4, "/B.JPG", "輸入／輸出錯誤" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string folder = dir.path();
        for (const char* name : { "A.JPG", "A.CR2", "A.CR2.xmp", "B.JPG", "B.xmp" })
            writeBytes(folder + "/" + name, name);
        c.before(folder);
        int calls = 0;
        const FileMover mover = [&](int from, const std::string& fromName, int to, const std::string& toName) {
            // Calls 1 to 3 move A's files, so failing call 4 hits B.JPG. The count then runs past
            // 4, so later calls reach the real rename and can put A's files back.
            if (++calls == c.failAtCall)
                return EIO;
            return renameWithoutReplacing(from, fromName, to, toName);
        };
        const auto before = treeOf(folder);
        const MoveOutcome outcome = moveAside(folder,
            { { folder + "/A.JPG", folder + "/A.CR2", folder + "/A.CR2.xmp" }, { folder + "/B.JPG", folder + "/B.xmp" } },
            mover);
        ::chmod(folder.c_str(), 0755);
        // The mode was set back before any check, since a folder left at 0555 would not let its
        // files be deleted.
        EXPECT_TRUE(outcome.failed);
        // Both lists empty means the undo was complete: nothing is left aside for a later
        // moveBack.
        EXPECT_TRUE(outcome.moved.empty());
        EXPECT_TRUE(outcome.notPutBack.empty());
        EXPECT_EQ(treeOf(folder), before);
        const std::string message = outcome.failureMessage(false);
        if (!c.failedFile.empty()) {
            EXPECT_EQ(outcome.failedFile, folder + c.failedFile);
        }
        EXPECT_NE(message.find(outcome.failedFile), std::string::npos) << message;
        if (!c.reason.empty()) {
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
        EXPECT_NE(message.find("放回原處"), std::string::npos) << message;
    }
}

TEST(RejectMoveTest, MovingBackNeverGoesOverAFileThatTookTheName)
{
    TempDir dir;
    const std::string folder = dir.path();
    // Each file holds its own name, so the bytes show which file ended up at a path.
    for (const char* name : { "A.JPG", "A.CR2", "B.JPG" })
        writeBytes(folder + "/" + name, name);
    const MoveOutcome aside = moveAside(folder, { { folder + "/A.JPG", folder + "/A.CR2" }, { folder + "/B.JPG" } });
    ASSERT_FALSE(aside.failed);
    writeBytes(folder + "/B.JPG", "a new B");
    const MoveOutcome back = moveBack(aside.moved, aside.madeFolder);
    EXPECT_TRUE(back.failed);
    // The file named is the one that could not leave the subfolder, not the newcomer holding its
    // place.
    EXPECT_EQ(back.failedFile, folder + "/_rejected/B.JPG");
    EXPECT_NE(back.failureMessage(true).find("已經移回的檔案又放回"), std::string::npos);
    // Nothing came back: the move stays whole, to be taken back later.
    EXPECT_EQ(readBytes(folder + "/B.JPG"), "a new B");
    EXPECT_EQ(readBytes(folder + "/_rejected/B.JPG"), "B.JPG");
    EXPECT_EQ(readBytes(folder + "/_rejected/A.JPG"), "A.JPG");
    // An empty read stands for a missing file, since the A.JPG written above has bytes.
    EXPECT_TRUE(readBytes(folder + "/A.JPG").empty());
}

} // namespace
} // namespace pelamira
