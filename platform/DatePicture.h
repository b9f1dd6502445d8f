#pragma once

#include "platform/WallClock.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Dates and times written out by picture, for reports and exports, and what a locale says about writing
// them. A locale is given by its id (language in the low ten bits, region in the six above; 0x0409 English
// (United States), 0x0407 German); 0 and the default ids mean the user's own locale (LC_ALL, LC_TIME, LANG;
// "C" when none is set). A region whose own locale is not installed takes its language's main locale
// ("de_DE" for 0x0C07). Numbers are written by this code itself, never through the process locale, which a
// GUI toolkit may have changed; the process locale is neither read nor changed.
//
// Pictures:
//   d dd        day of the month, without and with a leading zero
//   ddd dddd    abbreviated and full day name (from the locale's data)
//   M MM        month number, without and with a leading zero
//   MMM MMMM    abbreviated and full month name (from the locale's data)
//   y yy yyyy   year: last one or two digits (yy with a leading zero), the full year (at least four digits)
//   h hh H HH   hour of 12 and of 24 hours, without and with a leading zero
//   m mm s ss   minutes and seconds, without and with a leading zero
//   t tt        first character of the AM or PM text, the whole text
//   '...'       quoted text, written as it stands; quoted text that is not closed runs to the end
//   ''          one quote, inside quoted text or out of it
// Longer runs take the longest form (ddddd as dddd, yyy as yyyy, HHH as HH, ttt as tt). A month outside 1 to
// 12 has no name. Any other character is written as it stands.
namespace kx::platform {

// A date picture (the day, month and year elements) and a time picture (hour, minute, second and AM/PM
// elements) applied to a time; elements of the other kind are written as they stand. Names come in the
// locale's own character set converted to the code page given (1252 Western by default; 0, the ANSI code
// page, is taken as 1252); a name that cannot be converted falls back to the English name, and so do all
// names of a locale that is not installed. The day name follows from the date itself, not from the time's
// day-of-week field. In a double-byte code page (932, 936, 949, 950) the second byte of a character is
// never read as a picture element.
std::string FormatDatePicture(std::string_view picture, const CalendarTime& time, uint32_t localeId,
                              uint32_t codePage = 1252);
std::string FormatTimePicture(std::string_view picture, const CalendarTime& time, uint32_t localeId,
                              uint32_t codePage = 1252);

// The names of a locale that pictures write, in one code page.
struct PictureNames;

// Month and day names that a caller gives in place of a locale's, in UTF-8; days count from Sunday. For
// callers that carry the names of their own languages rather than depend on the locales a system has.
// Languages that decline month names write a month in a date with its day otherwise than a month alone
// (Polish "5 marca 2026", "marzec 2026"): `months` are the forms of a date with its day, and
// `standaloneMonths`, where given, the forms a picture without a day number (d, dd) writes.
struct DateNames {
    const char* months[12];
    const char* shortMonths[12];
    const char* days[7];
    const char* shortDays[7];
    const char* standaloneMonths[12];
};

// A date or time picture read once and applied to many times, for writers that put a date and a time on
// every row: the elements are parsed, and the locale's names looked up, when it is made. The same rules as
// FormatDatePicture and FormatTimePicture, which make one for a single time.
class PreparedPicture {
public:
    enum class Kind { Date, Time };

    PreparedPicture(Kind kind, std::string_view picture, uint32_t localeId, uint32_t codePage = 1252);
    // The same with the names given, converted to the code page (a name that is empty or cannot be
    // converted is written in English); the AM and PM texts are "AM" and "PM".
    PreparedPicture(Kind kind, std::string_view picture, const DateNames& names, uint32_t codePage = 1252);

    // Appends the picture applied to the time.
    void AppendTo(std::string& out, const CalendarTime& time) const;
    std::string Format(const CalendarTime& time) const;

private:
    // Reads the picture into the items; true when an element writes a name.
    bool Parse(Kind kind, std::string_view picture, uint32_t codePage);

    // A literal text (letter 0: `length` bytes of `literals_` from `offset`) or an element (its letter and
    // the length of its run).
    struct Item {
        char letter;
        uint8_t count;
        uint32_t offset;
        uint32_t length;
    };
    std::vector<Item> items_;
    std::string literals_;
    std::shared_ptr<const PictureNames> names_;
};

// The separator a C library format puts after its first field: the first character between the first two of
// the day, month and year conversions of a date format (D_FMT: "%d.%m.%Y" gives "."), or of the hour, minute
// and second conversions of a time format (T_FMT: "%H:%M:%S" gives ":"), with %D, %F, %T, %R and %r read as
// what they stand for. Nothing when the format has fewer than two such fields, nothing stands between them, or
// the character there is not a printable ASCII character other than a letter, a digit or a quote (a
// separator must read the same in every code page and mean nothing in a picture).
std::optional<std::string> DateSeparatorOfFormat(std::string_view format);
std::optional<std::string> TimeSeparatorOfFormat(std::string_view format);

// The separator between day, month and year in the locale's short dates (DateSeparatorOfFormat of its
// D_FMT); when the locale cannot tell, the settings store's "intl" "sDate" of the profile root "WIN.INI" (at
// most its first 7 characters; an empty text says nothing); else "/".
std::string DateSeparatorOfLocaleId(uint32_t localeId);
// The separator between hours, minutes and seconds (TimeSeparatorOfFormat of the locale's T_FMT); else
// "intl" "sTime" likewise; else ":".
std::string TimeSeparatorOfLocaleId(uint32_t localeId);

// The user's own date and time pictures, from the user's locale (LC_ALL, LC_TIME, LANG): what a program
// shows where it writes a date "in the user's format". The C library keeps no long date format, so the long
// date takes the order of the locale's short date (DateOrderOfLocaleId of the user's locale) with full names:
// "dddd, d MMMM yyyy", "yyyy MMMM d, dddd" or "dddd, MMMM d, yyyy". The short date is that order with two
// digits for day and month, four for the year and the locale's separator. The time is of 12 hours ("h:mm tt")
// when the locale's time format (T_FMT) writes the hour of 12 hours, else of 24 ("HH:mm"), with the locale's
// separator, and ":ss" after the minutes when seconds are asked for.
std::string UserLongDatePicture();
std::string UserShortDatePicture();
std::string UserTimePicture(bool withSeconds);

// UTF-16 from an 8-bit code page, with accented letters written decomposed (a base letter followed by its
// combining marks: Unicode's canonical decomposition, which also splits Korean syllables into their letters
// and leaves letters such as ß, Æ and Ł whole). Code page 0 is taken as 1252. Nothing when the text is not
// valid in the code page.
std::optional<std::u16string> ToUtf16Decomposed(std::string_view text, uint32_t codePage);

} // namespace kx::platform
