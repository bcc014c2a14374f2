#pragma once

#include "photos/state_record.h"

#include <optional>
#include <string>
#include <vector>

namespace pelamira {

// The program's state folder: per photo folder, the record of its last saved selection file and,
// when that file could not be written, a recovery copy of the selection. Folders are told apart by
// their path as opened; every file is written whole or not at all.
//
//   <root>/records/<key>             record of <folder>/SELECT.TXT
//   <root>/recovery/<key>/SELECT.TXT  recovery copy, in the selection file's own format
//   <root>/recovery/<key>/record      what the recovery copy's photo keys meant
//   <root>/places/<key>              the photo that was current when <folder> was left
class StateStore {
public:
    explicit StateStore(std::string root);

    const std::string& root() const { return root_; }

    // The record for the folder; nullopt when there is none or it is unreadable.
    std::optional<StateRecord> record(const std::string& folder) const;
    // Throws AppError when it cannot be written.
    void writeRecord(const StateRecord& record) const;

    struct Recovery {
        std::string path;
        std::vector<std::string> lines;
        // The copy's own size and modification time.
        FileStamp stamp;
        // What the copy's keys meant; its selectFile is the folder's SELECT.TXT as it was when the
        // copy was made (size -1: there was none). Absent when the record is missing.
        std::optional<StateRecord> record;
    };
    // Where the folder's recovery copy lives (whether or not there is one).
    std::string recoveryPath(const std::string& folder) const;
    std::optional<Recovery> recovery(const std::string& folder) const;
    // Writes the lines as the folder's recovery copy with its record (`folderFile`: the folder's
    // SELECT.TXT as last seen, nullopt for none); returns the copy's path. Throws AppError when the
    // copy cannot be written.
    std::string writeRecovery(const std::string& folder, const std::vector<std::string>& lines,
        const std::map<int, std::string>& photos, const std::optional<FileStamp>& folderFile) const;
    void removeRecovery(const std::string& folder) const;

    // Removes the records of folders that are gone (recovery copies stay: they hold work). Returns
    // how many went. Reads every record: run it away from the window's thread.
    int pruneRecords() const;
    // The file name of the photo that was current when the folder was last left; nullopt when
    // none is remembered. Throws AppError when it cannot be written.
    std::optional<std::string> lastPhoto(const std::string& folder) const;
    void writeLastPhoto(const std::string& folder, const std::string& fileName) const;

private:
    std::string recordPath(const std::string& folder) const;
    std::string recoveryFolder(const std::string& folder) const;
    std::string placePath(const std::string& folder) const;

    std::string root_;
};

} // namespace pelamira
