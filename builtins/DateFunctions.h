#pragma once
// The date and time built-ins (registered in the "Misc.." group). A date-time is a number: days since
// 30 December 1899 00:00 UTC with the time of day as the fraction, (Unix seconds + 0.5) / 86400 + 25569; the
// time-zone switch (builtins/DateTimeZone.h) decides whether dates are taken apart and put together in local
// time or in UTC.
#include <cstdint>

// The value of a Unix time, and the Unix time of a value (truncated toward zero; false when the value has none).
double Date_FromUnix(int64_t t);
bool Date_ToUnix(double value, int64_t* t);

void DateFunctions_Register();
