/*
 * Finds, edits and writes the XMP sidecars of shots. prepareSidecar reads and edits in memory and
 * decides whether anything needs writing; commitSidecar then puts the bytes on disk through a
 * temporary file. writeSidecar and writeShotSidecars do both in turn on the calling thread, while
 * writeSidecarBatch hands the commits to a second thread through a bounded queue. A job updates
 * the sidecars a shot has, and new ones are made only when it has none and there is a choice to
 * record.
 */
#include "sidecars/sidecar_files.h"

#include "platform/file_descriptor.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/regular_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace pelamira {

namespace {

// Sidecars read and changed ahead of the one being written.
constexpr std::size_t kBatchQueue = 32;

// 0 when written; else the errno. `replace`: the file at the path is replaced (a rename never
// follows a link put there meanwhile, it replaces it); else EEXIST when anything is there.
int writeAtomically(const std::string& path, const std::string& bytes, mode_t mode, bool replace)
{
    std::string folder = folderPart(path);
    // In the same folder as the target, since a rename cannot cross file systems. mkostemp
    // replaces the X's with a unique ending.
    std::string temp = folder + "." + afterLastSeparator(path) + ".XXXXXX";
    FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return errno;
    int error = 0;
    // mkostemp creates the file with mode 0600, so the wanted mode is set explicitly. The sync
    // comes before the rename so that a crash does not leave the final name on data that never
    // reached the disk.
    if (::fchmod(fd.get(), mode) != 0 || !writeAll(fd.get(), bytes.data(), bytes.size())
        || ::fsync(fd.get()) != 0)
        error = errno;
    // A failing close counts too, but does not hide an earlier error.
    if (fd.close() != 0 && error == 0)
        error = errno;
    if (error == 0 && replace) {
        if (::rename(temp.c_str(), path.c_str()) == 0)
            return 0;
        error = errno;
    } else if (error == 0) {
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        error = errno;
        // A file system without the flag: a hard link is never made over anything either.
        if (error == EINVAL || error == ENOSYS)
            error = ::link(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
    }
    ::unlink(temp.c_str());
    // Zero here means the hard link was made; the temporary name was then still there and had to
    // be unlinked as well.
    return error;
}

} // namespace

SidecarJob sidecarJob(const Shot& shot, SidecarChoices choices)
{
    SidecarJob job;
    // The JPEG goes first because the front file gives the extension-less sidecar name; without a
    // JPEG the first raw does.
    if (!shot.jpeg.empty())
        job.files.push_back(shot.jpeg);
    job.files.insert(job.files.end(), shot.raws.begin(), shot.raws.end());
    job.listed = shot.sidecars;
    job.choices = std::move(choices);
    return job;
}

std::vector<std::string> existingSidecars(const std::vector<std::string>& files, const std::vector<std::string>& listed)
{
    std::vector<std::string> found;
    const auto add = [&](const std::string& path) {
        // For "IMG_1.JPG" and "IMG_1.CR2" the names tried after the listed ones are "IMG_1.xmp",
        // "IMG_1.JPG.xmp" and "IMG_1.CR2.xmp". A path found twice is kept once, so no sidecar is
        // edited twice in a job.
        if (std::find(found.begin(), found.end(), path) == found.end() && pathExists(path))
            found.push_back(path);
    };
    for (const std::string& path : listed)
        add(path);
    if (!files.empty())
        add(replaceExtension(files.front(), ".xmp"));
    for (const std::string& file : files)
        add(file + ".xmp");
    return found;
}

std::vector<std::string> newSidecarPaths(const std::vector<std::string>& files, SidecarNaming naming)
{
    if (files.empty())
        return {};
    if (naming == SidecarNaming::Base)
        return { replaceExtension(files.front(), ".xmp") };
    std::vector<std::string> paths;
    for (const std::string& file : files)
        paths.push_back(file + ".xmp");
    return paths;
}

PreparedSidecar prepareSidecar(const std::string& path, const SidecarChoices& choices, bool create)
{
    PreparedSidecar prepared;
    prepared.outcome.path = path;
    prepared.choices = choices;
    prepared.create = create;
    SidecarOutcome& outcome = prepared.outcome;
    const RegularFile file = openRegularFile(path, Links::Refuse);
    if (!file && file.error == ENOENT) {
        // Without `create` a missing sidecar is no error: nothing is written and the outcome keeps
        // its default kind.
        if (!create)
            return prepared;
        SidecarEdit edit = editSidecar({}, choices);
        prepared.write = edit.changed;
        prepared.bytes = std::move(edit.bytes);
        prepared.mode = newFileMode();
        // Makes the commit fail with EEXIST if a file appears at the path before it, instead of
        // overwriting that file.
        prepared.replace = false;
        return prepared;
    }
    if (!file) {
        outcome.kind
            = file.error == ELOOP || file.error == EINVAL ? SidecarOutcome::Kind::Refused : SidecarOutcome::Kind::Failed;
        outcome.error = file.error;
        return prepared;
    }
    struct stat st { };
    if (::fstat(file.fd.get(), &st) != 0) {
        outcome.kind = SidecarOutcome::Kind::Failed;
        outcome.error = errno;
        return prepared;
    }
    // Checked before the buffer is allocated, so the limit also bounds the memory taken.
    if (static_cast<std::uint64_t>(file.size) > kMaxSidecarBytes) {
        outcome.kind = SidecarOutcome::Kind::Unparsable;
        return prepared;
    }
    std::string bytes(static_cast<std::size_t>(file.size), '\0');
    const long long got = readAt(file.fd.get(), bytes.data(), bytes.size(), 0);
    if (got < 0) {
        outcome.kind = SidecarOutcome::Kind::Failed;
        outcome.error = errno;
        return prepared;
    }
    // The file may have become shorter since its size was taken; the unread zero bytes must not
    // reach the parser.
    bytes.resize(static_cast<std::size_t>(got));
    SidecarEdit edit = editSidecar(bytes, choices);
    if (!edit.parsed) {
        outcome.kind = SidecarOutcome::Kind::Unparsable;
        return prepared;
    }
    // Comes before the permission check, so a read-only sidecar that already holds the choices is
    // not reported as failed.
    if (!edit.changed)
        return prepared;
    // A read-only sidecar stays as it is, also for a user (root) whom the system would let write.
    if ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) {
        outcome.kind = SidecarOutcome::Kind::Failed;
        outcome.error = EACCES;
        return prepared;
    }
    prepared.write = true;
    prepared.bytes = std::move(edit.bytes);
    // Keeps the permission bits of the old file and drops the file type, which st_mode also holds.
    prepared.mode = st.st_mode & 07777;
    prepared.replace = true;
    return prepared;
}

SidecarOutcome commitSidecar(PreparedSidecar prepared)
{
    if (!prepared.write)
        return prepared.outcome;
    const int error = writeAtomically(prepared.outcome.path, prepared.bytes, prepared.mode, prepared.replace);
    // A sidecar that another program made while this one was being made: it is read and changed.
    if (error == EEXIST && !prepared.replace) {
        // Prepared afresh from the file now there, with `create` off: if it has gone again,
        // nothing is written. There is no third attempt.
        PreparedSidecar again = prepareSidecar(prepared.outcome.path, prepared.choices, false);
        if (!again.write)
            return again.outcome;
        const int second = writeAtomically(again.outcome.path, again.bytes, again.mode, again.replace);
        again.outcome.kind = second == 0 ? SidecarOutcome::Kind::Written : SidecarOutcome::Kind::Failed;
        again.outcome.error = second;
        return again.outcome;
    }
    prepared.outcome.kind = error == 0 ? SidecarOutcome::Kind::Written : SidecarOutcome::Kind::Failed;
    prepared.outcome.error = error;
    return prepared.outcome;
}

SidecarOutcome writeSidecar(const std::string& path, const SidecarChoices& choices, bool create)
{
    return commitSidecar(prepareSidecar(path, choices, create));
}

namespace {

// The sidecars of a job, each read and changed (not written yet).
void prepareJob(const SidecarJob& job, SidecarNaming naming, const std::function<void(PreparedSidecar)>& take)
{
    std::vector<std::string> paths = existingSidecars(job.files, job.listed);
    // Decided once for the whole job, before any of its sidecars is written, so files made for the
    // first path cannot change the choice for the next.
    const bool create = paths.empty();
    if (create) {
        // With no choices there is no reason to make a sidecar, but existing ones are still
        // edited, since they may hold earlier choices.
        if (job.choices.empty())
            return;
        paths = newSidecarPaths(job.files, naming);
    }
    for (const std::string& path : paths)
        take(prepareSidecar(path, job.choices, create));
}

} // namespace

std::vector<SidecarOutcome> writeSidecarBatch(
    const std::vector<SidecarJob>& jobs, SidecarNaming naming, const std::function<void()>& jobDone)
{
    std::vector<SidecarOutcome> outcomes;
    // Guards the queue, `finished` and, while the committer runs, the outcomes.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<PreparedSidecar> queue;
    bool finished = false;
    // The disk's part (the temporary file, its sync and the rename) runs beside the reading and
    // changing, which the XMP toolkit's one lock keeps to one thread at a time.
    std::thread committer([&] {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            // `finished` alone does not end the thread: it leaves only once the queue is empty, so
            // everything queued is still committed.
            changed.wait(held, [&] { return finished || !queue.empty(); });
            if (queue.empty())
                return;
            PreparedSidecar next = std::move(queue.front());
            queue.pop_front();
            changed.notify_all();
            // Released during the disk work, so that the next sidecars can be queued meanwhile.
            held.unlock();
            SidecarOutcome outcome;
            // An exception leaving a thread's function would end the program, so it becomes a
            // failed outcome.
            try {
                outcome = commitSidecar(std::move(next));
            } catch (const std::exception&) {
                outcome.kind = SidecarOutcome::Kind::Failed;
                outcome.error = ENOMEM;
            }
            held.lock();
            outcomes.push_back(std::move(outcome));
        }
    });
    // The committer ends and is waited for on every way out, an exception (no memory) included.
    struct Finish {
        std::mutex& lock;
        std::condition_variable& changed;
        bool& finished;
        std::thread& committer;
        ~Finish()
        {
            {
                // Held while the flag is set, so the committer cannot miss it between its test and
                // its sleep; released before the join, because the committer needs the lock to
                // end.
                const std::lock_guard<std::mutex> held(lock);
                finished = true;
                changed.notify_all();
            }
            committer.join();
        }
    };
    {
        // Its block closes before the return, so the committer has been joined and the outcomes
        // are complete when they are handed back.
        const Finish finish { lock, changed, finished, committer };
        for (const SidecarJob& job : jobs) {
            prepareJob(job, naming, [&](PreparedSidecar prepared) {
                std::unique_lock<std::mutex> held(lock);
                // Waits while 32 prepared sidecars are queued, which bounds the memory held when
                // the disk is slower than the editing.
                changed.wait(held, [&] { return queue.size() < kBatchQueue; });
                queue.push_back(std::move(prepared));
                changed.notify_all();
            });
            // Tells that the job's sidecars are prepared and queued; the last of them may not be
            // on disk yet.
            if (jobDone)
                jobDone();
        }
    }
    return outcomes;
}

std::vector<SidecarOutcome> writeShotSidecars(const SidecarJob& job, SidecarNaming naming)
{
    std::vector<SidecarOutcome> outcomes;
    prepareJob(job, naming,
        [&](PreparedSidecar prepared) { outcomes.push_back(commitSidecar(std::move(prepared))); });
    return outcomes;
}

} // namespace pelamira
