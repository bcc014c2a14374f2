/*
 * Reads the local wall clock into plain fields and prints such fields as a fixed-order stamp.
 */
#include "platform/clock.h"

#include <cstdio>
#include <ctime>

namespace pelamira {

LocalDateTime localNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    // The C library counts years from 1900 and months from 0: March 2024 arrives as 124 and 2.
    return LocalDateTime { local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
        local.tm_sec };
}

std::string formatTimeStamp(const LocalDateTime& moment)
{
    char text[64];
    std::snprintf(text, sizeof text, "_%04d%02d%02d%02d%02d%02d", moment.year, moment.month, moment.day,
        moment.hour, moment.minute, moment.second);
    return text;
}

} // namespace pelamira
