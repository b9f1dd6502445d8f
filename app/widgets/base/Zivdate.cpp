/*
 * Converts dates and times between separate fields, day or second numbers and the framework's
 * double. Where a routine takes an epoch, ResolveYear widens the year first, and ValidDate then
 * decides whether the date gets a day number. Day numbers are shifted by kFirstDay to and from the
 * platform's day count, and by kDateTimeOffset to and from the double. Failures come back as
 * special values such as BadDate or zeroed fields.
 */
#include "app/widgets/base/Zivdate.h"

#include "platform/CivilDate.h"
#include "platform/WallClock.h"

#include <cmath>

namespace kx::widgets {

namespace {

const int64_t kFirstDay = platform::DaysFromCivil(MinYear, 1, 1);
// 1 January 1600 counted from 30 December 1899, the framework's day 0.
const int64_t kDateTimeOffset = kFirstDay - platform::DaysFromCivil(1899, 12, 30);

int StartMonth() {
    platform::CalendarTime now;
    return platform::LocalTime(now) ? now.month : 1;
}

int StartYear() {
    platform::CalendarTime now;
    return platform::LocalTime(now) ? now.year : 2000;
}

} // namespace

// Both variables hold 0 until these initialisers run, and the order between source files is not
// fixed, so a static initialiser elsewhere must not read them.
int DefaultMonth = StartMonth();
int DefaultYear = StartYear();

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int month, int year, int epoch) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    return month == 2 && IsLeapYear(ResolveYear(year, epoch)) ? 29 : kDays[month - 1];
}

int ResolveYear(int year, int epoch) {
    if (year < 0 || year >= 100) {
        return year;
    }
    const int century = epoch / 100 * 100;
    // With epoch 1930 the century is 1900: 29 is below 30 and becomes 2029, while 30 becomes 1930.
    return epoch % 100 > year ? century + 100 + year : century + year;
}

bool ValidDate(int day, int month, int year, int epoch) {
    const int fullYear = ResolveYear(year, epoch);
    // The year passed on is already at least 1600, so DaysInMonth does not widen it again. A bad
    // month has 0 days and fails for every day.
    return fullYear >= MinYear && fullYear <= MaxYear && day >= 1 && day <= DaysInMonth(month, fullYear);
}

TStDate DMYtoStDate(int day, int month, int year, int epoch) {
    if (!ValidDate(day, month, year, epoch)) {
        return BadDate;
    }
    return static_cast<TStDate>(platform::DaysFromCivil(ResolveYear(year, epoch), month, day) - kFirstDay);
}

bool StDateToDMY(TStDate date, int& day, int& month, int& year) {
    if (date < MinDate || date > MaxDate) {
        day = month = year = 0;
        return false;
    }
    platform::CivilFromDays(date + kFirstDay, year, month, day);
    return true;
}

// Saturday is 6, so day 0 gives 6 and day 1 gives 7 % 7 = 0, Sunday.
int DayOfWeek(TStDate date) {
    if (date < MinDate || date > MaxDate) {
        return -1;
    }
    // 1 January 1600 was a Saturday.
    return (date + Saturday) % 7;
}

int DayOfWeekDMY(int day, int month, int year, int epoch) {
    return DayOfWeek(DMYtoStDate(day, month, year, epoch));
}

bool ValidTime(int hours, int minutes, int seconds) {
    return hours >= 0 && hours <= 23 && minutes >= 0 && minutes <= 59 && seconds >= 0 && seconds <= 59;
}

TStTime HMStoStTime(int hours, int minutes, int seconds) {
    return ValidTime(hours, minutes, seconds) ? hours * 3600 + minutes * 60 + seconds : BadTime;
}

bool StTimeToHMS(TStTime time, int& hours, int& minutes, int& seconds) {
    if (time < 0 || time >= SecondsInDay) {
        hours = minutes = seconds = 0;
        return false;
    }
    hours = time / 3600;
    // For 47109 this is 785 whole minutes, of which 5 are left after 13 hours; the seconds are 9.
    minutes = time / 60 % 60;
    seconds = time % 60;
    return true;
}

TStDate CurrentDate() {
    platform::CalendarTime now;
    if (!platform::LocalTime(now)) {
        return BadDate;
    }
    return DMYtoStDate(now.day, now.month, now.year, 0);
}

TStTime CurrentTime() {
    platform::CalendarTime now;
    if (!platform::LocalTime(now)) {
        return BadTime;
    }
    return HMStoStTime(now.hour, now.minute, now.second);
}

// The offset is -109571, so day 109571 (30 December 1899) gives 0.0, the same as a bad date.
double StDateToDateTime(TStDate date) {
    if (date < MinDate || date > MaxDate) {
        return 0.0;
    }
    return static_cast<double>(date + kDateTimeOffset);
}

TStDate DateTimeToStDate(double dateTime) {
    if (!std::isfinite(dateTime)) {
        return BadDate;
    }
    const double day = std::trunc(dateTime) - static_cast<double>(kDateTimeOffset);
    // The range is tested as a double because casting one that does not fit the integer type is
    // undefined.
    if (day < MinDate || day > MaxDate) {
        return BadDate;
    }
    return static_cast<TStDate>(day);
}

double StTimeToDateTime(TStTime time) {
    if (time < 0 || time >= SecondsInDay) {
        return 0.0;
    }
    return static_cast<double>(time) / SecondsInDay;
}

TStTime DateTimeToStTime(double dateTime) {
    if (!std::isfinite(dateTime)) {
        return BadTime;
    }
    const double fraction = std::fabs(dateTime - std::trunc(dateTime));
    // Rounding to milliseconds first absorbs the binary error of time / 86400, which could
    // otherwise cut a whole second down to the one before.
    const int64_t milliseconds = std::llround(fraction * SecondsInDay * 1000.0);
    const int64_t seconds = milliseconds / 1000;
    // A fraction a hair below the next midnight rounds up to it; it is still the last second of this day.
    return static_cast<TStTime>(seconds < SecondsInDay ? seconds : SecondsInDay - 1);
}

} // namespace kx::widgets
