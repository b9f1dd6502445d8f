/*
 * Converts between calendar fields, text and a day number held in a double, whose fraction is the
 * time of day. For writing, Decode splits the value once, then AppendFormatted walks the format
 * and calls itself for the regional formats it names. For reading, ScanText runs ScanDate and
 * ScanTime, which move a Scanner over the text and hand their numbers to the range-checking
 * encoders. Conversions from fields or text come in pairs: a Try form that answers false and
 * leaves its result alone, and one that throws EConvertError. A value that does not decode gives
 * zero fields, not an error.
 */
#include "framework/DateTime.h"

#include "framework/Exception.h"
#include "framework/RegionalSettings.h"
#include "platform/CivilDate.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <ctime>

namespace kx::fw {
namespace {

constexpr int64_t kMillisecondsPerDay = 86'400'000;
// Day numbers count from 1899-12-30; the calendar below counts from 1970-01-01.
constexpr int64_t kUnixEpochDay = 25569;
// The first and the last day that encode: 0001-01-01 and 9999-12-31.
constexpr int64_t kFirstDay = -693593;
constexpr int64_t kLastDay = 2958465;

// Century years are leap years only when 400 divides them: 2000 is one, 1900 is not.
bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The month must already be known to be 1 to 12, since it indexes the table.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// A value split into its day number and its time of day in milliseconds, rounded to the millisecond. The time
// of a negative value is the fraction of its absolute value; a time that rounds up to a whole day moves on to
// the next calendar day (day number + 1, also before 1899-12-30). False for a value outside 0001-01-01 ..
// 9999-12-31 and for NaN.
bool SplitValue(TDateTime value, int64_t& dayNumber, int64_t& millisecond) {
    // The lower bound is one day before the first day because a negative value grows away from
    // zero with its time: -693593.75 is still day -693593, at 18:00. NaN and infinities must be
    // refused here, before the casts to integers.
    if (!std::isfinite(value) || value <= static_cast<double>(kFirstDay - 1) ||
        value >= static_cast<double>(kLastDay + 1)) {
        return false;
    }
    // Truncation goes toward zero, so -1.25 splits into day -1 and 0.25, which is 06:00 on
    // 1899-12-29. Rounding down would give day -2 instead.
    const double whole = std::trunc(value);
    dayNumber = static_cast<int64_t>(whole);
    millisecond = std::llround(std::fabs(value - whole) * kMillisecondsPerDay);
    if (millisecond >= kMillisecondsPerDay) {
        millisecond -= kMillisecondsPerDay;
        ++dayNumber;
    }
    // Checked again because rounding may have moved the last moment of 9999-12-31 on to a day that
    // does not encode.
    return dayNumber >= kFirstDay && dayNumber <= kLastDay;
}

// A date and a time of day joined: the time counts onward from the date, which for a date before 1899-12-30
// means further from zero.
TDateTime Combine(TDateTime date, TDateTime time) {
    // Mirrors SplitValue: day -1 with 06:00 (0.25) becomes -1.25, which splits back into the same
    // day and time. Adding would give -0.75, which reads as 18:00 on day 0.
    return date < 0 ? date - time : date + time;
}

// --- Writing -------------------------------------------------------------------------------------------------

struct DecodedValue {
    int year = 0, month = 0, day = 0, dayOfWeek = 0; // dayOfWeek: 0 Sunday .. 6 Saturday
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    // Tells the "c" format to leave out the time. It stays true for a value that does not decode.
    bool midnight = true;
};

// A value SplitValue refuses comes back with the defaults: year, month and day 0, which is no real
// date, and time 00:00.
DecodedValue Decode(TDateTime value) {
    DecodedValue d;
    int64_t dayNumber = 0;
    int64_t millisecond = 0;
    if (!SplitValue(value, dayNumber, millisecond)) {
        return d;
    }
    platform::CivilFromDays(dayNumber - kUnixEpochDay, d.year, d.month, d.day);
    // 1899-12-30 was a Saturday.
    d.dayOfWeek = static_cast<int>(((dayNumber + 6) % 7 + 7) % 7);
    // Each unit is divided out and then cut to its range: 45,296,789 ms gives hour 12, minute 754
    // % 60 = 34, second 45296 % 60 = 56 and millisecond 789.
    d.hour = static_cast<int>(millisecond / 3'600'000);
    d.minute = static_cast<int>(millisecond / 60'000 % 60);
    d.second = static_cast<int>(millisecond / 1000 % 60);
    d.millisecond = static_cast<int>(millisecond % 1000);
    d.midnight = millisecond == 0;
    return d;
}

// Pads with zeros up to minDigits but never cuts: 7 with 2 gives "07", 123 with 2 gives "123". The
// sign goes before the padding and does not count as a digit.
void AppendNumber(std::string& out, int value, int minDigits) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0) {
        out += '-';
    }
    if (static_cast<int>(digits.size()) < minDigits) {
        out.append(static_cast<size_t>(minDigits) - digits.size(), '0');
    }
    out += digits;
}

// Compares without reading past the end of the text; a text that ends inside the prefix does not
// match. The casts to unsigned char are needed because std::toupper is undefined for negative char
// values.
bool StartsWithNoCase(const std::string& text, size_t at, const char* prefix) {
    for (size_t i = 0; prefix[i] != '\0'; ++i) {
        if (at + i >= text.size() || std::toupper(static_cast<unsigned char>(text[at + i])) !=
                                         std::toupper(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// The length of the AM/PM element at a position ("am/pm" 5, "a/p" 3, "ampm" 4), 0 when there is none.
size_t AmPmLength(const std::string& format, size_t at) {
    if (StartsWithNoCase(format, at, "am/pm")) {
        return 5;
    }
    if (StartsWithNoCase(format, at, "a/p")) {
        return 3;
    }
    if (StartsWithNoCase(format, at, "ampm")) {
        return 4;
    }
    return 0;
}

// Whether an hour element at this position is on the 12-hour clock: an AM/PM element follows it before the
// next hour element (quoted text does not count).
bool TwelveHourClock(const std::string& format, size_t from) {
    // In "hh:nn am/pm" the hour is on the 12-hour clock. In "h h a/p" only the second one is,
    // because the scan for the first stops at the next h.
    for (size_t i = from; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '"' || c == '\'') {
            const size_t close = format.find(c, i + 1);
            // With no closing quote the rest of the format is literal text, so no AM/PM element
            // can follow.
            if (close == std::string::npos) {
                return false;
            }
            i = close;
        } else if (c == 'h' || c == 'H') {
            return false;
        } else if (AmPmLength(format, i) != 0) {
            return true;
        }
    }
    return false;
}

// The regional formats can name each other ("c" uses the short date format, which may hold "c"); three levels are
// more than any sensible format needs and stop a loop.
constexpr int kMaxFormatDepth = 3;

// Appends to what out already holds. Each nested call walks its own format with its own
// lastElement, so an hour written by a nested format does not turn a later m of the outer format
// into minutes.
void AppendFormatted(std::string& out, const std::string& format, const DecodedValue& d, const RegionalSettings& rs,
                     int depth) {
    if (depth > kMaxFormatDepth) {
        return;
    }
    char lastElement = 0; // the last element written, in upper case; an hour turns a following m into minutes
    size_t i = 0;
    // Counts the same letter from position i in either case, so "Dd" is a run of two. The letter
    // must be passed in upper case.
    const auto runLength = [&](char letter) {
        size_t n = 0;
        while (i + n < format.size() && std::toupper(static_cast<unsigned char>(format[i + n])) == letter) {
            ++n;
        }
        return n;
    };
    // Month 0, from a value that did not decode, gives an empty name instead of an index before
    // the array.
    const auto monthName = [](const std::array<std::string, 12>& names, int month) -> const std::string& {
        static const std::string none;
        return month >= 1 && month <= 12 ? names[static_cast<size_t>(month - 1)] : none;
    };
    while (i < format.size()) {
        const char c = format[i];
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        switch (upper) {
        case '"':
        case '\'': {
            size_t close = format.find(c, i + 1);
            // An unclosed quote runs to the end of the format. The position then lands past the
            // end, which ends the loop.
            if (close == std::string::npos) {
                close = format.size();
            }
            out.append(format, i + 1, close - i - 1);
            i = close + 1;
            // Quoted text, separators and plain characters skip the update of lastElement, so in
            // "h:mm" the m still counts as following the hour.
            continue;
        }
        case 'C':
            AppendFormatted(out, rs.ShortDateFormat, d, rs, depth + 1);
            if (!d.midnight) {
                out += ' ';
                AppendFormatted(out, rs.LongTimeFormat, d, rs, depth + 1);
            }
            ++i;
            break;
        case 'D': {
            const size_t n = runLength('D');
            // The run length picks the form: the day number for 1 or 2 letters, the short or long
            // day name for 3 or 4, and a whole regional date format from 5 on.
            if (n <= 2) {
                AppendNumber(out, d.day, static_cast<int>(n));
            } else if (n == 3) {
                out += rs.ShortDayNames[static_cast<size_t>(d.dayOfWeek)];
            } else if (n == 4) {
                out += rs.LongDayNames[static_cast<size_t>(d.dayOfWeek)];
            } else if (n == 5) {
                AppendFormatted(out, rs.ShortDateFormat, d, rs, depth + 1);
            } else {
                AppendFormatted(out, rs.LongDateFormat, d, rs, depth + 1);
            }
            i += n;
            break;
        }
        case 'M': {
            const size_t n = runLength('M');
            // Only one or two letters can mean minutes; "h mmm" still writes the month's name.
            if (lastElement == 'H' && n <= 2) {
                AppendNumber(out, d.minute, static_cast<int>(n));
                i += n;
                // Ends the effect of the hour, so in "h:mm m" the second m is the month.
                lastElement = 'N';
                continue;
            }
            if (n <= 2) {
                AppendNumber(out, d.month, static_cast<int>(n));
            } else if (n == 3) {
                out += monthName(rs.ShortMonthNames, d.month);
            } else {
                out += monthName(rs.LongMonthNames, d.month);
            }
            i += n;
            break;
        }
        case 'Y': {
            const size_t n = runLength('Y');
            // One or two letters write the last two digits, so 2005 gives "05"; three or more
            // write at least four.
            if (n <= 2) {
                AppendNumber(out, d.year % 100, 2);
            } else {
                AppendNumber(out, d.year, 4);
            }
            i += n;
            break;
        }
        case 'H': {
            const size_t n = runLength('H');
            int hour = d.hour;
            // The search starts after this run, since its own letters would otherwise end it at
            // once. Hours 0 and 12 are both written as 12, and 13 as 1.
            if (TwelveHourClock(format, i + n)) {
                hour = hour % 12 == 0 ? 12 : hour % 12;
            }
            AppendNumber(out, hour, n >= 2 ? 2 : 1);
            i += n;
            break;
        }
        case 'N': {
            const size_t n = runLength('N');
            AppendNumber(out, d.minute, n >= 2 ? 2 : 1);
            i += n;
            break;
        }
        case 'S': {
            const size_t n = runLength('S');
            AppendNumber(out, d.second, n >= 2 ? 2 : 1);
            i += n;
            break;
        }
        case 'Z': {
            const size_t n = runLength('Z');
            // One or two letters only set the least number of digits: 7 ms is "7" with z, "07"
            // with zz and "007" with zzz, while 123 ms is "123" with each.
            AppendNumber(out, d.millisecond, n >= 3 ? 3 : static_cast<int>(n));
            i += n;
            break;
        }
        case 'T': {
            const size_t n = runLength('T');
            AppendFormatted(out, n == 1 ? rs.ShortTimeFormat : rs.LongTimeFormat, d, rs, depth + 1);
            i += n;
            break;
        }
        case 'A': {
            // The longer spellings are copied from the format itself, keeping their case: for
            // "AM/PM" the afternoon text starts 3 characters in, for "a/p" 2. Only "ampm" takes
            // the regional texts.
            const size_t n = AmPmLength(format, i);
            const bool afternoon = d.hour >= 12;
            if (n == 5) {
                // "am/pm" in the case the format gives it.
                out.append(format, afternoon ? i + 3 : i, 2);
            } else if (n == 3) {
                out += format[afternoon ? i + 2 : i];
            } else if (n == 4) {
                out += afternoon ? rs.TimePMString : rs.TimeAMString;
            } else {
                // An a that starts no AM/PM element is ordinary text.
                out += c;
                ++i;
                continue;
            }
            i += n;
            break;
        }
        case '/':
            out += rs.DateSeparator;
            ++i;
            continue;
        case ':':
            out += rs.TimeSeparator;
            ++i;
            continue;
        default:
            out += c;
            ++i;
            continue;
        }
        // Reached by the date and time elements that leave the switch with break; of these only H
        // is ever looked for.
        lastElement = upper;
    }
}

// --- Reading -------------------------------------------------------------------------------------------------

// A cursor over the text being read.
struct Scanner {
    // Held by reference, so the text must outlive the scanner. Copying a scanner copies just the
    // position, which lets ScanText start again from the same place.
    const std::string& text;
    size_t at = 0;

    bool AtEnd() const { return at >= text.size(); }
    void SkipBlanks() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
            ++at;
        }
    }
    // Moves on only when the character matches, so a caller can test for an optional separator
    // without losing its place.
    bool Take(char c) {
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    // A number of 1 to maxDigits digits; digits is how many it had.
    bool Number(int& value, int& digits, int maxDigits) {
        value = 0;
        digits = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            // One digit too many is a failure, not the end of the number: "12345" with a limit of
            // 4 is refused instead of being read as 1234. The digits already read stay consumed.
            // The limit also keeps the value from overflowing.
            if (++digits > maxDigits) {
                return false;
            }
            value = value * 10 + (text[at] - '0');
            ++at;
        }
        return digits > 0;
    }
    bool TakeNoCase(const std::string& word) {
        // An empty word would match everywhere, so an empty regional AM text would make every time
        // a morning one.
        if (word.empty() || !StartsWithNoCase(text, at, word.c_str())) {
            return false;
        }
        at += word.size();
        return true;
    }
};

enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

// The order of the first day, month and year elements of the short date format.
DateOrder OrderOfShortDate(const std::string& format) {
    // The first of the three letters outside quotes settles the order: "dd/mm/yyyy" stops at its
    // first d. A format with none of them, or with an unclosed quote before them, counts as month
    // first.
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(format[i])));
        if (format[i] == '"' || format[i] == '\'') {
            const size_t close = format.find(format[i], i + 1);
            if (close == std::string::npos) {
                break;
            }
            i = close;
        } else if (c == 'D') {
            return DateOrder::DayMonthYear;
        } else if (c == 'Y') {
            return DateOrder::YearMonthDay;
        } else if (c == 'M') {
            return DateOrder::MonthDayYear;
        }
    }
    return DateOrder::MonthDayYear;
}

// The year in the local time zone; tm_year counts from 1900.
int CurrentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// A date at the scanner: two or three numbers separated by the date separator.
bool ScanDate(Scanner& s, const RegionalSettings& rs, TDateTime& date) {
    int values[3] = {};
    int digits[3] = {};
    int count = 0;
    // The count is tested before the separator is taken, so a separator after the third number
    // stays in the text and the caller sees that the text goes on. A separator after the first or
    // second number must be followed by another number.
    do {
        if (!s.Number(values[count], digits[count], 4)) {
            return false;
        }
        ++count;
    } while (count < 3 && s.Take(rs.DateSeparator));
    if (count < 2) {
        return false;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    int yearDigits = 0;
    const DateOrder order = OrderOfShortDate(rs.ShortDateFormat);
    if (count == 2) {
        // Two numbers are a day and a month of the current year. A year-first format has the month
        // first here too. Setting four digits keeps the century rule below from changing the year.
        year = CurrentYear();
        yearDigits = 4;
        if (order == DateOrder::DayMonthYear) {
            day = values[0];
            month = values[1];
        } else {
            month = values[0];
            day = values[1];
        }
    } else {
        switch (order) {
        case DateOrder::MonthDayYear:
            month = values[0], day = values[1], year = values[2], yearDigits = digits[2];
            break;
        case DateOrder::DayMonthYear:
            day = values[0], month = values[1], year = values[2], yearDigits = digits[2];
            break;
        case DateOrder::YearMonthDay:
            year = values[0], month = values[1], day = values[2], yearDigits = digits[0];
            break;
        }
    }
    // The count of digits typed decides, not the value: "49" becomes 2049 and "50" becomes 1950,
    // but "0049" stays year 49.
    if (yearDigits <= 2) {
        year += year < 50 ? 2000 : 1900;
    }
    return TryEncodeDate(year, month, day, date);
}

// A time at the scanner: hours and minutes, optionally seconds and milliseconds, optionally an AM/PM text.
bool ScanTime(Scanner& s, const RegionalSettings& rs, TDateTime& time) {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int digits = 0;
    // Minutes are required, so a lone number is never a time. Each number may have one or two
    // digits here; the ranges are checked by TryEncodeTime at the end.
    if (!s.Number(hour, digits, 2) || !s.Take(rs.TimeSeparator) || !s.Number(minute, digits, 2)) {
        return false;
    }
    if (s.Take(rs.TimeSeparator)) {
        if (!s.Number(second, digits, 2)) {
            return false;
        }
        // The digits after the point are a number of milliseconds, as the z element writes them:
        // ".5" is 5 ms and ".500" is 500.
        if (s.Take('.') && !s.Number(millisecond, digits, 3)) {
            return false;
        }
    }
    s.SkipBlanks();
    // The regional texts are tried before the plain "AM" and "PM", and afternoon only when no
    // morning text was taken.
    const bool am = s.TakeNoCase(rs.TimeAMString) || s.TakeNoCase("AM");
    const bool pm = !am && (s.TakeNoCase(rs.TimePMString) || s.TakeNoCase("PM"));
    if (am || pm) {
        if (hour > 12) {
            return false;
        }
        // The remainder turns 12 into 0 before the half day is added: 12 AM is hour 0, 12 PM is 12
        // and 3 PM is 15.
        hour = hour % 12 + (pm ? 12 : 0);
    }
    return TryEncodeTime(hour, minute, second, millisecond, time);
}

// What a text may hold.
enum class Expect { Date, Time, DateAndTime };

// Succeeds only when the whole text is used up, apart from blanks at either end, and writes the
// result only then. With DateAndTime, a time alone is accepted and gives a value on day 0,
// 1899-12-30.
bool ScanText(const std::string& text, Expect expect, TDateTime& out) {
    const RegionalSettings& rs = CurrentRegionalSettings();
    Scanner start{text};
    start.SkipBlanks();
    TDateTime date = 0;
    TDateTime time = 0;
    const auto finished = [](Scanner& s) {
        s.SkipBlanks();
        return s.AtEnd();
    };
    // A date, optionally followed by a time, is tried first: where the date and the time separator are the same,
    // "05.03.2024" is a date and not the start of a time.
    if (expect != Expect::Time) {
        Scanner s = start;
        if (ScanDate(s, rs, date)) {
            s.SkipBlanks();
            // At the end of the text the time is still 0, so a date alone means midnight. When
            // only a date is expected, anything left after it makes the text fail.
            if (s.AtEnd() || (expect == Expect::DateAndTime && ScanTime(s, rs, time) && finished(s))) {
                out = Combine(date, time);
                return true;
            }
        }
    }
    if (expect != Expect::Date) {
        // Starts from the saved place, because the date attempt may have consumed part of the
        // text.
        Scanner s = start;
        if (ScanTime(s, rs, time) && finished(s)) {
            out = time;
            return true;
        }
    }
    return false;
}

} // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    // The month must be checked before DaysInMonth uses it as an index; the order of these
    // conditions guarantees that.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
        return false;
    }
    // Moves the count from 1970-01-01 to 1899-12-30: 1970-01-01 itself is 0 + 25569, and
    // 1900-01-01 is -25567 + 25569 = 2.
    out = static_cast<TDateTime>(platform::DaysFromCivil(year, month, day) + kUnixEpochDay);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result)) {
        throw EConvertError("Invalid argument to date encode: " + std::to_string(year) + "-" + std::to_string(month) +
                            "-" + std::to_string(day));
    }
    return result;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& out) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999) {
        return false;
    }
    // The milliseconds of a day fit an int, at most 86,399,999. The cast comes before the
    // division, which would otherwise be whole and give 0. 06:30 is 23,400,000 / 86,400,000, about
    // 0.2708.
    out = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) / kMillisecondsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    TDateTime result = 0;
    if (!TryEncodeTime(hour, minute, second, millisecond, result)) {
        throw EConvertError("Invalid argument to time encode: " + std::to_string(hour) + ":" + std::to_string(minute) +
                            ":" + std::to_string(second) + "." + std::to_string(millisecond));
    }
    return result;
}

// A value outside the supported years gives 0, 0, 0, which TryEncodeDate refuses, so a caller can
// recognise it.
void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    const DecodedValue d = Decode(value);
    year = d.year;
    month = d.month;
    day = d.day;
}

// A value that does not decode gives 00:00:00.000, the same as midnight. Since rounding is to the
// millisecond, a time just short of midnight can also give zeros, and DecodeDate then gives the
// next day.
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond) {
    const DecodedValue d = Decode(value);
    hour = d.hour;
    minute = d.minute;
    second = d.second;
    millisecond = d.millisecond;
}

std::string FormatDateTime(const std::string& format, TDateTime value) {
    std::string out;
    // An empty format means "c": the short date, then the long time unless it is midnight. The
    // value is decoded once here, so nested formats all see the same fields.
    AppendFormatted(out, format.empty() ? std::string("c") : format, Decode(value), CurrentRegionalSettings(), 0);
    return out;
}

bool TryStrToDateTime(const std::string& text, TDateTime& out) {
    return ScanText(text, Expect::DateAndTime, out);
}
bool TryStrToDate(const std::string& text, TDateTime& out) {
    return ScanText(text, Expect::Date, out);
}
bool TryStrToTime(const std::string& text, TDateTime& out) {
    return ScanText(text, Expect::Time, out);
}

TDateTime StrToDateTime(const std::string& text) {
    TDateTime result = 0;
    if (!TryStrToDateTime(text, result)) {
        throw EConvertError("'" + text + "' is not a valid date and time");
    }
    return result;
}

// A text with a time after the date is refused; StrToDateTime takes both.
TDateTime StrToDate(const std::string& text) {
    TDateTime result = 0;
    if (!TryStrToDate(text, result)) {
        throw EConvertError("'" + text + "' is not a valid date");
    }
    return result;
}

// The result is a fraction of a day from 0 up to but not including 1.
TDateTime StrToTime(const std::string& text) {
    TDateTime result = 0;
    if (!TryStrToTime(text, result)) {
        throw EConvertError("'" + text + "' is not a valid time");
    }
    return result;
}

} // namespace kx::fw
