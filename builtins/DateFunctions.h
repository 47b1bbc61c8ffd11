#pragma once
// The date and time built-ins.
#include <cstdint>

struct RValue;
class CInstance;

void F_DateCurrentDatetime(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateCreateDatetime(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateValidDatetime(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateIncYear(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateIncMonth(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateIncWeek(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateIncDay(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateIncHour(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateIncMinute(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateIncSecond(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateGetYear(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateGetMonth(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateGetWeek(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateGetDay(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateGetHour(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateGetMinute(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateGetSecond(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateGetWeekday(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateGetDayOfYear(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateGetHourOfYear(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateGetMinuteOfYear(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateGetSecondOfYear(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateYearSpan(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateMonthSpan(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateWeekSpan(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateDaySpan(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateHourSpan(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateMinuteSpan(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateSecondSpan(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateCompareDatetime(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateCompareDate(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateCompareTime(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateDateOf(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateTimeOf(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateDatetimeString(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateDateString(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateTimeString(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateDaysInMonth(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateDaysInYear(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateLeapYear(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateIsToday(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateSetTimezone(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DateGetTimezone(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
