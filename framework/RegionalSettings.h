#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The user's regional values for writing and reading numbers, dates and times.
//
// Each value comes from the first source that has it:
//   1. the user's settings (platform::SettingsStore::CurrentUser()), key "Control Panel\International":
//      sDecimal, sThousand, sDate, sTime (their first character), sShortDate, sLongDate, sShortTime,
//      sTimeFormat (the long time format), s1159 and s2359 (the AM and PM texts);
//   2. the C library's data for the user's locale (LC_ALL, then LC_TIME or LC_NUMERIC, then LANG), read
//      without changing the process's own locale; its date and time formats are turned into pictures;
//   3. fixed defaults: '.', ',', '/', ':', short date "m/d/yyyy", long date
//      "dddd, mmmm d, yyyy", short time "h:nn", long time "h:nn:ss", "AM"/"PM", English names.
// The "C" and "POSIX" locales give the defaults. Texts are in the single-byte Windows-1252 set: names from the
// C library are converted to it, and a name that does not convert is the English one. The decimal and the
// thousand separator always differ: when they would be equal, they go back to '.' and ','.
namespace kx::fw {

struct RegionalSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    char DateSeparator = '/';
    char TimeSeparator = ':';
    std::string ShortDateFormat;
    std::string LongDateFormat;
    std::string ShortTimeFormat;
    std::string LongTimeFormat;
    std::string TimeAMString;
    std::string TimePMString;
    std::array<std::string, 12> ShortMonthNames; // January first
    std::array<std::string, 12> LongMonthNames;
    std::array<std::string, 7> ShortDayNames; // Sunday first
    std::array<std::string, 7> LongDayNames;
};

// The fixed defaults (English, the United States' order).
RegionalSettings DefaultRegionalSettings();

// The values in use: read on first use, then kept.
const RegionalSettings& CurrentRegionalSettings();
// Reads the values from their sources again (and undoes SetRegionalSettings).
void ReloadRegionalSettings();
// Puts exact values in place of the read ones (for tests that need them).
void SetRegionalSettings(const RegionalSettings& settings);

// The raw regional values under their old "intl" key names, for components that read them one by one:
//   sDecimal, sThousand, sList, sDate, sTime  separators (a text, of which a reader takes the first character)
//   sCountry, sCurrency, s1159, s2359          the country's name, the currency symbol, the AM and PM texts
//   iCurrDigits, iCurrency, iNegCurr, iTLZero  numbers as decimal text: digits after the decimal point of an
//                                              amount; where the symbol goes (0 before, 1 after, 2 before
//                                              with a space, 3 after with a space); the form of a negative
//                                              amount (0 "($1.1)", 1 "-$1.1", 2 "$-1.1", 3 "$1.1-",
//                                              4 "(1.1$)", 5 "-1.1$", 6 "1.1-$", 7 "1.1$-", 8 "-1.1 $",
//                                              9 "-$ 1.1", 10 "1.1 $-", 11 "$ 1.1-", 12 "$ -1.1",
//                                              13 "1.1- $", 14 "($ 1.1)", 15 "(1.1 $)"); 1 when hours have a
//                                              leading zero
//   sShortDate, sLongDate                      date pictures in the letters d, M, y (dd, MM, yy with a leading
//                                              zero; ddd, MMM short names; dddd, MMMM full names; yyyy the full
//                                              year), quoted text as it stands
// Each comes from the user's settings (key "Control Panel\International"; a text as stored, even empty, a
// 32-bit number as its decimal text), else from the C library's data for the user's locale (read without
// changing the process's locale; a text the Windows-1252 set cannot hold says nothing), else nothing: the
// reader then takes its own default. Every call reads its sources afresh. The long time format is
// CurrentRegionalSettings().LongTimeFormat, which ends in "AMPM" for a locale of the 12-hour clock.
std::optional<std::string> IntlProfileValue(const std::string& key);

// A C library date or time format ("%d.%m.%Y", "%I:%M:%S %p") as a picture in the letters IntlProfileValue
// gives ("dd.MM.yyyy", "hh:mm:ss tt"; H and HH for the 24-hour clock, h and hh for the 12-hour one, mm the
// minutes, ss the seconds, tt the AM/PM text), in Windows-1252. Nothing for a conversion a picture cannot say
// (era years, week numbers, time zones) or literal text the set cannot hold.
std::optional<std::string> IntlPictureOfFormat(std::string_view format);

} // namespace kx::fw
