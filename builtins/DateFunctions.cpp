#include "builtins/DateFunctions.h"

// The date built-ins are not built yet: each does nothing and gives no result.

void F_DateCurrentDatetime(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateCreateDatetime(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateValidDatetime(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateIncYear(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateIncMonth(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateIncWeek(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateIncDay(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateIncHour(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateIncMinute(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateIncSecond(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateGetYear(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateGetMonth(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateGetWeek(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateGetDay(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateGetHour(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateGetMinute(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateGetSecond(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateGetWeekday(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateGetDayOfYear(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateGetHourOfYear(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateGetMinuteOfYear(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateGetSecondOfYear(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateYearSpan(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateMonthSpan(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateWeekSpan(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateDaySpan(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateHourSpan(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateMinuteSpan(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateSecondSpan(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateCompareDatetime(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateCompareDate(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateCompareTime(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateDateOf(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateTimeOf(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateDatetimeString(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateDateString(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateTimeString(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateDaysInMonth(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateDaysInYear(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateLeapYear(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateIsToday(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateSetTimezone(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DateGetTimezone(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
