#pragma once

#include <array>
#include <string>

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

} // namespace kx::fw
