#include "platform/file_copy.h"
#include "platform/system_reason.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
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
    return systemReason(error);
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
        const std::string copy = dir.file("copy" + std::to_string(size) + ".jpg");
        writeBytes(dir.file("photo.jpg"), bytes);
        std::string reason = "untouched";
        ASSERT_TRUE(copyFile(dir.file("photo.jpg"), copy, &reason));
        EXPECT_EQ(reason, "untouched");
        EXPECT_EQ(readBytes(copy), bytes);
        EXPECT_EQ(readBytes(dir.file("photo.jpg")), bytes);
    }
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

TEST_F(FileCopyTest, TheCopyHasOrdinaryPermissionsAndThePhotosModificationTime)
{
    writeBytes(dir.file("photo.jpg"), "bytes");
    ASSERT_EQ(::chmod(dir.file("photo.jpg").c_str(), 0400), 0);
    const timespec old[2] = { { 978307200, 0 }, { 978307200, 123456789 } }; // 2001-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("photo.jpg").c_str(), old, 0), 0);

    const mode_t savedMask = ::umask(022);
    const bool copied = copyFile(dir.file("photo.jpg"), dir.file("copy.jpg"), nullptr);
    ::umask(savedMask);

    ASSERT_TRUE(copied);
    const struct stat st = statOf(dir.file("copy.jpg"));
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_mtim.tv_sec, 978307200);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(statOf(dir.file("photo.jpg")).st_mode & 07777, 0400u);
}

struct RefusedCopy {
    const char* what;
    std::function<void(const TempDir&)> prepare;
    const char* source;
    const char* destination;
    int error; // the error number given back; its text is in the reason unless it is 0 or EEXIST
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
            "a.jpg", "copy.jpg", EEXIST, "A", "<folder>" },
        { "an earlier copy, longer than this one",
            [](const TempDir& d) {
                writeBytes(d.file("a.jpg"), "short");
                writeBytes(d.file("copy.jpg"), "an earlier and longer copy");
            },
            "a.jpg", "copy.jpg", EEXIST, "short", "an earlier and longer copy" },
        { "a destination that is the source under another name",
            [](const TempDir& d) {
                writeBytes(d.file("a.jpg"), "AAAA");
                ASSERT_EQ(::link(d.file("a.jpg").c_str(), d.file("copy.jpg").c_str()), 0);
            },
            "a.jpg", "copy.jpg", EEXIST, "AAAA", "AAAA" },
        { "a destination that is a link to another file (read here through the link)",
            [](const TempDir& d) {
                writeBytes(d.file("a.jpg"), "A");
                writeBytes(d.file("victim.txt"), "V");
                ASSERT_EQ(::symlink(d.file("victim.txt").c_str(), d.file("copy.jpg").c_str()), 0);
            },
            "a.jpg", "copy.jpg", EEXIST, "A", "V" },
        { "a destination that is a link to nothing yet",
            [](const TempDir& d) {
                writeBytes(d.file("a.jpg"), "A");
                ASSERT_EQ(::symlink(d.file("planted.txt").c_str(), d.file("copy.jpg").c_str()), 0);
            },
            "a.jpg", "copy.jpg", EEXIST, "A", "" },
        // Cut at the NUL, these would copy "a.jpg" onto "b.jpg" and "b.jpg" onto "a.jpg".
        { "a source path holding a NUL",
            [](const TempDir& d) {
                writeBytes(d.file("a.jpg"), "A");
                writeBytes(d.file("b.jpg"), "B");
            },
            "a.jpg\\0.x", "c.jpg", EINVAL, "A", "" },
        { "a destination path holding a NUL",
            [](const TempDir& d) {
                writeBytes(d.file("a.jpg"), "A");
                writeBytes(d.file("b.jpg"), "B");
            },
            "a.jpg", "b.jpg\\0.x", EINVAL, "A", "B" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        c.prepare(d);
        // The table's texts are C strings: "\\0" in them stands for a NUL inside the path.
        const auto withNul = [&d](const char* name) {
            std::string path = d.file(name);
            if (const auto at = path.find("\\0"); at != std::string::npos)
                path.replace(at, 2, std::string(1, '\0'));
            return path;
        };
        std::string reason;
        int error = -1;
        EXPECT_FALSE(copyFile(withNul(c.source), withNul(c.destination), &reason, &error));
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(error, c.error);
        if (c.error != 0 && c.error != EEXIST) {
            EXPECT_NE(reason.find(errorText(c.error)), std::string::npos) << reason;
        }
        // What the system would have taken for the path.
        const auto cut
            = [](const char* name) { return std::string(name).substr(0, std::string(name).find("\\0")); };
        EXPECT_EQ(whatIsAt(d.file(cut(c.source))), c.sourceAfter);
        EXPECT_EQ(whatIsAt(d.file(cut(c.destination))), c.destinationAfter);
        EXPECT_FALSE(exists(d.file("planted.txt")));
        EXPECT_FALSE(exists(d.file("c.jpg")));
    }
}

// The storage refuses bytes part-way (a file size limit stands in for a full disk, which root
// could otherwise write past): the copy reports it and removes what it had written.
TEST_F(FileCopyTest, ACopyThatStopsPartWayLeavesNoPartialFile)
{
    const std::string big = noiseBytes(3 * 1024 * 1024, 5);
    writeBytes(dir.file("photo.jpg"), big);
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

// In a mount namespace of its own (a user namespace gives one without privileges where the kernel
// allows it), mounts a small tmpfs at `where` and runs `body` there; the child's exit status is
// body's result, kNoFileSystem when no file system could be made.
constexpr int kNoFileSystem = 77;
int onSmallFileSystem(const std::string& where, const char* size, const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return kNoFileSystem;
    if (child == 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWNS) != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                ::_exit(kNoFileSystem);
            const auto put = [](const char* file, const std::string& text) {
                const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
                const bool ok
                    = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
                if (fd >= 0)
                    ::close(fd);
                return ok;
            };
            put("/proc/self/setgroups", "deny");
            if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
                || !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
                ::_exit(kNoFileSystem);
        }
        // The test's mount stays in this namespace, whatever the host's propagation.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                   (std::string("size=") + size).c_str())
                != 0)
            ::_exit(kNoFileSystem);
        ::_exit(body());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A real full disk: the copy says ENOSPC, removes its partial file (the space is free again: a
// smaller photo still fits) and leaves what was there.
TEST_F(FileCopyTest, AFullDiskIsToldAsSuchAndLeavesNoPartialFile)
{
    writeBytes(dir.file("big.jpg"), noiseBytes(1024 * 1024, 9));
    writeBytes(dir.file("small.jpg"), noiseBytes(200 * 1024, 10));
    const std::string small = dir.file("small-fs");
    makeDir(small);
    const int result = onSmallFileSystem(small, "512k", [&] {
        writeBytes(small + "/earlier.jpg", "earlier");
        std::string reason;
        int error = 0;
        if (copyFile(dir.file("big.jpg"), small + "/big.jpg", &reason, &error))
            return 1;
        if (error != ENOSPC || reason.find(errorText(ENOSPC)) == std::string::npos)
            return 2;
        if (exists(small + "/big.jpg"))
            return 3;
        if (!copyFile(dir.file("small.jpg"), small + "/small.jpg", nullptr)
            || readBytes(small + "/small.jpg") != readBytes(dir.file("small.jpg")))
            return 4;
        return readBytes(small + "/earlier.jpg") == "earlier" ? 0 : 5;
    });
    if (result == kNoFileSystem)
        GTEST_SKIP() << "no small file system could be mounted here (neither root nor user namespaces)";
    EXPECT_EQ(result, 0) << "1: reported success, 2: not told as ENOSPC, 3: partial file left, "
                            "4: the space was not freed, 5: an existing file changed";
}

} // namespace
} // namespace pelamira
