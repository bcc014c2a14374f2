#pragma once

#include <string>

namespace pelamira {

// A moment of the local wall clock, to the second.
struct LocalDateTime {
    int year = 0;
    int month = 0; // 1 ... 12
    int day = 0; // 1 ... 31
    int hour = 0; // 0 ... 23
    int minute = 0; // 0 ... 59
    int second = 0; // 0 ... 60 (a leap second is passed through)
};

// The current local date and time; fractions of a second are dropped.
LocalDateTime localNow();

// "_yyyymmddhhnnss": the year with at least four digits, the rest with two, zero-padded, 24-hour.
std::string formatTimeStamp(const LocalDateTime& moment);

} // namespace pelamira
