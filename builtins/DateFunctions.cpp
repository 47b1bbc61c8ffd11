/*
 * Implements the script date built-ins on doubles that count days, with the time of day as the
 * fraction. Calendar work takes one path: Date_ToUnix turns the double into Unix seconds,
 * TakeApart splits them into a tm record, the built-in reads or edits its fields, and PutTogether
 * with Date_FromUnix leads back. Both ends of that path obey the shared switch
 * g_DateLocalTimeZone, so changing it alters what the same date value shows. Spans and most
 * comparisons skip the calendar and work on the numbers directly. DateFunctions_Register binds the
 * script names to the handlers.
 */
#include "builtins/DateFunctions.h"

#include <cmath>
#include <ctime>

#include "script/BuiltinAdd.h"
#include "builtins/DateTimeZone.h"
#include "os/kernel32/OS_Calendar.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"

namespace {

// The day count of 1 January 1970 from 30 December 1899.
constexpr double kUnixEpochDay = 25569.0;
constexpr double kSecondsPerDay = 86400.0;

// Gregorian rule: 2024 and 2000 are leap years, 1900 and 2023 are not.
bool IsLeapYear(int64_t year) {
    return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0);
}

int32_t DaysInMonth(int64_t year, int32_t month) { // month 1..12
    static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Guards the table access; an impossible month has 0 days.
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Seconds since 1 January 00:00 of the year for a calendar position (month 1..12); 0 for a negative year.
int64_t SecondsIntoYear(int64_t year, int32_t month, int64_t day, int64_t hour, int64_t minute, int64_t second) {
    if (year < 0)
        return 0;
    int64_t daysBefore = 0;
    // The bound of 12 keeps a month past December from adding more than the whole year.
    for (int32_t m = 1; m < month && m <= 12; ++m)
        daysBefore += DaysInMonth(year, m);
    // The day counts from 1, so one is taken off: 1 February 00:00 is (0 + 31) * 24 = 744 hours,
    // or 2678400 seconds.
    return ((hour + (day - 1 + daysBefore) * 24) * 60 + minute) * 60 + second;
}

// Takes a date apart with the time-zone switch; false when the runtime refuses its time.
bool TakeApart(double value, std::tm* out) {
    int64_t t;
    if (!Date_ToUnix(value, &t))
        return false;
    return g_DateLocalTimeZone ? OS_LocalTime64(t, out) : OS_GmTime64(t, out);
}

// Puts a record together with the switch (daylight saving left to the runtime); -1 when it cannot.
int64_t PutTogether(std::tm* tm) {
    // The flag left from TakeApart belongs to the old date. After a shift across a clock change it
    // could be wrong by an hour, so it is reset to unknown.
    tm->tm_isdst = -1;
    return g_DateLocalTimeZone ? OS_MkTime64(tm) : OS_MkGmTime64(tm);
}

// A field of a calendar record from a 64-bit sum: a sum past the int's range is held at a value that the runtime
// then refuses.
int RecordField(int64_t v) {
    return v > 2000000000 ? 2000000000 : (v < -2000000000 ? -2000000000 : int(v));
}

double Date(RValue* args, int32_t i) {
    return Arg_GetReal(args, i);
}

void Number(RValue& result, double v) {
    result = RValue_Real(v);
}

// ---- creating and testing ----

void F_DateCurrentDatetime(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    Number(result, Date_FromUnix(OS_Time64()));
}

void F_DateCreateDatetime(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    std::tm tm{};
    const int64_t years = int64_t(Arg_GetInt32(args, 0)) - 1900;
    // The record counts years from 1900, and earlier years are held at 1900. The subtraction is
    // done in 64 bits so that a very negative argument cannot overflow.
    tm.tm_year = years < 0 ? 0 : int(years);
    // Record months run from 0 to 11. Fields outside their usual range are not rejected here but
    // left to PutTogether; date_valid_datetime is the strict test.
    tm.tm_mon = RecordField(int64_t(Arg_GetInt32(args, 1)) - 1);
    tm.tm_mday = Arg_GetInt32(args, 2);
    tm.tm_hour = Arg_GetInt32(args, 3);
    tm.tm_min = Arg_GetInt32(args, 4);
    tm.tm_sec = Arg_GetInt32(args, 5);
    const int64_t t = PutTogether(&tm);
    if (t == -1) {
        Error_Raise("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        return;
    }
    Number(result, Date_FromUnix(t));
}

void F_DateValidDatetime(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t year = Arg_GetInt32(args, 0), month = Arg_GetInt32(args, 1), day = Arg_GetInt32(args, 2);
    const int32_t hour = Arg_GetInt32(args, 3), minute = Arg_GetInt32(args, 4), second = Arg_GetInt32(args, 5);
    // The month is tested before DaysInMonth is asked. 29 February 2023 fails because that month
    // has 28 days, while the same day in 2024 passes.
    const bool valid = year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) &&
                       hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
    Number(result, valid ? 1 : 0);
}

// ---- moving a date ----

enum Field { kYear, kMonth, kWeek, kDay, kHour, kMinute, kSecond };

// One body for all the date_inc built-ins, with the field fixed at compile time. It only changes
// that field and leaves carrying to PutTogether: 31 January plus a month becomes day 31 of
// February, which mktime rules carry into March.
template <Field F> void F_DateInc(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    std::tm tm{};
    const double date = Date(args, 0);
    const int32_t amount = Arg_GetInt32(args, 1);
    if (!TakeApart(date, &tm)) {
        Number(result, -1);
        return;
    }
    // Adds in 64 bits and then limits the sum, so a huge amount cannot overflow the record's int.
    auto add = [](int& field, int64_t by) { field = RecordField(int64_t(field) + by); };
    switch (F) {
    case kYear:
        add(tm.tm_year, amount);
        break;
    case kMonth:
        add(tm.tm_mon, amount);
        break;
    case kWeek:
        // Widened before multiplying: in 32 bits an amount above 306783378 would overflow when
        // taken times 7.
        add(tm.tm_mday, int64_t(amount) * 7);
        break;
    case kDay:
        add(tm.tm_mday, amount);
        break;
    case kHour:
        add(tm.tm_hour, amount);
        break;
    case kMinute:
        add(tm.tm_min, amount);
        break;
    case kSecond:
        add(tm.tm_sec, amount);
        break;
    }
    Number(result, Date_FromUnix(PutTogether(&tm)));
}

// ---- taking a date apart ----

template <Field F> void F_DateGet(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    std::tm tm{};
    if (!TakeApart(Date(args, 0), &tm)) {
        Number(result, -1);
        return;
    }
    // kWeek has no record field, so it is not handled here; F_DateGetWeek works it out from the
    // day of the year.
    switch (F) {
    case kYear:
        // The record stores years since 1900 and months from 0, so 123 becomes 2023 and month 0
        // becomes 1.
        Number(result, tm.tm_year + 1900.0);
        break;
    case kMonth:
        Number(result, tm.tm_mon + 1.0);
        break;
    case kDay:
        Number(result, tm.tm_mday);
        break;
    case kHour:
        Number(result, tm.tm_hour);
        break;
    case kMinute:
        Number(result, tm.tm_min);
        break;
    case kSecond:
        Number(result, tm.tm_sec);
        break;
    default:
        break;
    }
}

void F_DateGetWeekday(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    std::tm tm{};
    // Days of the week run from 0 for Sunday to 6 for Saturday.
    Number(result, TakeApart(Date(args, 0), &tm) ? double(tm.tm_wday) : -1.0);
}

// Seconds into the year of the date's record; dayShift 1 counts the day of the month from 1 (the day of the
// year and the week), 0 from 0 (hours, minutes and seconds since 1 January 00:00).
bool YearSeconds(RValue* args, int32_t dayShift, int64_t* seconds) {
    std::tm tm{};
    if (!TakeApart(Date(args, 0), &tm))
        return false;
    *seconds = SecondsIntoYear(tm.tm_year + 1900, tm.tm_mon + 1, int64_t(tm.tm_mday) + dayShift, tm.tm_hour, tm.tm_min,
                               tm.tm_sec);
    return true;
}

void F_DateGetWeek(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    int64_t s;
    // The integer division gives the day of the year counted from 1, and weeks are blocks of seven
    // from there: 1 January is 1 / 7, week 0, and 7 January is already week 1.
    Number(result, YearSeconds(args, 1, &s) ? std::floor(double(s / 86400) / 7.0) : -1.0);
}

// Counts whole units since the start of the year. For 2 January 01:00, hours with shift 0 give 24
// + 1 = 25, and days with shift 1 give 2. A date that cannot be taken apart gives 0 here, not -1
// as in the field getters.
template <int64_t Unit, int32_t DayShift>
void F_DateOfYear(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    int64_t s;
    Number(result, YearSeconds(args, DayShift, &s) ? double(s / Unit) : 0.0);
}

// ---- spans and comparisons ----

template <int Numerator, int Denominator>
void F_DateSpan(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The order of the dates does not matter and the fraction is kept: 1.5 days apart is 36 hours
    // with 24/1. Both template numbers become doubles first, since 1/7 in integers would be 0.
    const double a = Date(args, 0), b = Date(args, 1);
    Number(result, std::fabs(a - b) * (double(Numerator) / double(Denominator)));
}

void F_DateYearSpan(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double a = Date(args, 0), b = Date(args, 1);
    // Uses an average year of 365.25 days and not the calendar, so 730.5 days make exactly 2
    // years, and the month span below counts twelfths of that year.
    Number(result, std::fabs(a - b) * (1.0 / 365.25));
}

void F_DateMonthSpan(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double a = Date(args, 0), b = Date(args, 1);
    Number(result, std::fabs(a - b) * (12.0 / 365.25));
}

double Sign(double a, double b) {
    return a == b ? 0.0 : (a > b ? 1.0 : -1.0);
}

void F_DateCompareDatetime(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // An exact comparison without tolerance: two dates within the same second can still differ.
    const double a = Date(args, 0), b = Date(args, 1);
    Number(result, Sign(a, b));
}

void F_DateCompareDate(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Reads the dates as 32-bit integers, so only whole day numbers are compared and the time-zone
    // switch plays no part.
    const int32_t a = Arg_GetInt32(args, 0), b = Arg_GetInt32(args, 1);
    Number(result, Sign(a, b));
}

void F_DateCompareTime(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // A date that cannot be taken apart counts as midnight.
    std::tm a{}, b{};
    const double first = Date(args, 0), second = Date(args, 1);
    // Seconds since midnight in the active zone, so the days themselves are ignored: 01:02:03
    // counts as 3723.
    const double ta = TakeApart(first, &a) ? (a.tm_hour * 60.0 + a.tm_min) * 60.0 + a.tm_sec : 0.0;
    const double tb = TakeApart(second, &b) ? (b.tm_hour * 60.0 + b.tm_min) * 60.0 + b.tm_sec : 0.0;
    Number(result, Sign(ta, tb));
}

void F_DateDateOf(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    std::tm tm{};
    if (!TakeApart(Date(args, 0), &tm)) {
        Number(result, -1);
        return;
    }
    // Midnight is set in the record and not by cutting off the fraction, because local midnight
    // need not fall on a whole day number.
    tm.tm_sec = tm.tm_min = tm.tm_hour = 0;
    Number(result, Date_FromUnix(PutTogether(&tm)));
}

void F_DateTimeOf(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    std::tm tm{};
    if (!TakeApart(Date(args, 0), &tm)) {
        Number(result, -1);
        return;
    }
    // Moves the time of day to 1 January 1970, a Thursday (weekday 4). In UTC, 06:00 gives about
    // 25569.25.
    tm.tm_year = 70;
    tm.tm_mon = 0;
    tm.tm_mday = 1;
    tm.tm_wday = 4;
    tm.tm_yday = 0;
    Number(result, Date_FromUnix(PutTogether(&tm)));
}

// ---- texts ----

void DateString(RValue& result, RValue* args, const char* format) {
    std::tm tm{};
    char text[1024];
    if (!TakeApart(Date(args, 0), &tm)) {
        RValue_SetString(&result, "invalid time");
        return;
    }
    // The length comes from the formatter; by strftime's rule it is 0 when the text does not fit,
    // which gives an empty string.
    const size_t n = OS_StrfTime(text, sizeof text, format, &tm);
    RValue_SetStringN(&result, text, uint32_t(n));
}

void F_DateDatetimeString(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The three formats are strftime's date and time, date alone and time alone, as the current
    // locale writes them.
    DateString(result, args, "%c");
}
void F_DateDateString(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DateString(result, args, "%x");
}
void F_DateTimeString(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DateString(result, args, "%X");
}

// ---- the calendar ----

void F_DateDaysInMonth(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    std::tm tm{};
    Number(result, TakeApart(Date(args, 0), &tm) ? DaysInMonth(tm.tm_year + 1900, tm.tm_mon + 1) : 0);
}

void F_DateDaysInYear(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    std::tm tm{};
    // The && binds before the ?:, so a date that cannot be taken apart counts as an ordinary year
    // of 365 days.
    Number(result, TakeApart(Date(args, 0), &tm) && IsLeapYear(tm.tm_year + 1900) ? 366 : 365);
}

void F_DateLeapYear(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    std::tm tm{};
    Number(result, TakeApart(Date(args, 0), &tm) && IsLeapYear(tm.tm_year + 1900) ? 1 : 0);
}

void F_DateIsToday(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    std::tm day{}, now{};
    // The current time goes through the same conversion as the argument, so both are judged by the
    // day in the active zone.
    const bool same = TakeApart(Date(args, 0), &day) && TakeApart(Date_FromUnix(OS_Time64()), &now) &&
                      day.tm_year == now.tm_year && day.tm_mon == now.tm_mon && day.tm_yday == now.tm_yday;
    Number(result, same ? 1 : 0);
}

void F_DateSetTimezone(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Scripts pass 0 for local time and any other number for UTC; F_DateGetTimezone reports the
    // same numbering.
    g_DateLocalTimeZone = Arg_GetReal(args, 0) == 0.0;
    Number(result, 0);
}

void F_DateGetTimezone(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    Number(result, g_DateLocalTimeZone ? 0 : 1);
}

} // namespace

double Date_FromUnix(int64_t t) {
    // The half second protects the way back: Date_ToUnix cuts off the fraction, and without it a
    // rounding error could turn 86400 into 86399. For times from 1970 on, the same second comes
    // out again.
    return (double(t) + 0.5) / kSecondsPerDay + kUnixEpochDay;
}

bool Date_ToUnix(double value, int64_t* t) {
    const double seconds = (value - kUnixEpochDay) * kSecondsPerDay;
    // Written as a negated less-than because each comparison with NaN is false, so NaN is refused
    // too. The limit lies just under the int64 range, which keeps the cast below defined.
    if (!(std::fabs(seconds) < 9.0e18))
        return false; // NaN, infinities and times no int64 holds
    *t = int64_t(seconds);
    return true;
}

// The number beside each handler is how many arguments it reads from args. The handlers do not
// look at argc themselves, so the two must be changed together.
void DateFunctions_Register() {
    Builtin_Add<F_DateCurrentDatetime, 0>("date_current_datetime");
    Builtin_Add<F_DateCreateDatetime, 6>("date_create_datetime");
    Builtin_Add<F_DateValidDatetime, 6>("date_valid_datetime");
    Builtin_Add<F_DateInc<kYear>, 2>("date_inc_year");
    Builtin_Add<F_DateInc<kMonth>, 2>("date_inc_month");
    Builtin_Add<F_DateInc<kWeek>, 2>("date_inc_week");
    Builtin_Add<F_DateInc<kDay>, 2>("date_inc_day");
    Builtin_Add<F_DateInc<kHour>, 2>("date_inc_hour");
    Builtin_Add<F_DateInc<kMinute>, 2>("date_inc_minute");
    Builtin_Add<F_DateInc<kSecond>, 2>("date_inc_second");
    Builtin_Add<F_DateGet<kYear>, 1>("date_get_year");
    Builtin_Add<F_DateGet<kMonth>, 1>("date_get_month");
    Builtin_Add<F_DateGetWeek, 1>("date_get_week");
    Builtin_Add<F_DateGet<kDay>, 1>("date_get_day");
    Builtin_Add<F_DateGet<kHour>, 1>("date_get_hour");
    Builtin_Add<F_DateGet<kMinute>, 1>("date_get_minute");
    Builtin_Add<F_DateGet<kSecond>, 1>("date_get_second");
    Builtin_Add<F_DateGetWeekday, 1>("date_get_weekday");
    // The first number is the unit in seconds, the second the day shift. Only the day of the year
    // counts from 1; hours, minutes and seconds count from 0.
    Builtin_Add<F_DateOfYear<86400, 1>, 1>("date_get_day_of_year");
    Builtin_Add<F_DateOfYear<3600, 0>, 1>("date_get_hour_of_year");
    Builtin_Add<F_DateOfYear<60, 0>, 1>("date_get_minute_of_year");
    Builtin_Add<F_DateOfYear<1, 0>, 1>("date_get_second_of_year");
    Builtin_Add<F_DateYearSpan, 2>("date_year_span");
    Builtin_Add<F_DateMonthSpan, 2>("date_month_span");
    Builtin_Add<F_DateSpan<1, 7>, 2>("date_week_span");
    Builtin_Add<F_DateSpan<1, 1>, 2>("date_day_span");
    Builtin_Add<F_DateSpan<24, 1>, 2>("date_hour_span");
    Builtin_Add<F_DateSpan<1440, 1>, 2>("date_minute_span");
    Builtin_Add<F_DateSpan<86400, 1>, 2>("date_second_span");
    Builtin_Add<F_DateCompareDatetime, 2>("date_compare_datetime");
    Builtin_Add<F_DateCompareDate, 2>("date_compare_date");
    Builtin_Add<F_DateCompareTime, 2>("date_compare_time");
    Builtin_Add<F_DateDateOf, 1>("date_date_of");
    Builtin_Add<F_DateTimeOf, 1>("date_time_of");
    Builtin_Add<F_DateDatetimeString, 1>("date_datetime_string");
    Builtin_Add<F_DateDateString, 1>("date_date_string");
    Builtin_Add<F_DateTimeString, 1>("date_time_string");
    Builtin_Add<F_DateDaysInMonth, 1>("date_days_in_month");
    Builtin_Add<F_DateDaysInYear, 1>("date_days_in_year");
    Builtin_Add<F_DateLeapYear, 1>("date_leap_year");
    Builtin_Add<F_DateIsToday, 1>("date_is_today");
    Builtin_Add<F_DateSetTimezone, 1>("date_set_timezone");
    Builtin_Add<F_DateGetTimezone, 0>("date_get_timezone");
}
