// The date built-ins against python3's datetime (days counted from 1899-12-30) in UTC and in America/New_York
// across both daylight-saving changes of 2024, the time-zone switch, the calendar rules, the values the runtime
// refuses, and the texts under the C time locale.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/DateFunctions.h"
#include "builtins/DateTimeZone.h"
#include "tests/builtins/LibraryFixture.h"
#include "tests/builtins/Python.h"

namespace {

// Lets each test switch the process's time zone and puts the zone back afterwards. TZ and
// g_DateLocalTimeZone belong to the whole process, so a change left behind would reach later
// tests.
class DateBuiltins : public LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // The text is copied because a later setenv may invalidate the pointer from getenv. A
        // separate flag records whether TZ existed: an empty TZ and an unset one can select
        // different zones.
        const char* tz = std::getenv("TZ");
        savedTZ_ = tz ? tz : "";
        hadTZ_ = tz != nullptr;
    }
    void TearDown() override {
        if (hadTZ_)
            setenv("TZ", savedTZ_.c_str(), 1);
        else
            unsetenv("TZ");
        // The C library keeps its own copy of the zone rules, so the restored variable has to be
        // read again.
        tzset();
        // Tests may turn this off through date_set_timezone, which changes how later dates are put
        // together and taken apart.
        g_DateLocalTimeZone = true;
        LibraryTest::TearDown();
    }
    void Zone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    // Reads the numeric member without looking at the result's kind, so it suits built-ins that
    // return a number; texts go through ShowNamed and refusals through ErrorNamed.
    double Number(const char* name, std::vector<Arg> args) { return CallNamed(name, std::move(args)).real; }
    // Passes the fields on unnormalised, so a test can hand over month 13 or day 0 and see what
    // the built-in makes of it.
    double Create(int y, int mo, int d, int h, int mi, int s) {
        return Number("date_create_datetime", {y, mo, d, h, mi, s});
    }

    std::string savedTZ_;
    bool hadTZ_ = false;
};

struct Wall {
    int y, mo, d, h, mi, s;
};

// Each wall time in the zone, as python3 puts it together (fold 0) and takes it apart again, and the wall time
// that gives an hour and a day later (put together the same way): "t y mo d h mi s weekday(0 Sunday) yday(1 based)
// t_hour_later t_day_later".
std::vector<std::vector<long long>> PythonCalendar(const char* zone, const std::vector<Wall>& walls) {
    std::string program = "from datetime import datetime, timedelta, timezone\nfrom zoneinfo import ZoneInfo\n"
                          "z = ZoneInfo('" +
                          std::string(zone) +
                          "')\n"
                          "for w in [";
    for (const Wall& w : walls)
        program += "(" + std::to_string(w.y) + "," + std::to_string(w.mo) + "," + std::to_string(w.d) + "," +
                   std::to_string(w.h) + "," + std::to_string(w.mi) + "," + std::to_string(w.s) + "),";
    // The fields come from the timestamp, not from the input, so a wall time that does not exist
    // is moved. In New York 2024-03-10 02:30 is read with the offset before the change, is 07:30
    // UTC, and comes back as 03:30. The later times add to the wall clock with the zone removed
    // and are then converted again.
    program += "]:\n"
               "    a = datetime(*w, tzinfo=z)\n"
               "    t = int(a.timestamp())\n"
               "    b = datetime.fromtimestamp(t, z)\n"
               "    h = b.replace(tzinfo=None) + timedelta(hours=1)\n"
               "    d = b.replace(tzinfo=None) + timedelta(days=1)\n"
               "    print(t, b.year, b.month, b.day, b.hour, b.minute, b.second, (b.weekday() + 1) % 7,\n"
               "          b.timetuple().tm_yday, int(h.replace(tzinfo=z).timestamp()),\n"
               "          int(d.replace(tzinfo=z).timestamp()))\n";
    std::istringstream in(Python(program));
    std::vector<std::vector<long long>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::vector<long long> row;
        long long v;
        // Extraction stops at the first word that is not a number, so unexpected output gives a
        // short row, which the caller's size check reports.
        while (l >> v)
            row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

TEST_F(DateBuiltins, AgreeWithPythonInUTCAndAcrossDaylightSavingChanges) {
    const std::vector<Wall> walls = {
        {1970, 1, 1, 0, 0, 0},    {2000, 2, 29, 23, 59, 59}, {2024, 1, 6, 12, 0, 0},  {2024, 1, 7, 0, 0, 0},
        {2024, 3, 10, 1, 59, 59}, {2024, 3, 10, 3, 0, 0},    {2024, 3, 9, 2, 30, 0},  {2024, 11, 2, 1, 30, 0},
        {2024, 11, 3, 3, 0, 0},   {2024, 12, 31, 23, 0, 0},  {2024, 3, 10, 2, 30, 0}, {2024, 11, 3, 1, 30, 0},
        {2038, 1, 19, 3, 14, 8},  {2999, 12, 31, 12, 0, 0},
    };
    for (const char* zone : {"UTC", "America/New_York"}) {
        // Has to come before any date is created, since the conversions use the zone in force when
        // they run.
        Zone(zone);
        const auto rows = PythonCalendar(zone, walls);
        ASSERT_EQ(rows.size(), walls.size()) << zone;
        for (size_t i = 0; i < walls.size(); ++i) {
            const Wall& w = walls[i];
            const auto& p = rows[i];
            ASSERT_EQ(p.size(), 11u);
            // Compared exactly, so the expected value below is worked in the same order: add the
            // half second, divide by 86400, add 25569. The half second keeps rounding in the
            // division, far below a second, from slipping into the previous second.
            const double date = Create(w.y, w.mo, w.d, w.h, w.mi, w.s);
            const std::string where = std::string(zone) + " case " + std::to_string(i);
            // Days since 1899-12-30, half a second past the second.
            EXPECT_EQ(date, (double(p[0]) + 0.5) / 86400 + 25569) << where;
            int64_t t;
            // A failed conversion stops the test here, because t has no value to compare.
            ASSERT_TRUE(Date_ToUnix(date, &t));
            EXPECT_EQ(t, p[0]) << where;
            EXPECT_EQ(Number("date_get_year", {date}), p[1]) << where;
            EXPECT_EQ(Number("date_get_month", {date}), p[2]) << where;
            EXPECT_EQ(Number("date_get_day", {date}), p[3]) << where;
            EXPECT_EQ(Number("date_get_hour", {date}), p[4]) << where;
            EXPECT_EQ(Number("date_get_minute", {date}), p[5]) << where;
            EXPECT_EQ(Number("date_get_second", {date}), p[6]) << where;
            EXPECT_EQ(Number("date_get_weekday", {date}), p[7]) << where;
            EXPECT_EQ(Number("date_get_day_of_year", {date}), p[8]) << where;
            // Weeks are the 1-based day of the year divided by 7 with the remainder dropped: 6
            // January gives 0, 7 January gives 1 and day 366 gives 52.
            EXPECT_EQ(Number("date_get_week", {date}), (p[8]) / 7) << where;
            // An hour is added to the wall clock, not to elapsed time: 01:30 on 2024-11-03 in New
            // York (05:30 UTC) becomes 02:30 (07:30 UTC), two hours later.
            EXPECT_EQ(Number("date_inc_hour", {date, 1}), (double(p[9]) + 0.5) / 86400 + 25569) << where;
            // A day likewise keeps the wall time: from 01:59:59 on 2024-03-10 in New York to the
            // same time the next day is 23 hours.
            EXPECT_EQ(Number("date_inc_day", {date, 1}), (double(p[10]) + 0.5) / 86400 + 25569) << where;
        }
    }
}

TEST_F(DateBuiltins, CalendarRulesAndRefusedValues) {
    Zone("UTC");
    CallNamed("date_set_timezone", {1});
    const double epoch = Create(1970, 1, 1, 0, 0, 0);
    EXPECT_EQ(epoch, 25569 + 0.5 / 86400);
    EXPECT_EQ(Number("date_get_second", {epoch}), 0);
    // Numbers show with a leading #, texts without. Fields out of range carry over in creation
    // though date_valid_datetime rejects such values: month 13 of 2023 is January 2024, and day 0
    // of March 2024 is 29 February. Second 5184001 is 60 days of 86400 plus one. Comparing dates
    // ignores the fraction, so 10.2 equals 10.9, while comparing times ignores the day, so 05:00
    // in 2020 is after 04:00 in 2024. Zone value 5 leaves the earlier 1 in place.
    ExpectAll({
        {"date_valid_datetime", {2024, 2, 29, 0, 0, 0}, "#1"},
        {"date_valid_datetime", {2023, 2, 29, 0, 0, 0}, "#0"},
        {"date_valid_datetime", {1969, 12, 31, 0, 0, 0}, "#0"},
        {"date_valid_datetime", {2000, 1, 1, 24, 0, 0}, "#0"},
        {"date_valid_datetime", {-5, 1, 1, 0, 0, 0}, "#0"},
        {"date_get_year", {Create(2023, 13, 1, 0, 0, 0)}, "#2024"},
        {"date_get_month", {Create(2023, 13, 1, 0, 0, 0)}, "#1"},
        {"date_get_day", {Create(2024, 3, 0, 0, 0, 0)}, "#29"},
        {"date_get_week", {Create(2024, 1, 6, 0, 0, 0)}, "#0"},
        {"date_get_week", {Create(2024, 1, 7, 0, 0, 0)}, "#1"},
        {"date_get_day_of_year", {Create(2024, 1, 1, 0, 0, 0)}, "#1"},
        {"date_get_hour_of_year", {Create(2024, 1, 1, 5, 30, 0)}, "#5"},
        {"date_get_minute_of_year", {Create(2024, 1, 1, 5, 30, 0)}, "#330"},
        {"date_get_second_of_year", {Create(2024, 3, 1, 0, 0, 1)}, "#5184001"},
        {"date_day_span", {10.0, 11.5}, "#1.5"},
        {"date_day_span", {11.5, 10.0}, "#1.5"},
        {"date_month_span", {0.0, 365.25}, "#12"},
        {"date_compare_date", {10.2, 10.9}, "#0"},
        {"date_compare_datetime", {10.2, 10.9}, "#-1"},
        {"date_compare_datetime", {std::nan(""), 1.0}, "#-1"},
        {"date_compare_time", {Create(2020, 1, 1, 5, 0, 0), Create(2024, 6, 1, 4, 0, 0)}, "#1"},
        {"date_days_in_month", {Create(2024, 2, 10, 0, 0, 0)}, "#29"},
        {"date_days_in_year", {Create(2100, 6, 1, 0, 0, 0)}, "#365"},
        {"date_leap_year", {Create(2000, 6, 1, 0, 0, 0)}, "#1"},
        // A date in 1950 cannot be taken apart.
        {"date_get_year", {7300.0}, "#-1"},
        {"date_days_in_year", {7300.0}, "#365"},
        {"date_days_in_month", {7300.0}, "#0"},
        {"date_get_day_of_year", {7300.0}, "#0"},
        {"date_datetime_string", {7300.0}, "invalid time"},
        {"date_get_year", {std::nan("")}, "#-1"},
        {"date_set_timezone", {5}, "#0"},
        {"date_get_timezone", {}, "#1"},
    });
    EXPECT_EQ(Number("date_date_of", {Create(2024, 5, 6, 7, 8, 9)}), Create(2024, 5, 6, 0, 0, 0));
    // The time of day is moved onto 1 January 1970, the first day that can be created, and carries
    // the same half second as any created date.
    EXPECT_EQ(Number("date_time_of", {Create(2024, 5, 6, 7, 8, 9)}), Create(1970, 1, 1, 7, 8, 9));
    EXPECT_EQ(Number("date_is_today", {Number("date_current_datetime", {})}), 1);
    EXPECT_EQ(Number("date_is_today", {Create(2001, 1, 1, 0, 0, 0)}), 0);
    EXPECT_EQ(ErrorNamed("date_create_datetime", {1969, 12, 31, 23, 59, 59}),
              "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    // The upper end is refused with the same message, although it speaks only of early dates; the
    // year 2999 is still accepted above.
    EXPECT_EQ(ErrorNamed("date_create_datetime", {3001, 6, 1, 0, 0, 0}),
              "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    // A year or month at the end of the integer range is refused when the record is put together, without
    // overflowing on the way there.
    for (const std::vector<Arg>& fields : std::vector<std::vector<Arg>>{{INT32_MIN, 1, 1, 0, 0, 0},
                                                                          {2000, INT32_MIN, 1, 0, 0, 0},
                                                                          {2000, INT32_MAX, 1, 0, 0, 0}})
        EXPECT_EQ(ErrorNamed("date_create_datetime", fields),
                  "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    CallNamed("date_set_timezone", {0});
    EXPECT_EQ(ShowNamed("date_get_timezone", {}), "#0");
}

TEST_F(DateBuiltins, TextsFollowTheTimeLocale) {
    Zone("UTC");
    // This is the moment 1710074096 that the Python program formats: midnight of that day is
    // 1710028800, and 12:34:56 adds 45296 seconds. With TZ at UTC, local time and UTC give the
    // same text.
    const double date = Create(2024, 3, 10, 12, 34, 56);
    const std::string expected = Python("import time, locale\nlocale.setlocale(locale.LC_TIME, 'C')\n"
                                        "t = time.gmtime(1710074096)\n"
                                        "print(time.strftime('%c', t)); print(time.strftime('%x', t)); "
                                        "print(time.strftime('%X', t))\n");
    // Each Python print ends in a newline, so the three texts are joined with one after each, the
    // last included.
    EXPECT_EQ(ShowNamed("date_datetime_string", {date}) + "\n" + ShowNamed("date_date_string", {date}) + "\n" +
                  ShowNamed("date_time_string", {date}) + "\n",
              expected);
}

} // namespace
