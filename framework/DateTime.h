#pragma once

#include <string>

// Dates and times as one floating-point number, and their conversion to and from text.
//
// A TDateTime counts days since 30 December 1899 (0.0 is 1899-12-30 00:00); the fraction is the time of day.
// Values below zero are dates before that day, and their time of day is the fraction of the absolute value:
// -1.25 is 1899-12-29 06:00 (one day back, a quarter of a day on).
//
// Text goes through the regional values (framework/RegionalSettings.h): date and time separators, the short and
// long date and time formats, the AM/PM texts, month and day names.
namespace kx::fw {

using TDateTime = double;

// The date of a day (year 1..9999, month 1..12, day within the month, leap years counted) at midnight. Raises
// EConvertError for a date that does not exist; the Try form answers false instead and leaves out unchanged.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);

// The time of day as a fraction of a day (hour 0..23, minute and second 0..59, millisecond 0..999). Raises
// EConvertError for a time out of range; the Try form answers false instead and leaves out unchanged.
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& out);

// The calendar date of a value. The time is first rounded to the nearest millisecond, so a value a fraction of
// a millisecond before midnight is the next day. A value outside 0001-01-01 .. 9999-12-31, and NaN, decode as
// year, month and day 0 and time 0:00 (and are written so).
void DecodeDate(TDateTime value, int& year, int& month, int& day);
// The time of day of a value, rounded to the nearest millisecond (a value that rounds up to midnight is 0:00).
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);

// Writes a value by a format of these elements (letters in any case):
//   c          the short date, then, when the time is not midnight, a blank and the long time
//   d dd       day of the month, without and with a leading zero
//   ddd dddd   short and long day name
//   ddddd      the date in the short date format;  dddddd  in the long date format
//   m mm       month number without and with a leading zero; right after an hour element (separators and
//              literals may stand between) they are the minutes instead
//   mmm mmmm   short and long month name
//   yy yyyy    two- and four-digit year
//   h hh       hour, without and with a leading zero
//   n nn       minutes;   s ss  seconds;   z zzz  milliseconds
//   t tt       the time in the short and in the long time format
//   am/pm a/p  the hours before it on a 12-hour clock, writing am/pm or a/p in the case the format gives
//   ampm       the regional AM/PM text, hours before it on a 12-hour clock
//   /          the regional date separator;   :  the regional time separator
//   "x" 'x'    text written as it stands
// Any other character is written as it stands. An empty format is "c".
std::string FormatDateTime(const std::string& format, TDateTime value);

// Reads a date, a date followed by a time, or a time alone (its date is 0). The date's numbers stand in the
// order of the regional short date format, separated by the regional date separator; a two-digit year is
// 2000..2049 for 00..49 and 1950..1999 for 50..99; a date without a year is in the current year. The time is
// hours, minutes, and optionally seconds and milliseconds (after '.', one to three digits counting
// milliseconds, as "z" and "zzz" write them), separated by the regional time separator, optionally followed by the
// regional AM/PM text or "AM"/"PM". Blanks around are allowed. Raises EConvertError "'<text>' is not a valid date and
// time" (StrToDate: "... valid date", StrToTime:
// "... valid time"); the Try forms answer false instead and leave out unchanged.
TDateTime StrToDateTime(const std::string& text);
bool TryStrToDateTime(const std::string& text, TDateTime& out);
// A date alone.
TDateTime StrToDate(const std::string& text);
bool TryStrToDate(const std::string& text, TDateTime& out);
// A time alone.
TDateTime StrToTime(const std::string& text);
bool TryStrToTime(const std::string& text, TDateTime& out);

} // namespace kx::fw
