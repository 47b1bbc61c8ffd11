// The runtime library's 64-bit calendar functions as the date built-ins use them: taking a time apart in local
// time or UTC, putting a calendar record together (normalising out-of-range fields), the current time and
// strftime under the time locale. Times are whole seconds since 1970-01-01 00:00 UTC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

// The latest time each form takes apart (3000-12-31 23:59:59 in the furthest time zone), and the earliest UTC
// time (12 hours before the epoch); local times before the epoch are refused.
constexpr int64_t kOSLocalTimeMax = 32536799999;
constexpr int64_t kOSUTCTimeMin = -43200;
constexpr int64_t kOSUTCTimeMax = 32536850399;

// The calendar record of t; false (record untouched) outside the ranges above.
bool OS_LocalTime64(int64_t t, std::tm* out);
bool OS_GmTime64(int64_t t, std::tm* out);
// The time of a record (its fields normalised in place: month 12 is January of the next year, day 0 the last day
// of the month before ...); the local form decides daylight saving when tm_isdst is negative. -1 when the result
// lies before the epoch or past the latest time above.
int64_t OS_MkTime64(std::tm* tm);
int64_t OS_MkGmTime64(std::tm* tm);
// Now, in whole seconds.
int64_t OS_Time64();
// strftime into out (capacity bytes); the length written, 0 when it does not fit.
size_t OS_StrfTime(char* out, size_t capacity, const char* format, const std::tm* tm);
