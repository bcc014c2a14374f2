/*
 * Checks how keywords and ratings get into XMP sidecars, first by direct calls on files in a
 * temporary folder, then through SidecarSync. The direct tests pass a shot's files and choices to
 * writeShotSidecars, or one path to writeSidecar, and compare the outcome with the disk, in places
 * down to inode and mode. In the sync test changed shots are reported by number, and a lambda
 * turns the numbers into jobs for the writer. Timer and writer are driven by hand there, so no
 * step depends on real time.
 */
#include "sidecars/sidecar_files.h"

#include "support/manual_background_work.h"
#include "support/manual_timer.h"
#include "support/temp_dir.h"
#include "sidecars/sidecar_sync.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelamira {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

std::vector<std::string> subjectsOf(const std::string& path)
{
    const auto fields = readSidecarFields(readBytes(path));
    // The marker keeps bytes that do not parse apart from a sidecar without keywords, which gives
    // an empty list.
    return fields ? fields->subjects : std::vector<std::string> { "<no XMP>" };
}

// The folder's file names, the sidecar writer's temporary files included.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened skips the loop and gives an empty list. The order is whatever
    // readdir yields, so callers compare only the count.
    while (dir) {
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    if (dir)
        ::closedir(dir);
    return names;
}

TEST(SidecarFilesTest, NewSidecarsAreNamedByEitherSchemeAndExistingOnesAreUpdatedWhateverTheirNames)
{
    struct Case {
        const char* what;
        std::vector<std::string> present; // sidecars there before (with a foreign keyword)
        SidecarNaming naming;
        std::vector<std::string> written;
    };
    // The naming matters only when no sidecar exists: PerFile then makes one for each image, Base
    // a single shared one. A sidecar already there is updated instead, and none is added, even if
    // its name follows the other scheme.
    const Case cases[] = {
        { "none, after each file", {}, SidecarNaming::PerFile, { "IMG_1.JPG.xmp", "IMG_1.CR2.xmp" } },
        { "none, after the base", {}, SidecarNaming::Base, { "IMG_1.xmp" } },
        { "darktable's beside the raw", { "IMG_1.CR2.xmp" }, SidecarNaming::Base, { "IMG_1.CR2.xmp" } },
        { "Lightroom's", { "IMG_1.xmp" }, SidecarNaming::PerFile, { "IMG_1.xmp" } },
        { "all three", { "IMG_1.xmp", "IMG_1.CR2.xmp", "IMG_1.JPG.xmp" }, SidecarNaming::PerFile,
            { "IMG_1.xmp", "IMG_1.CR2.xmp", "IMG_1.JPG.xmp" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeBytes(dir.file("IMG_1.JPG"), "jpeg");
        writeBytes(dir.file("IMG_1.CR2"), "raw");
        // Another program's sidecar with a keyword of its own.
        const std::string foreign = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                                    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                                    "rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:subject><rdf:Bag>"
                                    "<rdf:li>theirs</rdf:li></rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>";
        for (const std::string& name : c.present)
            writeBytes(dir.file(name), foreign);
        // The listing saw none of them: the sidecars on disk are found all the same.
        const SidecarJob job { { dir.file("IMG_1.JPG"), dir.file("IMG_1.CR2") }, {}, { { "貓" }, false } };
        const auto outcomes = writeShotSidecars(job, c.naming);
        ASSERT_EQ(outcomes.size(), c.written.size());
        // The outcomes may come in any order, so each expected path is looked up among them. As
        // the counts are equal and the expected paths differ, no other path can slip in.
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            EXPECT_EQ(outcomes[i].kind, SidecarOutcome::Kind::Written);
            const std::string path = dir.file(c.written[i]);
            EXPECT_NE(std::find_if(outcomes.begin(), outcomes.end(), [&](const auto& o) { return o.path == path; }),
                outcomes.end());
            // The foreign keyword must survive and come first, with the chosen one after it.
            const std::vector<std::string> expected = c.present.empty() ? std::vector<std::string> { "貓" }
                                                                        : std::vector<std::string> { "theirs", "貓" };
            EXPECT_EQ(subjectsOf(path), expected);
        }
        // Two images plus the sidecars, so 2 + 3 = 5 in the last case; a leftover temporary file
        // would raise the count.
        EXPECT_EQ(namesIn(dir.path()).size(), 2 + c.written.size());
        // Again: nothing changes, nothing is written.
        for (const auto& outcome : writeShotSidecars(job, c.naming))
            EXPECT_EQ(outcome.kind, SidecarOutcome::Kind::Unchanged);
    }
    // A shot without choices and without sidecars gets none.
    TempDir dir;
    writeBytes(dir.file("A.JPG"), "jpeg");
    EXPECT_TRUE(writeShotSidecars({ { dir.file("A.JPG") }, {}, {} }, SidecarNaming::PerFile).empty());
    EXPECT_EQ(namesIn(dir.path()).size(), 1u);
}

TEST(SidecarFilesTest, ALinkGarbageOrAReadOnlySidecarIsLeftAsItIs)
{
    TempDir dir;
    // Editing empty bytes gives a fresh valid sidecar, so the first case's link leads to a file
    // that could well be updated if it were followed.
    writeBytes(dir.file("elsewhere.xmp"), editSidecar({}, { { "x" }, false }).bytes);
    const std::string target = readBytes(dir.file("elsewhere.xmp"));
    struct Case {
        const char* what;
        // Returns void because gtest's ASSERT macros return without a value; a failure leaves only
        // this function, not the test.
        std::function<void(const std::string&)> make;
        SidecarOutcome::Kind kind;
    };
    const Case cases[] = {
        { "a symbolic link to a sidecar",
            [&](const std::string& path) { ASSERT_EQ(::symlink(dir.file("elsewhere.xmp").c_str(), path.c_str()), 0); },
            SidecarOutcome::Kind::Refused },
        { "a dangling link", [&](const std::string& path) { ASSERT_EQ(::symlink("nowhere.xmp", path.c_str()), 0); },
            SidecarOutcome::Kind::Refused },
        { "garbage", [](const std::string& path) { writeBytes(path, "\x89PNG not xmp at all"); },
            SidecarOutcome::Kind::Unparsable },
        { "a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
            SidecarOutcome::Kind::Refused },
        { "read-only",
            [](const std::string& path) {
                // The folder stays writable, so renaming a new file over this one would succeed
                // despite its mode. Failed is expected because the file's own mode has to be
                // respected.
                writeBytes(path, editSidecar({}, { { "old" }, false }).bytes);
                ::chmod(path.c_str(), 0444);
            },
            SidecarOutcome::Kind::Failed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share this path, so the unlink at the end of the loop must free it for the
        // next one. IMG.JPG itself is never created.
        const std::string path = dir.file("IMG.JPG.xmp");
        c.make(path);
        struct stat before { };
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        // Only a regular file is read: opening the FIFO for reading would block, as nothing writes
        // to it.
        const std::string bytes = S_ISREG(before.st_mode) ? readBytes(path) : std::string();
        const auto outcomes = writeShotSidecars({ { dir.file("IMG.JPG") }, {}, { { "new" }, true } }, SidecarNaming::PerFile);
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].kind, c.kind);
        struct stat after { };
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        // The same inode shows that no new file took the name, which equal bytes alone would not
        // prove.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (S_ISREG(before.st_mode)) {
            EXPECT_EQ(readBytes(path), bytes);
        }
        // A write through the link would show up here. This file and the one made by the case are
        // the two names counted below.
        EXPECT_EQ(readBytes(dir.file("elsewhere.xmp")), target);
        // No temporary file stays behind.
        EXPECT_EQ(namesIn(dir.path()).size(), 2u);
        ::unlink(path.c_str());
    }
}

TEST(SidecarFilesTest, AnUpdateKeepsTheSidecarsPermissionsAndWritesThroughNoLink)
{
    TempDir dir;
    const std::string path = dir.file("IMG.JPG.xmp");
    writeBytes(path, editSidecar({}, { { "old" }, false }).bytes);
    ::chmod(path.c_str(), 0640);
    // The last argument says whether a missing sidecar may be created; this one exists, so false
    // does not stop the update.
    const SidecarOutcome outcome = writeSidecar(path, { { "new" }, false }, false);
    EXPECT_EQ(outcome.kind, SidecarOutcome::Kind::Written);
    struct stat st { };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits. A file written anew and put in place has a mode of its
    // own, so 0640 must be carried over.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // A keyword that editSidecar put in gives way to the new choice, unlike the foreign one in the
    // first test, which stays.
    EXPECT_EQ(subjectsOf(path), (std::vector<std::string> { "new" }));
    // Not there and not to be created: nothing.
    EXPECT_EQ(writeSidecar(dir.file("none.xmp"), { { "a" }, false }, false).kind, SidecarOutcome::Kind::Unchanged);
    EXPECT_FALSE(test::readBytes(dir.file("none.xmp")).size());
}

TEST(SidecarSyncTest, ChangedShotsAreWrittenOnTheWriterSoonAfterAndProblemsAreToldOncePerOpening)
{
    TempDir dir;
    for (const char* name : { "A.JPG", "B.JPG", "C.JPG" })
        writeBytes(dir.file(name), "jpeg");
    writeBytes(dir.file("C.JPG.xmp"), "not xmp");
    test::ManualTimer timer;
    test::ManualBackgroundWork writer;
    std::vector<std::string> told;
    std::vector<SidecarChoices> choices { { { "a" }, false }, { { "b" }, true }, { { "c" }, false } };
    // Shot 0 stands for A.JPG and 2 for C.JPG. The choices are read when the jobs are asked for,
    // so a later edit of the vector reaches the next write. Both dir and choices are declared
    // before sync and so outlive it.
    SidecarSync sync(timer, writer, [&](const std::vector<long long>& shots) {
        std::vector<SidecarJob> jobs;
        for (const long long shot : shots)
            jobs.push_back({ { dir.file(std::string(1, static_cast<char>('A' + shot)) + ".JPG") }, {},
                choices[static_cast<std::size_t>(shot)] });
        return jobs;
    });
    sync.setTold([&](const std::string& message) { told.push_back(message); });
    // A is reported twice before the delay ends, yet counts as one written sidecar in the tally
    // below.
    sync.changed(0);
    sync.changed(2);
    sync.changed(0);
    // Waiting for the delay already counts as not idle, although the writer has no work yet.
    EXPECT_FALSE(sync.idle());
    // One millisecond short of the delay nothing may start; the next one hands the work over.
    timer.advance(SidecarSync::kDelayMs - 1);
    EXPECT_FALSE(writer.busy());
    timer.advance(1);
    // The writing waits for the writer's thread; nothing was written on this one.
    ASSERT_TRUE(writer.busy());
    EXPECT_TRUE(readBytes(dir.file("A.JPG.xmp")).empty());
    writer.finish();
    EXPECT_TRUE(sync.idle());
    EXPECT_EQ(subjectsOf(dir.file("A.JPG.xmp")), (std::vector<std::string> { "a" }));
    EXPECT_EQ(readBytes(dir.file("C.JPG.xmp")), "not xmp");
    // Only the problem with C is told, by its path; A's success brings no message.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(dir.file("C.JPG.xmp")), std::string::npos);
    EXPECT_EQ(sync.tally().written, 1);

    // The same garbage again is not told again; after the folder is opened anew it is.
    choices[2] = { { "c2" }, false };
    sync.changed(2);
    sync.changed(1);
    // The timer is not advanced nor the writer finished by hand: settle brings the pending writes
    // to their end itself, which reading B's sidecar below relies on.
    sync.settle();
    EXPECT_EQ(told.size(), 1u);
    // The flag set in B's choices comes out as the rating -1.
    EXPECT_EQ(readSidecarFields(readBytes(dir.file("B.JPG.xmp")))->rating, "-1");
    // Opening the folder clears the memory of told problems, so C's garbage, still on disk, raises
    // the count from 1 to 2.
    sync.folderOpened();
    sync.changed(2);
    sync.settle();
    EXPECT_EQ(told.size(), 2u);
    EXPECT_TRUE(sync.idle());
}

} // namespace
} // namespace pelamira
