#include "os/kernel32/OS_Calendar.h"

#include <ctime>
#include <time.h>

bool OS_LocalTime64(int64_t t, std::tm* out) {
    if (t < 0 || t > kOSLocalTimeMax)
        return false;
    const time_t seconds = time_t(t);
    return localtime_r(&seconds, out) != nullptr;
}

bool OS_GmTime64(int64_t t, std::tm* out) {
    if (t < kOSUTCTimeMin || t > kOSUTCTimeMax)
        return false;
    const time_t seconds = time_t(t);
    return gmtime_r(&seconds, out) != nullptr;
}

namespace {

// Years far outside the calendar range would overflow the library's arithmetic: such records are refused
// before they reach it (the result would be refused anyway).
bool PlausibleYear(const std::tm* tm) {
    return tm->tm_year > -100000 && tm->tm_year < 100000;
}

} // namespace

int64_t OS_MkTime64(std::tm* tm) {
    if (!PlausibleYear(tm))
        return -1;
    const time_t t = mktime(tm);
    if (t < 0 || int64_t(t) > kOSLocalTimeMax)
        return -1;
    return int64_t(t);
}

int64_t OS_MkGmTime64(std::tm* tm) {
    if (!PlausibleYear(tm))
        return -1;
    const time_t t = timegm(tm);
    if (t < 0 || int64_t(t) > kOSUTCTimeMax)
        return -1;
    return int64_t(t);
}

int64_t OS_Time64() {
    return int64_t(time(nullptr));
}

size_t OS_StrfTime(char* out, size_t capacity, const char* format, const std::tm* tm) {
    return strftime(out, capacity, format, tm);
}
