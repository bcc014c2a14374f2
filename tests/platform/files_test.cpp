/*
 * Runs the file helpers on real files in a temporary folder and checks both their answers and what
 * is left on disk. The first test hands paths with a NUL inside to a table of small functions,
 * each true when its helper refused. The second makes folders beside names already taken. The
 * third lets a competing change happen around a conditional write, through callbacks handed to the
 * writer, and checks whose content survives.
 */
#include "platform/files.h"

#include "platform/app_error.h"
#include "platform/file_descriptor.h"
#include "support/temp_dir.h"
#include "support/tree_walk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pelamira {
namespace {

using test::makeDir;
using test::readBytes;
using test::TempDir;
using test::writeBytes;

// Each function is handed "<folder>/x\0/../victim" or the like: cut at the NUL, the system would
// act on an existing folder or file. Each must refuse, and nothing may change.
TEST(FilesTest, APathHoldingANulNeverReachesTheSystem)
{
    TempDir dir;
    makeDir(dir.file("x"));
    writeBytes(dir.file("victim"), "victim");
    // The NUL is added as a one-character std::string because a plain literal would end at it. Cut
    // there, the path names the folder x, which exists, so isDirectory would answer true if it got
    // through.
    const std::string folderCut = dir.file("x") + std::string(1, '\0') + "/y";
    const std::string fileCut = dir.file("victim") + std::string(1, '\0') + ".new";
    const struct {
        const char* what;
        // True when the helper refused in its own way: a false, empty or negative result, with
        // EINVAL where an error number is given, or an AppError.
        std::function<bool()> refused;
    } cases[] = {
        { "isDirectory", [&] { return !isDirectory(folderCut); } },
        { "isFile", [&] { return !isFile(fileCut); } },
        { "pathExists", [&] { return !pathExists(fileCut); } },
        { "canWriteFolder", [&] { return !canWriteFolder(folderCut); } },
        { "fileStamp", [&] { return !fileStamp(fileCut).has_value(); } },
        { "removeFile", [&] { return !removeFile(fileCut) && errno == EINVAL; } },
        { "makePath", [&] { return !makePath(folderCut + "/z") && errno == EINVAL; } },
        { "openFolder",
            [&] {
                int error = 0;
                return openFolder(folderCut, &error) < 0 && error == EINVAL;
            } },
        { "readWholeFile",
            [&] {
                try {
                    readWholeFile(fileCut);
                } catch (const AppError&) {
                    return true;
                }
                return false;
            } },
        { "writeFileAtomic",
            [&] {
                try {
                    writeFileAtomic(fileCut, "overwritten");
                } catch (const AppError&) {
                    return true;
                }
                return false;
            } },
        { "openFolderBelow",
            [&] {
                const FileDescriptor root(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
                std::string failedAt;
                int error = 0;
                // The length is given because the literal holds a NUL: x, the NUL and the eight
                // characters of /../../z make 10.
                return openFolderBelow(root.get(), std::string("x\0/../../z", 10), &failedAt, &error) < 0
                    && error == EINVAL;
            } },
        { "makeNewFolderAt",
            [&] {
                const FileDescriptor root(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
                std::string made;
                int error = 0;
                return makeNewFolderAt(root.get(), std::string("x\0y", 3), &made, &error) < 0
                    && error == EINVAL;
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.refused());
        // Checked after each case, since all share one folder: damage is then reported under the
        // helper that did it.
        EXPECT_EQ(readBytes(dir.file("victim")), "victim");
        EXPECT_EQ(test::entriesOutside(dir.path(), { dir.file("x"), dir.file("victim") }, ""),
            std::vector<std::string> {});
    }
}

TEST(FilesTest, ANewFolderTakesTheNextFreeNameAndIsAlwaysOneItMade)
{
    TempDir dir;
    const FileDescriptor parent(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
    makeDir(dir.file("out_2"));
    writeBytes(dir.file("out_3"), "a file");
    // A link to nothing still occupies its name, though a check that follows links would call
    // out_4 free.
    ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), dir.file("out_4").c_str()), 0);
    std::vector<std::string> made;
    for (int i = 0; i < 3; ++i) {
        std::string name;
        int error = 0;
        const FileDescriptor folder(makeNewFolderAt(parent.get(), "out", &name, &error));
        ASSERT_GE(folder.get(), 0) << error;
        struct stat byName { };
        struct stat byFd { };
        ASSERT_EQ(::stat(dir.file(name).c_str(), &byName), 0);
        ASSERT_EQ(::fstat(folder.get(), &byFd), 0);
        // The name handed back and the open descriptor must be the same folder; both lie on one
        // file system, so equal inode numbers show it.
        EXPECT_EQ(byName.st_ino, byFd.st_ino);
        made.push_back(name);
    }
    // The first call finds out free. The second finds it taken, passes over out_2 (a folder),
    // out_3 (a file) and out_4 (a link) and makes out_5; the third goes on to out_6.
    EXPECT_EQ(made, (std::vector<std::string> { "out", "out_5", "out_6" }));
    EXPECT_FALSE(pathExists(dir.file("elsewhere")));
    EXPECT_EQ(readBytes(dir.file("out_3")), "a file");

    std::string name;
    int error = 0;
    EXPECT_LT(makeNewFolderAt(parent.get(), "a/b", &name, &error), 0);
    EXPECT_EQ(error, EINVAL);
}

} // namespace
} // namespace pelamira

namespace pelamira {
namespace {

// The file is replaced only while it is the one expected; any other version at the path (renamed
// over it, written in place, or new) stays, and nothing of the write is left behind. The other
// program may strike before the writer looks at the file or in the moment between that look and
// the rename: neither may cost its version.
TEST(FilesTest, AWriteIfUnchangedNeverReplacesAnotherVersion)
{
    test::TempDir dir;
    const std::string path = dir.file("SELECT.TXT");
    struct Case {
        const char* what;
        bool fileBefore;
        std::function<void()> change;
        bool replaced;
    };
    // The change in place also alters the size, from 4 bytes for the old text to 7, so the two
    // versions differ in more than their times.
    const std::vector<Case> cases = {
        { "untouched", true, [] {}, true },
        { "renamed over", true,
            [&] {
                test::writeBytes(dir.file("other"), "theirs\n");
                ASSERT_EQ(::rename(dir.file("other").c_str(), path.c_str()), 0);
            },
            false },
        { "written in place, another size", true, [&] { test::writeBytes(path, "longer\n"); }, false },
        { "removed: nothing to lose", true, [&] { ::unlink(path.c_str()); }, true },
        { "made where there was none", false, [&] { test::writeBytes(path, "theirs\n"); }, false },
    };
    for (const bool afterTheLook : { false, true }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (afterTheLook ? ", after the look" : ", before the look"));
            ::unlink(path.c_str());
            if (c.fileBefore)
                test::writeBytes(path, "old\n");
            const auto expected = fileIdentity(path);
            ASSERT_EQ(expected.has_value(), c.fileBefore);
            // Read straight after the change, so it holds the bytes that a refused write must
            // leave in place.
            std::string seen;
            const std::function<void()> change = [&] {
                c.change();
                seen = test::readBytes(path);
            };
            // The fourth argument runs before the writer looks at the file, the fifth between that
            // look and the rename; an empty one leaves that moment alone.
            const auto written = afterTheLook
                ? writeFileAtomicIfUnchanged(path, "new\n", expected, {}, change)
                : writeFileAtomicIfUnchanged(path, "new\n", expected, change);
            EXPECT_EQ(written.has_value(), c.replaced);
            EXPECT_EQ(test::readBytes(path), c.replaced ? "new\n" : seen);
            // The identity returned is that of the file now at the path, so it can serve as the
            // expected one for a later write.
            if (written)
                EXPECT_EQ(written, fileIdentity(path));
            // One entry is right in every case: SELECT.TXT is there after either outcome, and the
            // file named other was renamed onto it.
            int entries = 0;
            for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
                ++entries;
            EXPECT_EQ(entries, 1) << "a temporary file left behind";
        }
    }

    // A file where none was expected is another program's.
    test::writeBytes(path, "theirs\n");
    EXPECT_FALSE(writeFileAtomicIfUnchanged(path, "new\n", std::nullopt));
    EXPECT_EQ(test::readBytes(path), "theirs\n");
}

} // namespace
} // namespace pelamira
