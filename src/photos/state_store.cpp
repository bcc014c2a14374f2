/*
 * Keeps the state of photo folders on disk below root_: records, recovery copies and last photos,
 * under names that folderHashName() makes from the folder. Records and place files also hold the
 * folder itself, which is compared on reading, so that two folders with the same hashed name do
 * not get each other's state. Recovery copies are numbered folders; copyPlaces() lists them newest
 * first, and reading, numbering and pruning build on that list. The object holds nothing but the
 * root path, so each lookup goes to the disk.
 */
#include "photos/state_store.h"

#include "photos/select_list.h"
#include "platform/app_error.h"
#include "platform/files.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/regular_file.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

namespace pelamira {

namespace {

const char kCannotCreate[] = "Unable to create file \"%s\"";
const char kCopyFile[] = "SELECT.TXT";
const char kCopyRecord[] = "record";

std::optional<std::string> readStateFile(const std::string& path)
{
    return readRegularFile(path, StateStore::kMaxRecordBytes, Links::Refuse);
}

std::optional<StateRecord> readRecordFile(const std::string& path)
{
    const auto bytes = readStateFile(path);
    return bytes ? StateRecord::parse(*bytes) : std::nullopt;
}

// Another folder's record under the same file name counts as none. Trailing separators are dropped
// on both sides, so "/a/b/" and "/a/b" are the same folder.
std::optional<StateRecord> readRecord(const std::string& path, const std::string& folder)
{
    auto record = readRecordFile(path);
    if (record && withoutTrailingSeparators(record->folder) == withoutTrailingSeparators(folder))
        return record;
    return std::nullopt;
}

void writeInto(const std::string& folder, const std::string& path, const std::string& bytes)
{
    // The folder has to exist before the file is written. The message names the file, although it
    // is the folder that could not be made.
    if (!makePrivatePath(folder))
        throw AppError(formatMessage(kCannotCreate, path));
    writeFileAtomic(path, bytes, kPrivateFileMode);
}

// "<n>_<time>": the copy's number; nullopt for any other name.
std::optional<int> copyNumber(const std::string& name)
{
    const auto apart = name.find('_');
    // At most nine digits are taken, so the number built below fits an int: 999999999 is the
    // highest.
    if (apart == std::string::npos || apart == 0 || apart > 9)
        return std::nullopt;
    int number = 0;
    for (std::size_t i = 0; i < apart; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return std::nullopt;
        number = number * 10 + (name[i] - '0');
    }
    // "0012_x" gives 12. Zero is refused because copyPlaces() uses it for the copy that lies right
    // in the recovery folder.
    return number > 0 ? std::optional(number) : std::nullopt;
}

struct CopyPlace {
    int number = 0;
    // The folder that holds the copy's SELECT.TXT and record.
    std::string folder;
};

// The copies below a folder's recovery folder, newest first. A copy kept by an older version of
// the program (SELECT.TXT right in the folder) counts as the oldest.
std::vector<CopyPlace> copyPlaces(const std::string& where)
{
    std::vector<CopyPlace> places;
    // A recovery folder that does not exist or cannot be opened adds no copies; it is not an
    // error.
    if (DIR* dir = ::opendir(where.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            const auto number = copyNumber(name);
            struct stat st { };
            const std::string path = where + kPathSeparator + name;
            // lstat looks at the entry itself, so a link to a folder is not taken for a copy.
            if (number && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                places.push_back({ *number, path });
        }
        ::closedir(dir);
    }
    struct stat st { };
    const std::string legacy = where + kPathSeparator + kCopyFile;
    if (::lstat(legacy.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        places.push_back({ 0, where });
    // The number alone sets the order, not the time in the name; the old copy with number 0 comes
    // last.
    std::sort(places.begin(), places.end(), [](const CopyPlace& a, const CopyPlace& b) { return a.number > b.number; });
    return places;
}

std::string twoDigits(int value)
{
    return (value < 10 ? "0" : "") + std::to_string(value);
}

} // namespace

StateStore::StateStore(std::string root)
    : root_(std::move(root))
{
}

std::string StateStore::recordPath(const std::string& folder) const
{
    return root_ + kPathSeparator + "records" + kPathSeparator + folderHashName(folder);
}

std::string StateStore::recoveryFolder(const std::string& folder) const
{
    return root_ + kPathSeparator + "recovery" + kPathSeparator + folderHashName(folder);
}

std::string StateStore::recoveryPath(const std::string& folder) const
{
    const auto newest = recovery(folder);
    return newest ? newest->path : std::string();
}

std::optional<StateRecord> StateStore::record(const std::string& folder) const
{
    return readRecord(recordPath(folder), folder);
}

void StateStore::writeRecord(const StateRecord& record) const
{
    writeInto(root_ + kPathSeparator + "records", recordPath(record.folder), record.render());
}

// Goes through the copies in copyPlaces() order and passes over one whose SELECT.TXT cannot be
// opened or read, or whose record names another folder. A copy without a readable record still
// counts, with its record left empty.
std::vector<StateStore::Recovery> StateStore::recoveries(const std::string& folder) const
{
    std::vector<Recovery> found;
    for (const CopyPlace& place : copyPlaces(recoveryFolder(folder))) {
        Recovery recovery;
        recovery.number = place.number;
        recovery.path = place.folder + kPathSeparator + kCopyFile;
        const RegularFile file = openRegularFile(recovery.path, Links::Refuse);
        if (!file)
            continue;
        struct stat st { };
        // Asking the open descriptor rather than the path gives the stamp of the very file that
        // openRegularFile() accepted.
        if (::fstat(file.fd.get(), &st) != 0)
            continue;
        recovery.stamp = FileStamp { static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec) };
        auto record = readRecordFile(place.folder + kPathSeparator + kCopyRecord);
        if (record && withoutTrailingSeparators(record->folder) != withoutTrailingSeparators(folder))
            continue; // another folder's copy under the same file name
        recovery.record = std::move(record);
        const auto bytes = readStateFile(recovery.path);
        if (!bytes)
            continue;
        recovery.lines = selectFileLines(*bytes);
        found.push_back(std::move(recovery));
    }
    return found;
}

std::optional<StateStore::Recovery> StateStore::recovery(const std::string& folder) const
{
    // Reads all copies to return one, so it costs as much as recoveries().
    auto found = recoveries(folder);
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

// Writes SELECT.TXT first and its record second. A failure of the first throws; a failure of the
// second still leaves a usable copy, whose path is returned.
std::string StateStore::writeRecovery(const std::string& folder, const std::vector<std::string>& lines,
    const std::map<int, std::string>& photos, const std::optional<FileStamp>& folderFile,
    const std::string& replacing) const
{
    const std::string where = recoveryFolder(folder);
    if (!makePrivatePath(where))
        throw AppError(formatMessage(kCannotCreate, where + kPathSeparator + kCopyFile));
    // The path to replace is K/0003_T/SELECT.TXT, so its folder part is the copy folder, and the
    // folder part of that must be this folder's K. A copy right in K fails this test and gets a
    // new folder instead.
    std::string copyFolder = withoutTrailingSeparators(folderPart(replacing));
    // Only a numbered copy of this folder's is written over, and only while it is there.
    if (replacing.empty() || withoutTrailingSeparators(folderPart(copyFolder)) != where
        || !copyNumber(afterLastSeparator(copyFolder)) || !isFile(replacing))
        copyFolder = makeCopyFolder(where);
    const std::string path = copyFolder + kPathSeparator + kCopyFile;
    const bool fresh = replacing.empty() || path != replacing;
    try {
        writeFileAtomic(path, selectFileBytes(lines), kPrivateFileMode);
    } catch (const AppError&) {
        // rmdir takes away an empty folder and nothing else, so this undoes makeCopyFolder()
        // without putting a copy's files at risk.
        if (fresh)
            ::rmdir(copyFolder.c_str());
        throw;
    }
    StateRecord record;
    record.folder = folder;
    record.photos = photos;
    // No real file has size -1, so this stamp cannot equal that of a SELECT.TXT that turns up
    // later.
    record.selectFile = folderFile.value_or(FileStamp { -1, 0, 0 });
    // When a copy is written over, its previous record may still be there and would describe the
    // earlier keys. That is why a failed write also removes the record.
    try {
        writeFileAtomic(copyFolder + kPathSeparator + kCopyRecord, record.render(), kPrivateFileMode);
    } catch (const AppError&) {
        // The copy itself is safe; without its record its keys are taken as they stand.
        removeFile(copyFolder + kPathSeparator + kCopyRecord);
    }
    return path;
}

std::string StateStore::makeCopyFolder(const std::string& where) const
{
    const auto places = copyPlaces(where);
    // One more than the newest number: after 0007 comes 8. The list is empty for the first copy,
    // and an old copy with number 0 also leads to 1.
    int number = places.empty() ? 1 : places.front().number + 1;
    const LocalDateTime now = localNow();
    const std::string time = std::to_string(now.year) + twoDigits(now.month) + twoDigits(now.day) + "-"
        + twoDigits(now.hour) + twoDigits(now.minute) + twoDigits(now.second);
    std::string copyFolder;
    // mkdir fails for a name that is taken: two writers never share a copy.
    for (int tries = 0;; ++tries, ++number) {
        std::string digits = std::to_string(number);
        // Pads to four digits, 12 to "0012"; longer numbers stay as they are.
        if (digits.size() < 4)
            digits.insert(0, 4 - digits.size(), '0');
        copyFolder = where + kPathSeparator + digits + "_" + time;
        if (::mkdir(copyFolder.c_str(), 0700) == 0)
            break;
        // A taken name leads to the next number. Any other error, or a 1001st taken name, ends the
        // search with an exception.
        if (errno != EEXIST || tries >= 1000)
            throw AppError(formatMessage(kCannotCreate, copyFolder + kPathSeparator + kCopyFile));
    }
    return copyFolder;
}

// The files go first because rmdir refuses a folder that still holds something. For the same
// reason the last call fails without harm while other copies remain. For a copy right in the
// recovery folder, the first rmdir removes that folder and the second tries its parent.
void StateStore::removeRecovery(const std::string& copyPath) const
{
    const std::string copyFolder = withoutTrailingSeparators(folderPart(copyPath));
    removeFile(copyFolder + kPathSeparator + kCopyRecord);
    removeFile(copyPath);
    ::rmdir(copyFolder.c_str());
    // The folder's own recovery folder, once its last copy went (a legacy copy lives right in it).
    ::rmdir(withoutTrailingSeparators(folderPart(copyFolder)).c_str());
}

void StateStore::removeRecoveries(const std::string& folder) const
{
    // The list is complete before the first removal, so deleting copies does not disturb the loop.
    for (const CopyPlace& place : copyPlaces(recoveryFolder(folder)))
        removeRecovery(place.folder + kPathSeparator + kCopyFile);
}

int StateStore::pruneRecords() const
{
    return pruneRecords(static_cast<std::int64_t>(::time(nullptr)));
}

int StateStore::pruneRecords(std::int64_t nowSeconds) const
{
    namespace fs = std::filesystem;
    int removed = 0;
    std::error_code error;
    // With the error_code forms a missing folder ends the loop instead of throwing.
    for (fs::directory_iterator it(root_ + kPathSeparator + "records", error), end; !error && it != end;
         it.increment(error)) {
        const std::string path = it->path().string();
        // A record that cannot be read is left alone: what it belonged to is unknown.
        const auto record = readRecordFile(path);
        // The count goes up when the file was really removed, not when the removal failed.
        if (record && !pathExists(record->folder) && removeFile(path))
            ++removed;
    }
    // 90 days are 7,776,000 seconds. Age is taken from the copy's SELECT.TXT, so writing a copy
    // over through writeRecovery() starts its days anew.
    const std::int64_t oldest = nowSeconds - std::int64_t { kRecoveryDays } * 24 * 3600;
    error.clear();
    for (fs::directory_iterator it(root_ + kPathSeparator + "recovery", error), end; !error && it != end;
         it.increment(error)) {
        const std::string where = it->path().string();
        for (const CopyPlace& place : copyPlaces(where)) {
            const std::string copy = place.folder + kPathSeparator + kCopyFile;
            struct stat st { };
            if (::lstat(copy.c_str(), &st) != 0)
                ::rmdir(place.folder.c_str()); // an empty copy folder that a kill left
            else if (st.st_mtim.tv_sec < oldest)
                removeRecovery(copy);
        }
    }
    return removed;
}

void StateStore::tidy(std::int64_t nowSeconds) const
{
    // Only as deep as the program ever writes: <root>/<kind>/<key>/<copy>/<file>.
    constexpr int kDeepest = 4;
    // The lambda gets itself as an argument because it cannot call itself by name.
    const auto walk = [&](const auto& self, const std::string& folder, int depth) -> void {
        // The mode is set before opendir, which needs the owner's read right. Root is depth 0 and
        // a copy folder depth 3; a folder at depth 5 still gets its mode but is not entered.
        if (!setModeNoFollow(folder, kPrivateFolderMode) || depth > kDeepest)
            return;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            return;
        // Names are collected and the directory closed before going deeper, so one directory is
        // open at a time and nothing is deleted from a listing in progress.
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
        for (const std::string& name : names) {
            const std::string path = folder + kPathSeparator + name;
            struct stat st { };
            if (::lstat(path.c_str(), &st) != 0)
                continue;
            // Under lstat a link is neither a directory nor a regular file, so no branch touches
            // it.
            if (S_ISDIR(st.st_mode))
                self(self, path, depth + 1);
            else if (S_ISREG(st.st_mode) && isLeftTemporaryName(name, true) && st.st_mtim.tv_sec + 60 < nowSeconds)
                ::unlink(path.c_str());
            else if (S_ISREG(st.st_mode) && (st.st_mode & 07777) != kPrivateFileMode)
                setModeNoFollow(path, kPrivateFileMode);
        }
    };
    struct stat st { };
    // A root that is missing or is itself a link is left alone.
    if (::lstat(root_.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        walk(walk, root_, 0);
}

std::string StateStore::placePath(const std::string& folder) const
{
    return root_ + kPathSeparator + "places" + kPathSeparator + folderHashName(folder);
}

// The folder and the file name, apart by a NUL, which neither can hold.
std::optional<std::string> StateStore::lastPhoto(const std::string& folder) const
{
    const auto read = readRegularFile(placePath(folder), kMaxPlaceBytes, Links::Refuse);
    if (!read)
        return std::nullopt;
    return parsePlace(*read, folder);
}

std::optional<std::string> StateStore::parsePlace(const std::string& bytes, const std::string& folder)
{
    // The bytes "/a", NUL, "x.jpg" give "x.jpg" for folder "/a". A missing or second NUL, or an
    // empty name, gives nullopt.
    const std::size_t apart = bytes.find('\0');
    if (apart == std::string::npos || withoutTrailingSeparators(bytes.substr(0, apart)) != withoutTrailingSeparators(folder))
        return std::nullopt;
    std::string fileName = bytes.substr(apart + 1);
    if (fileName.empty() || fileName.find('\0') != std::string::npos)
        return std::nullopt;
    return fileName;
}

void StateStore::writeLastPhoto(const std::string& folder, const std::string& fileName) const
{
    std::string bytes = withoutTrailingSeparators(folder);
    // Added as a char, the NUL becomes a real byte of the string; the literal "\0" would add
    // nothing.
    bytes += '\0';
    bytes += fileName;
    writeInto(root_ + kPathSeparator + "places", placePath(folder), bytes);
}

} // namespace pelamira
