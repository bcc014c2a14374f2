#include "copy/category_copy.h"

#include "photos/select_list.h"
#include "platform/file_copy.h"
#include "platform/file_descriptor.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system_reason.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>

namespace pelamira {

namespace {

const char kCategorySuffix[] = "(分類)";
const char kCannotMakeFolder[] = "無法建立資料夾";
const char kFolderIsLink[] = "是符號連結，不會寫入連結所指之處";
const char kNoFolder[] = "目的資料夾無法使用";
constexpr std::size_t kListedFailures = 5;

// Each folder that failed is told once, with the reason (a link is named as such).
void reportFolder(const std::string& path, int error, CopyReport& report)
{
    const std::string shown = withoutTrailingSeparators(path);
    if (std::find(report.failedFolders.begin(), report.failedFolders.end(), shown)
        != report.failedFolders.end())
        return;
    report.failedFolders.push_back(shown);
    std::string line = shown + ": ";
    if (error == ELOOP) {
        line += kFolderIsLink;
    } else {
        line += kCannotMakeFolder;
        if (error != 0)
            line += "：" + systemReason(error);
    }
    report.failures.push_back(std::move(line));
}

bool diskFull(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

bool isControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// Makes a new output folder of this run's own below the folder that holds them all (made through
// whatever links lead to it: they are the user's). *path becomes the folder made, with "_2" ...
// when its name was taken; it stays the intended one when nothing could be made.
FileDescriptor makeOutputRoot(std::string* path, int* error, CopyReport& report)
{
    const std::string parent = folderPart(*path);
    errno = 0;
    FileDescriptor root(-1);
    if (!makePath(withoutTrailingSeparators(parent))) {
        *error = errno;
    } else {
        const FileDescriptor parentFd(openFolder(parent, error));
        std::string made;
        if (parentFd.get() >= 0)
            root = FileDescriptor(makeNewFolderAt(parentFd.get(), afterLastSeparator(*path), &made, error));
        if (root.get() >= 0)
            *path = parent + made;
    }
    if (root.get() < 0)
        reportFolder(*path, *error, report);
    return root;
}

// A category folder is made and opened below the output folder without following any link in it:
// a link planted there would carry the copies elsewhere.
FileDescriptor openCategoryFolder(const FileDescriptor& root, int rootError, const std::string& rootPath,
    const std::string& name, int* error, CopyReport& report)
{
    const std::string path = rootPath + kPathSeparator + name;
    if (root.get() < 0) {
        *error = rootError;
        reportFolder(path, *error, report);
        return FileDescriptor(-1);
    }
    std::string failedAt;
    FileDescriptor folder(openFolderBelow(root.get(), name, &failedAt, error));
    if (folder.get() < 0) {
        // A link on the way is named itself; any other failure names the whole folder.
        reportFolder(*error == ELOOP ? rootPath + kPathSeparator + failedAt : path, *error, report);
    }
    return folder;
}

} // namespace

std::string outputRoot(const std::string& homeFolder, const std::string& sourceDir, const LocalDateTime& now)
{
    std::string root = homeFolder;
    if (root.empty() || !isPathSeparator(root.back()))
        root += kPathSeparator;
    root += kOutputFolderName;
    root += kPathSeparator;
    root += afterLastSeparator(sourceDir);
    root += kCategorySuffix;
    root += formatTimeStamp(now);
    return root;
}

std::optional<int> categoryLeavingRoot(const std::array<std::string, kCategoryCount>& names)
{
    for (int n = 0; n < kCategoryCount; ++n) {
        const std::string& name = names[static_cast<std::size_t>(n)];
        if (std::any_of(name.begin(), name.end(), isControl))
            return n + 1;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= name.size(); ++i) {
            if (i < name.size() && !isPathSeparator(name[i]))
                continue;
            if (name.compare(start, i - start, "..") == 0)
                return n + 1;
            start = i + 1;
        }
    }
    return std::nullopt;
}

std::string leavingRootMessage(int category, const std::string& name)
{
    if (std::any_of(name.begin(), name.end(), isControl)) {
        // The name as typed, with what cannot be shown (and what would end the text) made visible.
        std::string shown;
        for (const char c : name) {
            if (isControl(c)) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
                shown += escaped;
            } else {
                shown += c;
            }
        }
        return "分類 " + std::to_string(category) + " 的名稱 \"" + shown
            + "\" 含有控制字元，不能當作資料夾名稱，已停止複製，沒有建立任何資料夾。";
    }
    return "分類 " + std::to_string(category) + " 的名稱 \"" + name
        + "\" 含有 \"..\"，會把檔案複製到輸出資料夾以外，已停止複製，沒有建立任何資料夾。";
}

namespace {

const std::vector<std::string>& companionsOf(const CopyRequest& request, int photo)
{
    static const std::vector<std::string> none;
    const auto at = static_cast<std::size_t>(photo);
    return at < request.companions.size() ? request.companions[at] : none;
}

} // namespace

CopyReport runCategoryCopy(const CopyRequest& request, const CopyProgress& progress)
{
    return runCategoryCopy(request, progress,
        [](const std::string& source, int folderFd, const std::string& name, std::string* reason,
            int* error) { return copyFileAt(source, folderFd, name, reason, error); });
}

CopyReport runCategoryCopy(
    const CopyRequest& request, const CopyProgress& progress, const FileCopier& copyOne)
{
    CopyReport report;
    if (request.photos.empty())
        return report;
    if (const auto refused = categoryLeavingRoot(request.categoryNames)) {
        report.refusedCategory = *refused;
        return report;
    }

    report.outputRoot = outputRoot(request.homeFolder, request.sourceDir, request.now);
    int rootError = 0;
    const FileDescriptor root = makeOutputRoot(&report.outputRoot, &rootError, report);
    if (diskFull(rootError))
        report.stoppedBy = rootError;
    std::array<std::string, kCategoryCount> folders;
    std::array<FileDescriptor, kCategoryCount> folderFds { FileDescriptor(-1), FileDescriptor(-1),
        FileDescriptor(-1), FileDescriptor(-1), FileDescriptor(-1), FileDescriptor(-1) };
    std::array<int, kCategoryCount> folderErrors {};
    // Names such as "a", "a/" and "/a" lead to one folder: a photo ticked for two of them is
    // copied there once (a second copy would only meet the first).
    std::array<unsigned, kCategoryCount> earlierSameFolder {}; // a bit per earlier category
    std::array<struct stat, kCategoryCount> folderStats {};
    for (std::size_t n = 0; n < kCategoryCount && report.stoppedBy == 0; ++n) {
        // An empty name (or one of separators only) would put the category's photos loose into
        // the output folder, among the other categories' folders.
        std::string name = request.categoryNames[n];
        if (name.find_first_not_of(kPathSeparator) == std::string::npos) {
            name = "分類名稱可修改_0" + std::to_string(n + 1);
            report.defaultNamed.push_back(static_cast<int>(n + 1));
        }
        folders[n] = report.outputRoot + kPathSeparator + name;
        folderFds[n] = openCategoryFolder(root, rootError, report.outputRoot, name, &folderErrors[n], report);
        if (diskFull(folderErrors[n]))
            report.stoppedBy = folderErrors[n];
        if (folderFds[n].get() < 0 || ::fstat(folderFds[n].get(), &folderStats[n]) != 0)
            continue;
        for (std::size_t m = 0; m < n; ++m) {
            if (folderFds[m].get() >= 0 && folderStats[m].st_dev == folderStats[n].st_dev
                && folderStats[m].st_ino == folderStats[n].st_ino)
                earlierSameFolder[n] |= 1u << m;
        }
    }

    // The total is known before the first copy so that progress can be shown as a fraction.
    const int photoCount = static_cast<int>(request.photos.size());
    std::vector<std::uint8_t> ticked(request.photos.size(), 0);
    int total = 0;
    if (request.selection && report.stoppedBy == 0) {
        for (int i = 0; i < photoCount; ++i) {
            const auto mask = CategoryFlags::of(*request.selection, i).ticks();
            ticked[static_cast<std::size_t>(i)] = mask;
            const std::size_t others = companionsOf(request, i).size();
            if (mask != 0 && others > 0)
                report.withCompanions = true;
            total += std::popcount(mask) * static_cast<int>(1 + others);
        }
    }

    int done = 0;
    if (progress)
        progress(done, total);
    std::string reason;
    for (int i = 0; i < photoCount && report.stoppedBy == 0; ++i) {
        const auto mask = ticked[static_cast<std::size_t>(i)];
        if (mask == 0)
            continue;
        const std::vector<std::string>& others = companionsOf(request, i);
        for (std::size_t n = 0; n < kCategoryCount && report.stoppedBy == 0; ++n) {
            if ((mask & (1u << n)) == 0)
                continue;
            if ((mask & earlierSameFolder[n]) != 0) {
                done += static_cast<int>(1 + others.size());
                if (progress)
                    progress(done, total);
                continue;
            }
            bool whole = true;
            // The photo first, then the other files of its shot, each under its own name.
            for (std::size_t f = 0; f <= others.size(); ++f) {
                const std::string& file = f == 0 ? request.photos[static_cast<std::size_t>(i)] : others[f - 1];
                const std::string fileName = afterLastSeparator(file);
                const std::string destination = folders[n] + kPathSeparator + fileName;
                bool copied = false;
                int error = 0;
                if (folderFds[n].get() >= 0) {
                    copied = copyOne(file, folderFds[n].get(), fileName, &reason, &error);
                } else {
                    reason = std::string(kNoFolder) + "："
                        + (folderErrors[n] == ELOOP ? std::string(kFolderIsLink)
                                                    : systemReason(folderErrors[n]));
                }
                if (copied) {
                    ++report.copiesDone;
                } else {
                    whole = false;
                    ++report.copiesFailed;
                    report.failures.push_back(destination + ": " + reason);
                    // Every later copy would fail the same way, each after filling the disk anew.
                    if (diskFull(error)) {
                        report.stoppedBy = error;
                        break;
                    }
                }
                if (progress)
                    progress(++done, total);
            }
            if (whole)
                ++report.shotsDone;
        }
    }
    return report;
}

std::string completionMessage(const CopyReport& report)
{
    if (report.stoppedBy != 0) {
        std::string text = "複製因儲存空間已滿而中途停止（"
            + systemReason(report.stoppedBy) + "），其餘的照片沒有複製。\n已複製 "
            + std::to_string(report.copiesDone) + " 個檔案，存放在 " + report.outputRoot + "。";
        const std::size_t listed = std::min(report.failures.size(), kListedFailures);
        for (std::size_t k = 0; k < listed; ++k)
            text += "\n" + report.failures[k];
        text += moreNotListed(report.failures.size() - listed, "項");
        return text;
    }
    std::string text = kCopyDone;
    if (report.withCompanions)
        text += "\n已複製 " + std::to_string(report.shotsDone) + " 組照片（連同 RAW 檔與附屬檔，共 "
            + std::to_string(report.copiesDone) + " 個檔案）。";
    for (const int n : report.defaultNamed)
        text += "\n分類 " + std::to_string(n) + " 的名稱是空的，它的照片放在「分類名稱可修改_0"
            + std::to_string(n) + "」資料夾中。";
    const int foldersFailed = static_cast<int>(report.failedFolders.size());
    if (report.copiesFailed == 0 && foldersFailed == 0)
        return text;

    text += "\n有 ";
    if (report.copiesFailed > 0)
        text += std::to_string(report.copiesFailed) + " 次複製失敗";
    if (report.copiesFailed > 0 && foldersFailed > 0)
        text += "，";
    if (foldersFailed > 0)
        text += std::to_string(foldersFailed) + " 個資料夾無法建立";
    text += "：";
    const std::size_t listed = std::min(report.failures.size(), kListedFailures);
    for (std::size_t k = 0; k < listed; ++k)
        text += "\n" + report.failures[k];
    text += moreNotListed(report.failures.size() - listed, "項");
    return text;
}

std::string copiesAreInMessage(const std::string& outputRoot)
{
    return "無法在檔案管理員中開啟輸出資料夾。複製的檔案在：\n" + outputRoot;
}

} // namespace pelamira
