#include "platform/file_copy.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/magic.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <string>

namespace pelamira {
namespace {

using test::makeDir;
using test::readBytes;
using test::TempDir;
using test::writeBytes;

// Bytes that no copy method can get right by accident: no runs, not a multiple of any chunk size.
std::string noiseBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

bool exists(const std::string& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0;
}

struct stat statOf(const std::string& path)
{
    struct stat st { };
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// "" when nothing is there, "<folder>" for a folder, else the bytes.
std::string whatIsAt(const std::string& path)
{
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0)
        return "";
    return S_ISDIR(st.st_mode) ? "<folder>" : readBytes(path);
}

std::string errorText(int error)
{
    return std::strerror(error);
}

class FileCopyTest : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(FileCopyTest, CopiesEveryByteOfALargeFileAndOfAnEmptyOne)
{
    for (const std::size_t size : { std::size_t { 5 * 1024 * 1024 + 123 }, std::size_t { 0 } }) {
        SCOPED_TRACE(size);
        const std::string bytes = noiseBytes(size, 7);
        writeBytes(dir.file("photo.jpg"), bytes);
        std::string reason = "untouched";
        ASSERT_TRUE(copyFile(dir.file("photo.jpg"), dir.file("copy.jpg"), &reason));
        EXPECT_EQ(reason, "untouched");
        EXPECT_EQ(readBytes(dir.file("copy.jpg")), bytes);
        EXPECT_EQ(readBytes(dir.file("photo.jpg")), bytes);
    }
}

TEST_F(FileCopyTest, OverwritesAnExistingLongerDestination)
{
    writeBytes(dir.file("photo.jpg"), "short");
    writeBytes(dir.file("copy.jpg"), noiseBytes(100000, 3));
    ASSERT_TRUE(copyFile(dir.file("photo.jpg"), dir.file("copy.jpg"), nullptr));
    EXPECT_EQ(readBytes(dir.file("copy.jpg")), "short");
}

// Sources that the kernel's copy paths do not handle alike: a file on another file system, and a
// procfs file that reports a size of 0 although it holds text.
TEST_F(FileCopyTest, CopiesFromOtherFileSystemsAndFilesOfUnknownSize)
{
    const std::string version = readBytes("/proc/version");
    ASSERT_FALSE(version.empty());
    ASSERT_EQ(statOf("/proc/version").st_size, 0);
    ASSERT_TRUE(copyFile("/proc/version", dir.file("version"), nullptr));
    EXPECT_EQ(readBytes(dir.file("version")), version);

    struct statfs fs { };
    if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC)
        GTEST_SKIP() << "no tmpfs at /dev/shm to copy across file systems from";
    const std::string shmFile = "/dev/shm/pelamira-file-copy-" + std::to_string(::getpid());
    const std::string bytes = noiseBytes(3 * 1024 * 1024 + 7, 11);
    writeBytes(shmFile, bytes);
    const bool copied = copyFile(shmFile, dir.file("across.jpg"), nullptr);
    ::unlink(shmFile.c_str());
    ASSERT_TRUE(copied);
    EXPECT_EQ(readBytes(dir.file("across.jpg")), bytes);
}

TEST_F(FileCopyTest, TheCopyHasOrdinaryPermissionsAndTheTimeOfCopying)
{
    writeBytes(dir.file("photo.jpg"), "bytes");
    ASSERT_EQ(::chmod(dir.file("photo.jpg").c_str(), 0400), 0);
    const timespec old[2] = { { 978307200, 0 }, { 978307200, 0 } }; // 2001-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("photo.jpg").c_str(), old, 0), 0);

    const mode_t savedMask = ::umask(022);
    const std::time_t before = std::time(nullptr);
    const bool copied = copyFile(dir.file("photo.jpg"), dir.file("copy.jpg"), nullptr);
    const std::time_t after = std::time(nullptr);
    ::umask(savedMask);

    ASSERT_TRUE(copied);
    const struct stat st = statOf(dir.file("copy.jpg"));
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_GE(st.st_mtime, before);
    EXPECT_LE(st.st_mtime, after);
    EXPECT_EQ(statOf(dir.file("photo.jpg")).st_mode & 07777, 0400u);
}

struct RefusedCopy {
    const char* what;
    std::function<void(const TempDir&)> prepare;
    const char* source;
    const char* destination;
    int error; // the system's error text the reason must end with; 0 for none
    // What is at the source and at the destination afterwards (see whatIsAt).
    const char* sourceAfter;
    const char* destinationAfter;
};

TEST_F(FileCopyTest, RefusesWithAReasonAndLeavesNoCopy)
{
    const RefusedCopy cases[] = {
        { "a source that is gone", [](const TempDir&) {}, "gone.jpg", "copy.jpg", ENOENT, "", "" },
        { "a source that is a folder", [](const TempDir& d) { makeDir(d.file("folder.jpg")); }, "folder.jpg",
            "copy.jpg", EISDIR, "<folder>", "" },
        { "a missing destination folder", [](const TempDir& d) { writeBytes(d.file("a.jpg"), "A"); }, "a.jpg",
            "missing/copy.jpg", ENOENT, "A", "" },
        { "a folder in the destination's place",
            [](const TempDir& d) {
                writeBytes(d.file("a.jpg"), "A");
                makeDir(d.file("copy.jpg"));
            },
            "a.jpg", "copy.jpg", EISDIR, "A", "<folder>" },
        { "a destination that is the source under another name",
            [](const TempDir& d) {
                writeBytes(d.file("a.jpg"), "AAAA");
                ASSERT_EQ(::link(d.file("a.jpg").c_str(), d.file("copy.jpg").c_str()), 0);
            },
            "a.jpg", "copy.jpg", 0, "AAAA", "AAAA" },
        { "a destination that is a link to another file (read here through the link)",
            [](const TempDir& d) {
                writeBytes(d.file("a.jpg"), "A");
                writeBytes(d.file("victim.txt"), "V");
                ASSERT_EQ(::symlink(d.file("victim.txt").c_str(), d.file("copy.jpg").c_str()), 0);
            },
            "a.jpg", "copy.jpg", 0, "A", "V" },
        { "a destination that is a link to nothing yet",
            [](const TempDir& d) {
                writeBytes(d.file("a.jpg"), "A");
                ASSERT_EQ(::symlink(d.file("planted.txt").c_str(), d.file("copy.jpg").c_str()), 0);
            },
            "a.jpg", "copy.jpg", 0, "A", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        c.prepare(d);
        std::string reason;
        EXPECT_FALSE(copyFile(d.file(c.source), d.file(c.destination), &reason));
        EXPECT_FALSE(reason.empty());
        if (c.error != 0) {
            EXPECT_NE(reason.find(errorText(c.error)), std::string::npos) << reason;
        }
        EXPECT_EQ(whatIsAt(d.file(c.source)), c.sourceAfter);
        EXPECT_EQ(whatIsAt(d.file(c.destination)), c.destinationAfter);
        EXPECT_FALSE(exists(d.file("planted.txt")));
    }
}

// The storage refuses bytes part-way (a file size limit stands in for a full disk, which root
// could otherwise write past): the copy reports it and removes what it had written, also when it
// was replacing an earlier copy.
TEST_F(FileCopyTest, ACopyThatStopsPartWayLeavesNoPartialFile)
{
    const std::string big = noiseBytes(3 * 1024 * 1024, 5);
    writeBytes(dir.file("photo.jpg"), big);
    for (const bool earlierCopy : { false, true }) {
        SCOPED_TRACE(earlierCopy ? "replacing an earlier copy" : "a new copy");
        if (earlierCopy)
            writeBytes(dir.file("copy.jpg"), "earlier");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit { 1024 * 1024, 1024 * 1024 };
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(3);
            std::string reason;
            const bool copied = copyFile(dir.file("photo.jpg"), dir.file("copy.jpg"), &reason);
            ::_exit(copied ? 1 : reason.find(errorText(EFBIG)) == std::string::npos ? 2 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported success, 2: reason without the error, 3: no limit";
        EXPECT_FALSE(exists(dir.file("copy.jpg")));
        EXPECT_EQ(readBytes(dir.file("photo.jpg")), big);
    }
}

} // namespace
} // namespace pelamira
