#pragma once

#include <cstdint>

// The component set's date library: dates as day numbers and times as seconds of the day.
//
// - A date is a day number of the Gregorian calendar: 0 is 1 January 1600 and 876581 (MaxDate) is
//   31 December 3999; BadDate (-1) stands for no date. Years outside 1600..3999 have no day number.
// - A time is the seconds since midnight, 0..86399; BadTime (-1) stands for no time.
// - Two-digit years: a year below 100 is placed in the 100-year window that starts at the epoch (a full
//   year). With century = (Epoch div 100) x 100, the year becomes century + year when Epoch mod 100 <= year,
//   else century + 100 + year; so with epoch 1950, 50..99 are the 1950s to 1990s and 0..49 are 2000..2049.
//   Years of 100 and more are taken as they are; epoch 0 leaves a year below 100 out of range.
// - The framework's date-time is a double: whole days since 30 December 1899, the fraction the part of the
//   day. As with that type everywhere, a date before 1899 keeps the time as a positive fraction after the
//   negative day count (-1.25 is 29 December 1899, 06:00).
namespace kx::widgets {

using TStDate = int32_t;
using TStTime = int32_t;

constexpr TStDate BadDate = -1;
constexpr TStTime BadTime = -1;
constexpr TStDate MinDate = 0;
constexpr TStDate MaxDate = 876581;
constexpr int MinYear = 1600;
constexpr int MaxYear = 3999;
constexpr TStTime SecondsInDay = 86400;

// Days of the week, Sunday first.
enum TStDayType : int { Sunday, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };

// The month and the year assumed when a date picture holds none. They start as the current month and year
// of the local calendar when the program starts; callers may set them.
extern int DefaultMonth;
extern int DefaultYear;

bool IsLeapYear(int year);
// Days of Month (1..12) in Year (after the epoch rule); 0 for a month outside 1..12.
int DaysInMonth(int month, int year, int epoch = 0);
// Year after the epoch rule: years below 100 (and not negative) go into the epoch's window.
int ResolveYear(int year, int epoch);

// The date exists (after the epoch rule) and lies within 1600..3999.
bool ValidDate(int day, int month, int year, int epoch);
// The day number of a date; BadDate when ValidDate is false.
TStDate DMYtoStDate(int day, int month, int year, int epoch);
// Splits a day number into day, month and year (four digits); false (all three 0) for a number outside
// MinDate..MaxDate.
bool StDateToDMY(TStDate date, int& day, int& month, int& year);

// The weekday of a day number, or -1 for a number outside MinDate..MaxDate.
int DayOfWeek(TStDate date);
// The weekday of a date, or -1 when the date is not valid.
int DayOfWeekDMY(int day, int month, int year, int epoch);

// Hours 0..23, minutes 0..59, seconds 0..59.
bool ValidTime(int hours, int minutes, int seconds);
// The seconds of the day; BadTime when ValidTime is false.
TStTime HMStoStTime(int hours, int minutes, int seconds);
// Splits seconds of the day; false (all three 0) for a time outside 0..86399.
bool StTimeToHMS(TStTime time, int& hours, int& minutes, int& seconds);

// Today in the local calendar of the current wall clock (platform/WallClock.h; tests may install a fake
// one); BadDate when the clock's date lies outside 1600..3999.
TStDate CurrentDate();
// The local time of day of the current wall clock, in whole seconds; BadTime when it cannot be read.
TStTime CurrentTime();

// Conversions to and from the framework's date-time. A bad date or time gives 0.0. A date-time whose date
// lies outside 1600..3999 gives BadDate, and one that is not a number BadDate and BadTime; DateTimeToStTime
// takes the fraction rounded to the millisecond and cut to the whole second.
double StDateToDateTime(TStDate date);
TStDate DateTimeToStDate(double dateTime);
double StTimeToDateTime(TStTime time);
TStTime DateTimeToStTime(double dateTime);

} // namespace kx::widgets
