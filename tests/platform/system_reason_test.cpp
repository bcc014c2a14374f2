#include "platform/system_reason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace pelamira {
namespace {

// The errors a folder or a copy commonly meets are told in Chinese; a rare one keeps the system's
// text and its number, so that it can still be looked up.
TEST(SystemReasonTest, CommonErrorsAreToldInChineseRareOnesWithTheirNumber)
{
    struct Case {
        int error;
        const char* reason;
    };
    const Case cases[] = {
        { ENOENT, "沒有這個檔案或資料夾" },
        { EACCES, "沒有存取權限" },
        { EPERM, "沒有存取權限" },
        { EROFS, "檔案系統是唯讀的" },
        { ENOSPC, "儲存空間已滿" },
        { ENAMETOOLONG, "名稱太長" },
        { EIO, "讀寫錯誤（輸入／輸出錯誤）" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(systemReason(c.error), c.reason) << c.error;
    const std::string rare = systemReason(EXFULL);
    EXPECT_NE(rare.find(std::strerror(EXFULL)), std::string::npos) << rare;
    EXPECT_NE(rare.find(std::to_string(EXFULL)), std::string::npos) << rare;
}

} // namespace
} // namespace pelamira
