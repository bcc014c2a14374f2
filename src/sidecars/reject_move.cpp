/*
 * Moves the files of shots into the rejects' subfolder and back by renaming them. Both directions
 * record each rename that succeeded; when one fails, that record is played backwards and whatever
 * cannot return is listed with its reason. A file already gone is noted and passed over, not taken
 * as a failure. Folders are opened first and names are resolved against their descriptors.
 */
#include "sidecars/reject_move.h"

#include "formats/raw_names.h"
#include "platform/file_descriptor.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system_reason.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pelamira {

namespace {

// A link counts as present even when its target is gone, since its name is taken all the same.
// Only ENOENT means absent; other errors do not.
bool absentAt(int folder, const std::string& name)
{
    struct stat st { };
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// A folder that no one may write into is read-only for the move, whatever the system would let
// this user (root) do.
int writableFolder(int folder)
{
    struct stat st { };
    if (::fstat(folder, &st) != 0)
        return errno;
    // The write bits of owner, group and others together: mode 0555 gives EACCES, 0755 passes.
    return (st.st_mode & 0222) == 0 ? EACCES : 0;
}

// The name with the shot's base name followed by "_<n>" (n from 2), or as it is for n 1.
std::string numbered(const std::string& name, const std::string& base, int n)
{
    // With base "IMG_1" and n 2, "IMG_1.CR2.xmp" becomes "IMG_1_2.CR2.xmp"; a name that does not
    // begin with the base gets "_2" at its very end.
    if (n == 1 || name.compare(0, base.size(), base) != 0)
        return n == 1 ? name : name + "_" + std::to_string(n);
    return base + "_" + std::to_string(n) + name.substr(base.size());
}

struct OpenFolder {
    FileDescriptor fd { -1 };
    int error = 0;
};

OpenFolder openPath(const std::string& path)
{
    OpenFolder folder;
    int error = 0;
    folder.fd = FileDescriptor(openFolder(path, &error));
    folder.error = folder.fd.get() < 0 ? error : 0;
    return folder;
}

// Renames the files back from their `to` to their `from`; the ones that fail are listed.
void undoMoves(const std::vector<MovedFile>& moved, const FileMover& mover, std::vector<std::string>& notPutBack)
{
    // Newest first, the reverse of the order in which they were made. A failure does not end the
    // loop, so the remaining files still get their chance to return.
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        const OpenFolder from = openPath(folderPart(it->to));
        const OpenFolder to = openPath(folderPart(it->from));
        const int error = from.error ? from.error
            : to.error               ? to.error
                                     : mover(from.fd.get(), afterLastSeparator(it->to), to.fd.get(), afterLastSeparator(it->from));
        if (error != 0)
            notPutBack.push_back(it->to + "：" + systemReason(error));
    }
}

} // namespace

int renameWithoutReplacing(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName)
{
    if (::renameat2(fromFolder, fromName.c_str(), toFolder, toName.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    // These two errors can mean that the flag or the call is not supported; any other is the real
    // answer, EEXIST for a taken name included.
    if (error != EINVAL && error != ENOSYS)
        return error;
    // A file system without the flag: the name is looked at right before.
    if (!absentAt(toFolder, toName))
        return EEXIST;
    return ::renameat(fromFolder, fromName.c_str(), toFolder, toName.c_str()) == 0 ? 0 : errno;
}

std::string rejectsFolder(const std::string& folder)
{
    return withoutTrailingSeparators(folder) + kPathSeparator + kRejectFolderName;
}

MoveOutcome moveAside(const std::string& folder, const std::vector<std::vector<std::string>>& shots, const FileMover& mover)
{
    MoveOutcome outcome;
    const std::string rejectsPath = rejectsFolder(folder);
    // Shared way out: `outcome` is captured by reference, so the files moved so far are known
    // here. The folder is removed only when this move made it and no file was left in it by a
    // failed return.
    const auto fail = [&](const std::string& file, int error) {
        outcome.failed = true;
        outcome.failedFile = file;
        outcome.error = error;
        undoMoves(outcome.moved, mover, outcome.notPutBack);
        outcome.moved.clear();
        if (outcome.madeFolder && outcome.notPutBack.empty())
            ::rmdir(rejectsPath.c_str());
        return outcome;
    };
    const OpenFolder source = openPath(folder);
    if (source.error)
        return fail(folder, source.error);
    if (const int error = writableFolder(source.fd.get()))
        return fail(folder, error);
    // Asked before the folder is opened, because opening makes it when missing and the answer
    // would be lost.
    outcome.madeFolder = absentAt(source.fd.get(), kRejectFolderName);
    std::string failedAt;
    int error = 0;
    FileDescriptor rejects(openFolderBelow(source.fd.get(), kRejectFolderName, &failedAt, &error));
    if (rejects.get() < 0) {
        outcome.madeFolder = false;
        return fail(rejectsPath, error);
    }
    if (const int readOnly = writableFolder(rejects.get()))
        return fail(rejectsPath, readOnly);

    for (const std::vector<std::string>& files : shots) {
        if (files.empty())
            continue;
        std::vector<std::string> names;
        for (const std::string& file : files)
            names.push_back(afterLastSeparator(file));
        // The first file's base name serves the whole shot, so that its files get the same number.
        const std::string base(baseNameOf(names.front()));
        int n = 1;
        // If "IMG_1.JPG" is free but "IMG_1.CR2" is taken, n 1 fails for both and the pair is
        // tried as "_2", then "_3". A shot split over two numbers would lose the match between its
        // names.
        for (;; ++n) {
            bool free = true;
            for (const std::string& name : names)
                free = free && absentAt(rejects.get(), numbered(name, base, n));
            if (free)
                break;
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string target = numbered(names[i], base, n);
            const int moved = mover(source.fd.get(), names[i], rejects.get(), target);
            // ENOENT can also come from the target's side, so the source is looked at before the
            // file counts as vanished.
            if (moved == ENOENT && absentAt(source.fd.get(), names[i])) {
                outcome.vanished.push_back(files[i]);
                continue;
            }
            if (moved != 0)
                return fail(files[i], moved);
            // Recorded only after the rename succeeded: the way back must not touch files that
            // never moved.
            outcome.moved.push_back({ files[i], rejectsPath + kPathSeparator + target });
        }
    }
    return outcome;
}

MoveOutcome moveBack(const std::vector<MovedFile>& moved, bool removeFolder, const FileMover& mover)
{
    MoveOutcome outcome;
    for (const MovedFile& file : moved) {
        const OpenFolder from = openPath(folderPart(file.to));
        const OpenFolder to = openPath(folderPart(file.from));
        int error = from.error ? from.error : to.error;
        if (error == 0)
            error = writableFolder(to.fd.get());
        if (error == 0)
            error = mover(from.fd.get(), afterLastSeparator(file.to), to.fd.get(), afterLastSeparator(file.from));
        // A folder that could not be opened is a failure even if its error is ENOENT; only a
        // missing file in an open folder is passed over.
        if (error == ENOENT && from.error == 0 && absentAt(from.fd.get(), afterLastSeparator(file.to))) {
            outcome.vanished.push_back(file.to);
            continue;
        }
        if (error != 0) {
            outcome.failed = true;
            outcome.failedFile = file.to;
            outcome.error = error;
            // What came back goes aside again, so that the move stays whole and can be undone later.
            undoMoves(outcome.moved, mover, outcome.notPutBack);
            outcome.moved.clear();
            return outcome;
        }
        // The pair is turned round, `from` being the path among the rejects, so undoMoves sends
        // the file back there on a later failure.
        outcome.moved.push_back({ file.to, file.from });
    }
    // moveAside puts its files into one folder, so the first path is enough to find it.
    if (removeFolder && !moved.empty())
        ::rmdir(folderPart(moved.front().to).c_str()); // only when empty
    return outcome;
}

std::string MoveOutcome::failureMessage(bool back) const
{
    std::string text = back ? "照片沒有移回原來的資料夾：「" + failedFile + "」無法移動（" + systemReason(error) + "）。"
                            : "照片沒有移到「" + std::string(kRejectFolderName) + "」：「" + failedFile + "」無法移動（"
            + systemReason(error) + "）。";
    // The closing part depends on whether everything could be put back; if not, each stranded file
    // gets a line of its own.
    if (notPutBack.empty())
        text += back ? "\n已經移回的檔案又放回「" + std::string(kRejectFolderName) + "」，所有檔案都維持移動前的樣子。"
                     : "\n已經移動的檔案都放回原處了。";
    else {
        text += "\n以下檔案沒能放回原處：";
        for (const std::string& line : notPutBack)
            text += "\n" + line;
    }
    return text;
}

} // namespace pelamira
