// The set's date library: day numbers checked against the C library's calendar for every day it covers,
// the two-digit-year window, validity of dates and times, the current date from the wall clock, and the
// framework's date-time.
#include "app/widgets/base/Zivdate.h"

#include "platform/WallClock.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

// Seconds from 1 January 1970 to 1 January 1600, from the C library.
time_t StartOfDayNumbers() {
    // The C library counts tm_year from 1900, so 1600 goes in as -300. timegm reads the fields as
    // UTC, so the local zone cannot shift the result, which is negative: 135140 days before 1970,
    // or -11676096000 seconds.
    tm first{};
    first.tm_year = 1600 - 1900;
    first.tm_mon = 0;
    first.tm_mday = 1;
    return timegm(&first);
}

TEST(ZivdateTest, EveryDayMatchesTheCLibraryCalendarBothWays) {
    const time_t start = StartOfDayNumbers();
    int mismatches = 0;
    std::string first;
    for (TStDate date = MinDate; date <= MaxDate; ++date) {
        // The day number is widened before the multiplication because the last one, 876581, times
        // 86400 is about 7.6e10, which does not fit in 32 bits.
        const time_t at = start + static_cast<time_t>(date) * 86400;
        tm expected{};
        ASSERT_NE(gmtime_r(&at, &expected), nullptr);
        const int day = expected.tm_mday;
        const int month = expected.tm_mon + 1;
        const int year = expected.tm_year + 1900;

        int gotDay = 0;
        int gotMonth = 0;
        int gotYear = 0;
        const bool split = StDateToDMY(date, gotDay, gotMonth, gotYear);
        // The split comes first, so the got values are filled before they are compared. Comparing
        // with tm_wday also fixes the weekday numbering: Sunday is 0 and Saturday is 6.
        const bool ok = split && gotDay == day && gotMonth == month && gotYear == year &&
                        DMYtoStDate(day, month, year, 0) == date && DayOfWeek(date) == expected.tm_wday &&
                        DayOfWeekDMY(day, month, year, 0) == expected.tm_wday && ValidDate(day, month, year, 0);
        // The counter goes up only for a failing day, because && skips the increment when ok is
        // true. Only the first failure is written out, so a broken calendar gives one message and
        // a total rather than hundreds of thousands of lines.
        if (!ok && mismatches++ == 0) {
            first = std::to_string(date) + " = " + std::to_string(year) + "-" + std::to_string(month) + "-" +
                    std::to_string(day) + " got " + std::to_string(gotYear) + "-" + std::to_string(gotMonth) + "-" +
                    std::to_string(gotDay) + " weekday " + std::to_string(DayOfWeek(date));
        }
    }
    EXPECT_EQ(mismatches, 0) << "first: " << first;

    // The ends of the range, and the numbers just outside it.
    EXPECT_EQ(DMYtoStDate(1, 1, 1600, 0), 0);
    EXPECT_EQ(DMYtoStDate(31, 12, 3999, 0), MaxDate);
    EXPECT_EQ(DayOfWeek(0), Saturday);
    // The outputs start at 9 so that the zero sum below shows that a refused day number clears
    // them rather than leaving them untouched.
    int day = 9;
    int month = 9;
    int year = 9;
    for (const TStDate outside : {BadDate, MaxDate + 1, std::numeric_limits<TStDate>::min()}) {
        EXPECT_FALSE(StDateToDMY(outside, day, month, year)) << outside;
        EXPECT_EQ(day + month + year, 0) << outside;
        EXPECT_EQ(DayOfWeek(outside), -1) << outside;
    }
}

TEST(ZivdateTest, TwoDigitYearsFallInTheEpochsWindow) {
    struct Case {
        const char* name;
        int year;
        int epoch;
        int fullYear;
    };
    // A year from 0 to 99 takes the century that puts it in the hundred years starting at the
    // epoch. With epoch 1950 that is 1950 to 2049, so 50 gives 1950 and 49 gives 2049. Years from
    // 100 up are kept, and epoch 0 switches the window off.
    const std::vector<Case> cases = {
        {"window start", 50, 1950, 1950},           {"window end", 49, 1950, 2049},
        {"late in the window", 99, 1950, 1999},     {"year zero after the turn", 0, 1950, 2000},
        {"epoch on a century", 0, 2000, 2000},      {"epoch on a century, last year", 99, 2000, 2099},
        {"epoch 1990, 95", 95, 1990, 1995},         {"epoch 1990, 5", 5, 1990, 2005},
        {"epoch 1990, 90", 90, 1990, 1990},         {"epoch 1990, 89", 89, 1990, 2089},
        {"four-digit year kept", 1776, 1950, 1776}, {"year 100 kept", 100, 1950, 100},
        {"no epoch leaves it", 50, 0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResolveYear(c.year, c.epoch), c.fullYear);
        // Resolving a year does not check it: year 100, and year 50 without an epoch, come back
        // unchanged and then fail the range check. 1 March exists in every year, so only the year
        // decides the two checks below.
        const bool inRange = c.fullYear >= MinYear && c.fullYear <= MaxYear;
        EXPECT_EQ(ValidDate(1, 3, c.year, c.epoch), inRange);
        EXPECT_EQ(DMYtoStDate(1, 3, c.year, c.epoch), inRange ? DMYtoStDate(1, 3, c.fullYear, 0) : BadDate);
    }
    // The leap day follows the resolved year: 00 with epoch 1950 is 2000, a leap year; with epoch 1900 it
    // is 1900, which is not.
    EXPECT_EQ(DaysInMonth(2, 0, 1950), 29);
    EXPECT_EQ(DaysInMonth(2, 0, 1900), 28);
    EXPECT_TRUE(ValidDate(29, 2, 0, 1950));
    EXPECT_FALSE(ValidDate(29, 2, 0, 1900));
}

TEST(ZivdateTest, InvalidDatesAndTimesAreRefused) {
    struct DateCase {
        const char* name;
        int day;
        int month;
        int year;
    };
    const std::vector<DateCase> dates = {
        {"day 0", 0, 1, 2000},
        {"day 32", 32, 1, 2000},
        {"31 April", 31, 4, 2000},
        {"29 February 1900", 29, 2, 1900},
        {"30 February 2000", 30, 2, 2000},
        {"month 0", 1, 0, 2000},
        {"month 13", 1, 13, 2000},
        {"before 1600", 31, 12, 1599},
        {"after 3999", 1, 1, 4000},
        {"negative year", 1, 1, -5},
        {"negative day", -1, 1, 2000},
    };
    for (const DateCase& c : dates) {
        SCOPED_TRACE(c.name);
        // None of these years lies between 0 and 99, so epoch 1950 moves none of them into range.
        // The three functions must agree on every refusal, each with its own result: false,
        // BadDate and -1.
        EXPECT_FALSE(ValidDate(c.day, c.month, c.year, 1950));
        EXPECT_EQ(DMYtoStDate(c.day, c.month, c.year, 1950), BadDate);
        EXPECT_EQ(DayOfWeekDMY(c.day, c.month, c.year, 1950), -1);
    }
    // 1600 and 2000 divide by 400 and keep their leap day, unlike 1900 in the table above.
    EXPECT_TRUE(ValidDate(29, 2, 2000, 0));
    EXPECT_TRUE(ValidDate(29, 2, 1600, 0));
    EXPECT_EQ(DaysInMonth(13, 2000), 0);
    EXPECT_FALSE(IsLeapYear(2100));
    EXPECT_TRUE(IsLeapYear(2400));

    struct TimeCase {
        const char* name;
        int hours;
        int minutes;
        int seconds;
        TStTime time;
    };
    const std::vector<TimeCase> times = {
        {"midnight", 0, 0, 0, 0},        {"last second", 23, 59, 59, 86399}, {"noon", 12, 0, 0, 43200},
        {"hour 24", 24, 0, 0, BadTime},  {"minute 60", 1, 60, 0, BadTime},   {"second 60", 1, 0, 60, BadTime},
        {"negative", 0, -1, 0, BadTime},
    };
    for (const TimeCase& c : times) {
        SCOPED_TRACE(c.name);
        // The expected time doubles as the expected validity: a row with BadTime must be refused
        // by both functions. The last valid row is 23 * 3600 + 59 * 60 + 59 = 86399.
        EXPECT_EQ(ValidTime(c.hours, c.minutes, c.seconds), c.time != BadTime);
        EXPECT_EQ(HMStoStTime(c.hours, c.minutes, c.seconds), c.time);
    }
    // Every second of the day goes there and back.
    int h = 0;
    int m = 0;
    int s = 0;
    for (TStTime t = 0; t < SecondsInDay; ++t) {
        ASSERT_TRUE(StTimeToHMS(t, h, m, s));
        ASSERT_EQ(HMStoStTime(h, m, s), t);
    }
    // SecondsInDay is itself one past the last valid time. The loop above leaves 23, 59 and 59 in
    // the outputs, so the zero sum shows that a refusal clears them.
    for (const TStTime outside : {BadTime, SecondsInDay}) {
        EXPECT_FALSE(StTimeToHMS(outside, h, m, s));
        EXPECT_EQ(h + m + s, 0);
    }
}

// The local zone is set for the test and put back afterwards.
class ZoneGuard {
public:
    // The old value is copied into a string because the pointer from getenv may not survive the
    // setenv below. tzset then makes the C library take up the new zone.
    explicit ZoneGuard(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            had_ = true;
            old_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneGuard() {
        if (had_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            // A TZ that was not set is removed again, since an empty TZ means something else to
            // the C library than a missing one. had_ keeps the two cases apart.
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

TEST(ZivdateTest, TodayAndNowComeFromTheLocalWallClock) {
    // 2026-12-12 23:30:15 UTC.
    platform::FakeWallClock clock(1797118215);
    const platform::ScopedWallClock installed(clock);
    {
        const ZoneGuard zone("UTC0");
        EXPECT_EQ(CurrentDate(), DMYtoStDate(12, 12, 2026, 0));
        EXPECT_EQ(CurrentTime(), HMStoStTime(23, 30, 15));
    }
    {
        // Two hours east of Greenwich it is already the next day.
        const ZoneGuard zone("XYZ-2");
        // In a POSIX zone text the sign is the offset to add to reach UTC, so XYZ-2 is two hours
        // ahead: 23:30:15 on the 12th becomes 01:30:15 on the 13th.
        EXPECT_EQ(CurrentDate(), DMYtoStDate(13, 12, 2026, 0));
        EXPECT_EQ(CurrentTime(), HMStoStTime(1, 30, 15));
    }
    {
        // A clock before 1600 has no day number.
        const ZoneGuard zone("UTC0");
        // One second before day number 0 is 31 December 1599, 23:59:59. The date is refused while
        // the time of day is still given, so the two do not fail together.
        clock.Set(StartOfDayNumbers() - 1);
        EXPECT_EQ(CurrentDate(), BadDate);
        EXPECT_EQ(CurrentTime(), HMStoStTime(23, 59, 59));
    }

    // The assumed month and year start as the program's start date (read from the system clock then).
    platform::CalendarTime now;
    {
        // The fake clock is still installed here and stands before 1600, so the system clock is
        // put over it for this one reading.
        const platform::ScopedWallClock system(platform::SystemWallClock());
        ASSERT_TRUE(platform::LocalTime(now));
    }
    EXPECT_EQ(DefaultMonth, now.month);
    EXPECT_EQ(DefaultYear, now.year);
}

TEST(ZivdateTest, TheFrameworksDateTimeCountsDaysFrom1899) {
    struct Case {
        const char* name;
        int day;
        int month;
        int year;
        double dateTime;
    };
    // The two counts differ by a constant 109571 days. 1 January 2000 is day number 146097, and
    // 146097 - 109571 = 36526.
    const std::vector<Case> cases = {
        {"the framework's day 0", 30, 12, 1899, 0.0}, {"the next day", 31, 12, 1899, 1.0},
        {"the day before", 29, 12, 1899, -1.0},       {"first day number", 1, 1, 1600, -109571.0},
        {"last day number", 31, 12, 3999, 767010.0},  {"2000", 1, 1, 2000, 36526.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TStDate date = DMYtoStDate(c.day, c.month, c.year, 0);
        EXPECT_EQ(StDateToDateTime(date), c.dateTime);
        // For a negative value the fraction is still a time counted forward within the day, so the
        // whole part is cut towards zero: -1.0 - 0.75 = -1.75 stays on 29 December 1899, where
        // rounding down would give the 28th.
        EXPECT_EQ(DateTimeToStDate(c.dateTime), date);
        // The time of day does not change the date, on either side of day 0.
        EXPECT_EQ(DateTimeToStDate(c.dateTime + (c.dateTime < 0 ? -0.75 : 0.75)), date);
    }
    // BadDate turns into 0.0, which is also the value of 30 December 1899, so converting back does
    // not return BadDate.
    EXPECT_EQ(StDateToDateTime(BadDate), 0.0);
    EXPECT_EQ(DateTimeToStDate(-109572.0), BadDate);
    EXPECT_EQ(DateTimeToStDate(767011.0), BadDate);
    EXPECT_EQ(DateTimeToStDate(std::nan("")), BadDate);

    EXPECT_EQ(StTimeToDateTime(43200), 0.5);
    EXPECT_EQ(StTimeToDateTime(BadTime), 0.0);
    EXPECT_EQ(DateTimeToStTime(36526.25), HMStoStTime(6, 0, 0));
    // The sign belongs to the day alone: the fraction 0.25 is 06:00 here just as in 36526.25.
    EXPECT_EQ(DateTimeToStTime(-1.25), HMStoStTime(6, 0, 0));
    EXPECT_EQ(DateTimeToStTime(std::nan("")), BadTime);
    // Just under the next midnight is still the last second of the day.
    EXPECT_EQ(DateTimeToStTime(1.0 - 1e-12), 86399);
    // Adding 36526 costs the fraction some of its low bits, so the product with 86400 can land
    // slightly below the whole second. Every sampled time must still come back exactly, not one
    // second early.
    for (TStTime t = 0; t < SecondsInDay; t += 7) {
        ASSERT_EQ(DateTimeToStTime(36526.0 + StTimeToDateTime(t)), t);
    }
}

} // namespace
} // namespace kx::widgets
