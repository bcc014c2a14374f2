#include "platform/file_copy.h"

#include "platform/file_descriptor.h"
#include "platform/files.h"
#include "platform/system_reason.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <system_error>
#include <vector>

namespace pelamira {

namespace {

const char kCannotOpenSource[] = "無法開啟來源檔";
const char kSourceNotAFile[] = "來源不是一般檔案";
const char kCannotCreateDestination[] = "無法建立目的檔";
const char kDestinationExists[] = "目的位置已有同名的檔案或資料夾，不會覆寫";
const char kDestinationIsLink[] = "目的檔是符號連結，不會寫入";
const char kCopyStopped[] = "複製中途失敗";

// The system's text is left out where `what` already says all of it (an existing destination).
bool fail(std::string* reason, int* errorOut, const char* what, int error)
{
    if (errorOut)
        *errorOut = error;
    if (reason) {
        *reason = what;
        if (error != 0 && error != EEXIST)
            *reason += "：" + systemReason(error);
    }
    return false;
}

// The kernel refuses a copy method with these for the pair of files (another file system, a file
// system without support, a filter that blocks the call); the next method may still work.
bool methodRefused(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP
        || error == EPERM;
}

// Large enough to need few calls, small enough for every kernel's size_t/ssize_t checks.
constexpr std::size_t kChunk = std::size_t { 1 } << 30;

enum class Step { Done, Refused, Failed };

// Each method moves bytes from the current offset of `in` to the current offset of `out`, so a
// later method carries on where an earlier one was refused.
//
// A method that reports the end before it has moved a byte is not trusted with it: some file
// systems (procfs and the like) give a size of 0 or an early end to the kernel's copy paths for
// files that do hold bytes. The next method then looks again, and read() has the last word.
// Runs one kernel copy call (copy_file_range or sendfile, each moving up to kChunk bytes) until
// the end of the source.
template <typename KernelCopy> Step copyWithKernel(int* error, KernelCopy copyChunk)
{
    bool copied = false;
    for (;;) {
        const ssize_t n = copyChunk();
        if (n > 0) {
            copied = true;
            continue;
        }
        if (n == 0)
            return copied ? Step::Done : Step::Refused;
        if (errno == EINTR)
            continue;
        *error = errno;
        return methodRefused(errno) ? Step::Refused : Step::Failed;
    }
}

Step copyWithReadWrite(int in, int out, int* error)
{
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *error = errno;
            return Step::Failed;
        }
        if (got == 0)
            return Step::Done;
        const char* data = buffer.data();
        std::size_t left = static_cast<std::size_t>(got);
        while (left > 0) {
            const ssize_t put = ::write(out, data, left);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                // A write that takes nothing without an error means the storage is full.
                *error = put < 0 ? errno : ENOSPC;
                return Step::Failed;
            }
            data += put;
            left -= static_cast<std::size_t>(put);
        }
    }
}

} // namespace

bool copyFile(const std::string& source, const std::string& destination, std::string* reason, int* error)
{
    return copyFileAt(source, AT_FDCWD, destination, reason, error);
}

bool copyFileAt(
    const std::string& source, int folderFd, const std::string& name, std::string* reason, int* errorOut)
{
    if (!isSystemPath(source))
        return fail(reason, errorOut, kCannotOpenSource, EINVAL);
    if (!isSystemPath(name))
        return fail(reason, errorOut, kCannotCreateDestination, EINVAL);
    // O_NONBLOCK keeps a FIFO at the source from hanging the open; regular files ignore it.
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0)
        return fail(reason, errorOut, kCannotOpenSource, errno);
    struct stat sourceStat { };
    if (::fstat(in.get(), &sourceStat) != 0)
        return fail(reason, errorOut, kCannotOpenSource, errno);
    if (!S_ISREG(sourceStat.st_mode))
        return fail(reason, errorOut, kSourceNotAFile, S_ISDIR(sourceStat.st_mode) ? EISDIR : 0);

    // O_EXCL fails for any name that exists, a link included (which it never follows): what was
    // there, planted or an earlier copy, stays untouched, and the source itself cannot be emptied
    // through a hard link to it.
    FileDescriptor out(
        ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (out.get() < 0) {
        const int cause = errno;
        struct stat there { };
        if ((cause == EEXIST || cause == ELOOP)
            && ::fstatat(folderFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(there.st_mode))
            return fail(reason, errorOut, kDestinationIsLink, EEXIST);
        if (cause == EEXIST)
            return fail(reason, errorOut, kDestinationExists, EEXIST);
        return fail(reason, errorOut, kCannotCreateDestination, cause);
    }
    struct stat made { };
    const bool madeKnown = ::fstat(out.get(), &made) == 0;

    // A photo is read once from start to end: a larger read-ahead helps when it is not cached.
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    int error = 0;
    const int from = in.get();
    const int to = out.get();
    Step step
        = copyWithKernel(&error, [=] { return ::copy_file_range(from, nullptr, to, nullptr, kChunk, 0); });
    if (step == Step::Refused)
        step = copyWithKernel(&error, [=] { return ::sendfile(to, from, nullptr, kChunk); });
    if (step == Step::Refused)
        step = copyWithReadWrite(in.get(), out.get(), &error);

    // The copy is the photo as it was taken: a file manager sorting by date shows it where the
    // photo stands.
    const timespec times[2] = { { 0, UTIME_OMIT }, sourceStat.st_mtim };
    if (step == Step::Done && ::futimens(out.get(), times) != 0) {
        error = errno;
        step = Step::Failed;
    }
    if (out.close() != 0 && step == Step::Done) {
        error = errno;
        step = Step::Failed;
    }
    if (step != Step::Done) {
        // Only the file this call made goes: one that took its place meanwhile is someone else's.
        struct stat now { };
        if (madeKnown && ::fstatat(folderFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0
            && now.st_dev == made.st_dev && now.st_ino == made.st_ino)
            ::unlinkat(folderFd, name.c_str(), 0);
        return fail(reason, errorOut, kCopyStopped, error);
    }
    return true;
}

} // namespace pelamira
