#include "platform/files.h"

#include "platform/app_error.h"
#include "platform/paths.h"

#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace pelamira {

namespace {

const char kCannotCreate[] = "Unable to create file \"%s\"";

} // namespace

bool isSystemPath(std::string_view path)
{
    return path.find('\0') == std::string_view::npos;
}

bool isDirectory(const std::string& path)
{
    struct stat st { };
    return !path.empty() && isSystemPath(path) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& path)
{
    struct stat st { };
    return !path.empty() && isSystemPath(path) && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool pathExists(const std::string& path)
{
    struct stat st { };
    return !path.empty() && isSystemPath(path) && ::lstat(path.c_str(), &st) == 0;
}

bool writeAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool canWriteFolder(const std::string& path)
{
    return isDirectory(path) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

std::string readWholeFile(const std::string& path)
{
    FileDescriptor fd(isSystemPath(path) ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1);
    struct stat st { };
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode))
        throw AppError(formatMessage("Unable to open file \"%s\"", path));
    std::string bytes;
    if (st.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw AppError(formatMessage("Unable to open file \"%s\"", path));
        if (n == 0)
            break;
        bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return bytes;
}

namespace {

FileIdentity identityOf(const struct stat& st)
{
    return FileIdentity { static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
        FileStamp { static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
            static_cast<std::int64_t>(st.st_mtim.tv_nsec) } };
}

struct AtomicOptions {
    std::optional<mode_t> mode;
    bool checked = false;
    const std::optional<FileIdentity>* expected = nullptr;
    const std::function<void()>* beforeCheck = nullptr;
    const std::function<void()>* beforeRename = nullptr;
};

// The last look at the file leaves a moment before the rename in which another program's version
// could still land there, to be written over unseen. So the new file is swapped with whatever is
// at the path in one step, and what comes out is looked at: only the version expected goes (or
// none, when there was no file); any other is swapped back, and a version that the other program
// put there even in that moment is left where it lands rather than removed. True when the path
// holds the new file, false when it was left to the other program's; nullopt when the file
// system cannot swap or refuse to replace, for the plain rename to do.
std::optional<bool> replaceIfStill(const std::string& temp, const std::string& path,
    const std::optional<FileIdentity>& expected, const FileIdentity& ours)
{
    const auto unsupported = [] { return errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP; };
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        // Looked at as the path was (through a link the user made, if it is one).
        if (expected && fileIdentity(temp) == *expected) {
            ::unlink(temp.c_str());
            return true;
        }
        ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE);
        if (fileIdentity(temp) == ours)
            ::unlink(temp.c_str());
        return false;
    }
    if (errno == ENOENT) {
        // Nothing there to lose, unless a file is made there before this rename.
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST) {
            ::unlink(temp.c_str());
            return false;
        }
    }
    if (unsupported())
        return std::nullopt;
    ::unlink(temp.c_str());
    throw AppError(formatMessage(kCannotCreate, path));
}

std::optional<FileIdentity> writeAtomic(const std::string& path, const std::string& bytes, const AtomicOptions& options)
{
    if (!isSystemPath(path))
        throw AppError(formatMessage(kCannotCreate, path));
    mode_t mode = newFileMode();
    struct stat st { };
    if (options.mode) {
        // A file the program keeps for itself: whatever else is there (a planted link, FIFO or
        // device) is replaced by the rename, which never follows it. Only a folder stays.
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            throw AppError(formatMessage(kCannotCreate, path));
    } else if (::stat(path.c_str(), &st) == 0) {
        // A read-only file stays protected even for a user (root) whom the kernel would let write.
        if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)
            throw AppError(formatMessage(kCannotCreate, path));
        mode = st.st_mode & 07777;
    }
    if (options.mode)
        mode = *options.mode;

    std::string folder = folderPart(path);
    if (folder.empty())
        folder = ".";
    std::string temp = folder + "." + afterLastSeparator(path) + ".XXXXXX";
    FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        throw AppError(formatMessage(kCannotCreate, path));

    struct stat written { };
    // Its identity is taken from the descriptor: after the rename the path may already hold another
    // program's file, which must not be taken for this one.
    const bool ok = ::fchmod(fd.get(), mode) == 0 && writeAll(fd.get(), bytes.data(), bytes.size())
        && ::fsync(fd.get()) == 0 && ::fstat(fd.get(), &written) == 0;
    if (fd.close() != 0 || !ok) {
        ::unlink(temp.c_str());
        throw AppError("Stream write error");
    }
    if (options.checked) {
        if (options.beforeCheck && *options.beforeCheck)
            (*options.beforeCheck)();
        const auto now = fileIdentity(path);
        if (now && now != *options.expected) {
            ::unlink(temp.c_str());
            return std::nullopt;
        }
        if (options.beforeRename && *options.beforeRename)
            (*options.beforeRename)();
        if (const auto replaced = replaceIfStill(temp, path, *options.expected, identityOf(written)))
            return *replaced ? std::optional(identityOf(written)) : std::nullopt;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw AppError(formatMessage(kCannotCreate, path));
    }
    return identityOf(written);
}

} // namespace

void writeFileAtomic(const std::string& path, const std::string& bytes)
{
    writeAtomic(path, bytes, {});
}

void writeFileAtomic(const std::string& path, const std::string& bytes, unsigned mode)
{
    AtomicOptions options;
    options.mode = static_cast<mode_t>(mode);
    writeAtomic(path, bytes, options);
}

std::optional<FileIdentity> writeFileAtomicIfUnchanged(const std::string& path, const std::string& bytes,
    const std::optional<FileIdentity>& expected, const std::function<void()>& beforeCheck,
    const std::function<void()>& beforeRename)
{
    AtomicOptions options;
    options.checked = true;
    options.expected = &expected;
    options.beforeCheck = &beforeCheck;
    options.beforeRename = &beforeRename;
    return writeAtomic(path, bytes, options);
}

std::optional<FileIdentity> fileIdentity(const std::string& path)
{
    struct stat st { };
    if (path.empty() || !isSystemPath(path) || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return std::nullopt;
    return identityOf(st);
}

bool FileStamp::modifiedAfter(const FileStamp& other) const
{
    return modifiedSeconds != other.modifiedSeconds ? modifiedSeconds > other.modifiedSeconds
                                                    : modifiedNanoseconds > other.modifiedNanoseconds;
}

std::optional<FileStamp> fileStamp(const std::string& path)
{
    struct stat st { };
    if (path.empty() || !isSystemPath(path) || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return std::nullopt;
    return FileStamp { static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
        static_cast<std::int64_t>(st.st_mtim.tv_nsec) };
}

bool setModeNoFollow(const std::string& path, unsigned mode)
{
    if (!isSystemPath(path))
        return false;
    return ::fchmodat(AT_FDCWD, path.c_str(), static_cast<mode_t>(mode), AT_SYMLINK_NOFOLLOW) == 0;
}

bool isLeftTemporaryName(std::string_view name, bool hidden)
{
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || name.size() - dot != 7 || dot == 0)
        return false;
    for (const char c : name.substr(dot + 1)) {
        const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alphanumeric)
            return false;
    }
    return hidden ? name.front() == '.' && dot > 1 : name.front() != '.';
}

bool removeFile(const std::string& path)
{
    if (!isSystemPath(path)) {
        errno = EINVAL;
        return false;
    }
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

int openFolderBelow(int rootFd, std::string_view relative, std::string* failedAt, int* error)
{
    if (!isSystemPath(relative)) {
        *failedAt = std::string(relative);
        *error = EINVAL;
        return -1;
    }
    FileDescriptor current(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    if (current.get() < 0) {
        *failedAt = std::string();
        *error = errno;
        return -1;
    }
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = start;
        while (end < relative.size() && !isPathSeparator(relative[end]))
            ++end;
        if (end > start) {
            const std::string component(relative.substr(start, end - start));
            // A link that is already there is not replaced: mkdirat reports it as existing, and the
            // open below refuses it.
            if (::mkdirat(current.get(), component.c_str(), 0777) != 0 && errno != EEXIST) {
                *failedAt = std::string(relative.substr(0, end));
                *error = errno;
                return -1;
            }
            FileDescriptor next(
                ::openat(current.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (next.get() < 0) {
                int cause = errno;
                struct stat st { };
                if (::fstatat(current.get(), component.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                    && S_ISLNK(st.st_mode))
                    cause = ELOOP;
                *failedAt = std::string(relative.substr(0, end));
                *error = cause;
                return -1;
            }
            current = std::move(next);
        }
        start = end + 1;
    }
    return current.release();
}

namespace {

bool makePathWith(const std::string& path, mode_t mode)
{
    if (path.empty() || !isSystemPath(path)) {
        errno = path.empty() ? ENOENT : EINVAL;
        return false;
    }
    if (isDirectory(path))
        return true;
    std::string current;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        const auto next = path.find(kPathSeparator, pos);
        const auto end = next == std::string::npos ? path.size() : next;
        current = path.substr(0, end);
        if (!current.empty() && !isDirectory(current)) {
            if (::mkdir(current.c_str(), mode) != 0 && errno != EEXIST)
                return false;
        }
        if (next == std::string::npos)
            break;
        pos = next + 1;
    }
    return isDirectory(path);
}

} // namespace

bool makePath(const std::string& path)
{
    return makePathWith(path, 0777);
}

bool makePrivatePath(const std::string& path)
{
    return makePathWith(path, kPrivateFolderMode);
}

int openFolder(const std::string& path, int* error)
{
    if (!isSystemPath(path)) {
        *error = EINVAL;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        *error = errno;
    return fd;
}

int makeNewFolderAt(int parentFd, const std::string& name, std::string* madeName, int* error)
{
    if (!isSystemPath(name) || name.empty() || name.find(kPathSeparator) != std::string::npos) {
        *error = EINVAL;
        return -1;
    }
    // Far more than any number of copies in one second; a bound only so that a folder that
    // answers "exists" to every name cannot hold the caller for ever.
    constexpr int kMostTries = 10000;
    for (int k = 1; k <= kMostTries; ++k) {
        std::string candidate = k == 1 ? name : name + "_" + std::to_string(k);
        if (::mkdirat(parentFd, candidate.c_str(), 0777) != 0) {
            if (errno == EEXIST)
                continue;
            *error = errno;
            return -1;
        }
        // Not following a link: the name was made here a moment ago, and anything else in its
        // place now was put there by someone else.
        const int fd = ::openat(parentFd, candidate.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            *error = errno;
            return -1;
        }
        *madeName = std::move(candidate);
        return fd;
    }
    *error = EEXIST;
    return -1;
}

} // namespace pelamira
