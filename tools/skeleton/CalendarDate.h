#pragma once

#include <cstdint>

// A calendar date and time as an instrument's clock keeps it (no time zone: an instrument keeps one local
// time), and its count of seconds since 1 January 1970 00:00 of the same clock.
namespace kx::tools {

struct CalendarDate {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

int64_t CalendarSeconds(const CalendarDate& date);
CalendarDate CalendarDateOf(int64_t seconds);
// Years 0 to 9999, a day the month has, a time of day.
bool IsValidCalendarDate(const CalendarDate& date);

} // namespace kx::tools
