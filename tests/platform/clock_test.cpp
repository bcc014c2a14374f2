/*
 * Checks the time stamp text made from a given moment, and that localNow follows the local time
 * zone.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace pelamira {
namespace {

TEST(ClockTest, TimeStampIsUnderscoreAndFourteenZeroPaddedDigits)
{
    // The year 987 shows that the year too is padded, to four digits.
    const struct {
        LocalDateTime moment;
        const char* stamp;
    } cases[] = {
        { { 2024, 3, 5, 14, 7, 9 }, "_20240305140709" },
        { { 2024, 12, 31, 23, 59, 59 }, "_20241231235959" },
        { { 2000, 1, 1, 0, 0, 0 }, "_20000101000000" },
        { { 987, 1, 2, 3, 4, 5 }, "_09870102030405" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatTimeStamp(c.moment), c.stamp);
}

// The moment is the local one: under a zone far from UTC the hour and the day move with it.
TEST(ClockTest, NowIsTheLocalWallClock)
{
    const char* saved = std::getenv("TZ");
    // Copied into a string, because the setenv below may invalidate the pointer that getenv
    // returned.
    const std::optional<std::string> savedTz = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("TZ", "XYZ-13", 1); // thirteen hours east of UTC, no daylight saving
    ::tzset();

    // The clock may tick during the call, so any second from before to after is accepted.
    const std::time_t before = std::time(nullptr);
    const LocalDateTime now = localNow();
    const std::time_t after = std::time(nullptr);

    if (savedTz)
        ::setenv("TZ", savedTz->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();

    bool matched = false;
    for (std::time_t t = before; t <= after; ++t) {
        // Shifting by the zone's offset and reading the result as UTC gives the local fields
        // without using the local time functions: 12:00 UTC becomes 01:00 the next day.
        const std::time_t shifted = t + 13 * 3600;
        std::tm utc {};
        ::gmtime_r(&shifted, &utc);
        // std::tm counts years from 1900 and months from 0.
        matched = matched
            || (now.year == utc.tm_year + 1900 && now.month == utc.tm_mon + 1 && now.day == utc.tm_mday
                && now.hour == utc.tm_hour && now.minute == utc.tm_min && now.second == utc.tm_sec);
    }
    EXPECT_TRUE(matched) << formatTimeStamp(now);
}

} // namespace
} // namespace pelamira
