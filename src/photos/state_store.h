#pragma once

#include "photos/state_record.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelamira {

// The program's state folder: per photo folder, the record of its last saved selection file and,
// when that file could not be written, a recovery copy of the selection. Folders are told apart by
// their path as opened; every file is written whole or not at all.
//
//   <root>/records/<key>                 record of <folder>/SELECT.TXT
//   <root>/recovery/<key>/<n>_<time>/SELECT.TXT
//                                        recovery copy n (numbered after the newest there, from
//                                        1), in the selection file's own format
//   <root>/recovery/<key>/<n>_<time>/record
//                                        what that copy's photo keys meant
//   <root>/places/<key>                  the photo that was current when <folder> was left
//
// A copy is never written over: each version set aside gets a copy of its own. A copy goes when
// its session saved the work it holds into the folder, or after kRecoveryDays days.
// Every file is read as a regular file of a bounded size, never through a link: a planted FIFO,
// device or link reads as no file.
class StateStore {
public:
    explicit StateStore(std::string root);

    const std::string& root() const { return root_; }

    // The record for the folder; nullopt when there is none or it is unreadable.
    std::optional<StateRecord> record(const std::string& folder) const;
    // Throws AppError when it cannot be written.
    void writeRecord(const StateRecord& record) const;

    // Copies older than this are removed by pruneRecords().
    static constexpr int kRecoveryDays = 90;
    // The largest state file read: a record or selection of 100,000 photos with long names fits
    // many times over.
    static constexpr std::size_t kMaxRecordBytes = 64u << 20;

    struct Recovery {
        // The copy's SELECT.TXT: the path the user is told.
        std::string path;
        // Its number, higher for newer copies.
        int number = 0;
        std::vector<std::string> lines;
        // The copy's own size and modification time.
        FileStamp stamp;
        // What the copy's keys meant; its selectFile is the folder's SELECT.TXT as it was when the
        // copy was made (size -1: there was none). Absent when the record is missing.
        std::optional<StateRecord> record;
    };
    // The folder below which the folder's recovery copies live (whether or not there are any).
    std::string recoveryFolder(const std::string& folder) const;
    // The path of the folder's newest recovery copy; empty when it has none.
    std::string recoveryPath(const std::string& folder) const;
    // The folder's readable recovery copies, newest first.
    std::vector<Recovery> recoveries(const std::string& folder) const;
    // The newest of them.
    std::optional<Recovery> recovery(const std::string& folder) const;
    // Writes the lines as a new recovery copy of the folder with its record (`folderFile`: the
    // folder's SELECT.TXT as last seen, nullopt for none); returns the copy's path. A copy is
    // written over only when it is given as `replacing` (a session's copy of its own work, which
    // grows with the work) and is still there. Throws AppError when the copy cannot be written.
    std::string writeRecovery(const std::string& folder, const std::vector<std::string>& lines,
        const std::map<int, std::string>& photos, const std::optional<FileStamp>& folderFile,
        const std::string& replacing = {}) const;
    // Removes one copy (by the path writeRecovery() or recoveries() gave).
    void removeRecovery(const std::string& copyPath) const;
    // Removes every copy of the folder.
    void removeRecoveries(const std::string& folder) const;

    // Removes the records of folders that are gone (recovery copies stay: they hold work) and the
    // recovery copies older than kRecoveryDays (`nowSeconds`: the clock's seconds since the epoch).
    // Returns how many records went. Reads every record: run it away from the window's thread.
    int pruneRecords() const;
    int pruneRecords(std::int64_t nowSeconds) const;
    // Makes the state folder, its folders and files the user's alone again (folders kPrivateFolderMode,
    // files kPrivateFileMode; links are left as they are, never followed), and removes the temporary
    // files of writes that a killed run left, once they are older than a minute (a running write
    // of another window's is never that old). Run it away from the window's thread.
    void tidy(std::int64_t nowSeconds) const;
    // The file name of the photo that was current when the folder was last left; nullopt when
    // none is remembered. Throws AppError when it cannot be written.
    std::optional<std::string> lastPhoto(const std::string& folder) const;
    // The file name a place file's bytes remember for the folder; nullopt when they name another
    // folder or no file.
    static std::optional<std::string> parsePlace(const std::string& bytes, const std::string& folder);
    // A folder's path and a file name: a page is plenty.
    static constexpr std::size_t kMaxPlaceBytes = 64 * 1024;
    void writeLastPhoto(const std::string& folder, const std::string& fileName) const;

private:
    std::string recordPath(const std::string& folder) const;
    // Makes the folder of a new copy below `where` (numbered after the newest there).
    std::string makeCopyFolder(const std::string& where) const;
    std::string placePath(const std::string& folder) const;

    std::string root_;
};

} // namespace pelamira
