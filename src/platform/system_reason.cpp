/*
 * Words two parts of a message to the user: the reason behind an error number, and the line that
 * counts what a list left out.
 */
#include "platform/system_reason.h"

#include <cerrno>
#include <system_error>

namespace pelamira {

// The number is passed in, so a caller has to copy errno before another call can change it.
std::string systemReason(int error)
{
    switch (error) {
    case ENOENT:
        return "沒有這個檔案或資料夾";
    case EACCES:
    case EPERM:
        return "沒有存取權限";
    case EROFS:
        return "檔案系統是唯讀的";
    case ENOSPC:
        return "儲存空間已滿";
    case EDQUOT:
        return "已超過磁碟配額";
    case ENAMETOOLONG:
        return "名稱太長";
    case EIO:
        return "讀寫錯誤（輸入／輸出錯誤）";
    case ENOTDIR:
        return "路徑中有一部分不是資料夾";
    case EISDIR:
        return "這是資料夾，不是檔案";
    case EEXIST:
        return "已有同名的檔案或資料夾";
    case EBUSY:
        return "正被其他程式使用";
    case ELOOP:
        return "符號連結太多層，或是不會跟隨的符號連結";
    case EMFILE:
    case ENFILE:
        return "同時開啟的檔案太多";
    case EFBIG:
        return "檔案太大";
    case ENODEV:
    case ENXIO:
        return "裝置不存在或已移除";
    // The number is added so that a rare error can still be told apart: 22 ends in "（錯誤碼 22）".
    default:
        return std::generic_category().message(error) + "（錯誤碼 " + std::to_string(error) + "）";
    }
}

std::string moreNotListed(std::size_t left, const std::string& measure)
{
    // The line break comes first, so the result can be appended to a list as it is, even when
    // empty.
    return left == 0 ? std::string() : "\n（另有 " + std::to_string(left) + " " + measure + "未列出）";
}

} // namespace pelamira
