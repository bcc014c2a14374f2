#include "photos/state_store.h"

#include "photos/select_list.h"
#include "platform/app_error.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace pelamira {

namespace {

const char kCannotCreate[] = "Unable to create file \"%s\"";

std::optional<StateRecord> readRecord(const std::string& path, const std::string& folder)
{
    if (!isFile(path))
        return std::nullopt;
    try {
        auto record = StateRecord::parse(readWholeFile(path));
        if (record && withoutTrailingSeparators(record->folder) == withoutTrailingSeparators(folder))
            return record;
    } catch (const AppError&) {
    }
    return std::nullopt;
}

void writeInto(const std::string& folder, const std::string& path, const std::string& bytes)
{
    if (!makePath(folder))
        throw AppError(formatMessage(kCannotCreate, path));
    writeFileAtomic(path, bytes);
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
    return recoveryFolder(folder) + kPathSeparator + "SELECT.TXT";
}

std::optional<StateRecord> StateStore::record(const std::string& folder) const
{
    return readRecord(recordPath(folder), folder);
}

void StateStore::writeRecord(const StateRecord& record) const
{
    writeInto(root_ + kPathSeparator + "records", recordPath(record.folder), record.render());
}

std::optional<StateStore::Recovery> StateStore::recovery(const std::string& folder) const
{
    Recovery recovery;
    recovery.path = recoveryPath(folder);
    const auto stamp = fileStamp(recovery.path);
    if (!stamp)
        return std::nullopt;
    recovery.stamp = *stamp;
    const std::string recordFile = recoveryFolder(folder) + kPathSeparator + "record";
    std::optional<StateRecord> record;
    try {
        if (isFile(recordFile))
            record = StateRecord::parse(readWholeFile(recordFile));
    } catch (const AppError&) {
    }
    if (record && withoutTrailingSeparators(record->folder) != withoutTrailingSeparators(folder))
        return std::nullopt; // another folder's copy under the same file name
    recovery.record = std::move(record);
    try {
        recovery.lines = selectFileLines(readWholeFile(recovery.path));
    } catch (const AppError&) {
        return std::nullopt;
    }
    return recovery;
}

std::string StateStore::writeRecovery(const std::string& folder, const std::vector<std::string>& lines,
    const std::map<int, std::string>& photos, const std::optional<FileStamp>& folderFile) const
{
    const std::string where = recoveryFolder(folder);
    const std::string path = recoveryPath(folder);
    writeInto(where, path, selectFileBytes(lines));
    StateRecord record;
    record.folder = folder;
    record.photos = photos;
    record.selectFile = folderFile.value_or(FileStamp { -1, 0, 0 });
    try {
        writeFileAtomic(where + kPathSeparator + "record", record.render());
    } catch (const AppError&) {
        // The copy itself is safe; without its record its keys are taken as they stand.
        removeFile(where + kPathSeparator + "record");
    }
    return path;
}

void StateStore::removeRecovery(const std::string& folder) const
{
    const std::string where = recoveryFolder(folder);
    removeFile(where + kPathSeparator + "record");
    removeFile(recoveryPath(folder));
    ::rmdir(where.c_str());
}

int StateStore::pruneRecords() const
{
    namespace fs = std::filesystem;
    int removed = 0;
    std::error_code error;
    for (fs::directory_iterator it(root_ + kPathSeparator + "records", error), end; !error && it != end;
         it.increment(error)) {
        const std::string path = it->path().string();
        if (!isFile(path))
            continue;
        std::optional<StateRecord> record;
        try {
            record = StateRecord::parse(readWholeFile(path));
        } catch (const AppError&) {
            continue;
        }
        // A record that cannot be read is left alone: what it belonged to is unknown.
        if (record && !pathExists(record->folder) && removeFile(path))
            ++removed;
    }
    return removed;
}

std::string StateStore::placePath(const std::string& folder) const
{
    return root_ + kPathSeparator + "places" + kPathSeparator + folderHashName(folder);
}

// The folder and the file name, apart by a NUL, which neither can hold.
std::optional<std::string> StateStore::lastPhoto(const std::string& folder) const
{
    const std::string path = placePath(folder);
    if (!isFile(path))
        return std::nullopt;
    std::string bytes;
    try {
        bytes = readWholeFile(path);
    } catch (const AppError&) {
        return std::nullopt;
    }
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
    bytes += '\0';
    bytes += fileName;
    writeInto(root_ + kPathSeparator + "places", placePath(folder), bytes);
}

} // namespace pelamira
