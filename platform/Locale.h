#pragma once

#include <cstdint>
#include <locale.h>
#include <optional>
#include <string>
#include <string_view>

// What the user's locale says about language, units and the order of dates.
namespace kx::platform {

// The primary language id (the low ten bits of a language id: 7 German, 9 English, ...) of a locale name
// such as "de_DE.UTF-8", "pt_BR" or "fr"; 9 (English) for "C" and "POSIX"; 0 for a language without an id.
uint16_t PrimaryLanguageOfLocale(std::string_view localeName);

// The primary language id of the user's language: the first set of LC_ALL, LC_MESSAGES and LANG.
uint16_t UserPrimaryLanguage();

enum class MeasurementSystem { Metric, UnitedStates, Unknown };

// The measurement system of the user's locale (LC_ALL, LC_MEASUREMENT, LANG): from the locale data when
// that locale is installed, else from the territory of its name (US, Liberia and Myanmar measure in
// United States units, every other territory metric); Unknown when neither answers.
MeasurementSystem UserMeasurementSystem();

// The order of day, month and year in a short date, numbered as the settings keep it ("intl" "iDate").
enum : uint32_t {
    kDateOrderMonthDayYear = 0,
    kDateOrderDayMonthYear = 1,
    kDateOrderYearMonthDay = 2,
};

// The order of a C library date format ("%m/%d/%y", "%d.%m.%Y", "%F", ...): which of day (%d, %e), month
// (%m, %b, %B, %h) and year (%y, %Y, %G, %g) comes first, with %D and %F read as what they stand for.
// Year first gives year-month-day, day before month day-month-year, month before day month-day-year.
// Nothing when the format does not name all three.
std::optional<uint32_t> DateOrderOfFormat(std::string_view format);

// The locale name of a locale id (its low 16 bits: the language in the low ten, the country or region in
// the six above): "de_DE" for 0x0407, "en_GB" for 0x0809; a region without a name of its own takes the
// language's first, and so do the bare language ids that serve as report languages ("de_DE" for 7,
// "es_ES" for 10). An empty name, the user's own locale (LC_ALL, LC_TIME, LANG), for the user's and the
// system's default (0x0400, 0x0800) and for 0. Nothing for a language without a name.
std::optional<std::string> LocaleNameOfId(uint32_t localeId);

// The date order of the C library's date format (D_FMT) of a locale; the empty name is the user's own.
// Nothing when the locale is not installed (a name without a code set is also tried with ".UTF-8") or
// its format names no order.
std::optional<uint32_t> DateOrderOfLocale(const std::string& localeName);

// The date order for a locale id: the locale's own (when the locale of the id's region is not installed, that
// of its language's main region: "de_DE" for 0x0C07); when the locale cannot tell, the number kept in the
// settings under "intl" "iDate" of the profile root "WIN.INI" (as a number or as a text of digits); when
// there is none, month-day-year.
uint32_t DateOrderOfLocaleId(uint32_t localeId);

// The name of the user's locale for one category: the first set of LC_ALL, the category's own variable
// ("LC_TIME", "LC_NUMERIC", ...) and LANG; "C" when none is set.
std::string UserLocaleName(const char* categoryVariable);

// Opens categories of a locale (a newlocale mask) without touching the process's own locale: the name as
// given, then, when it names no code set, with ".UTF-8" (before any "@modifier"), the form in which most
// systems install their locales. Null when neither is installed; the caller frees it with freelocale.
locale_t OpenLocale(int categoryMask, const std::string& name);

// Text in a code set as the C library names it (nl_langinfo's CODESET: "ISO-8859-2", "UTF-8") as UTF-8;
// nothing when iconv does not know the set or the text is not valid in it.
std::optional<std::string> LocaleTextToUtf8(const std::string& text, const char* codeSet);

} // namespace kx::platform
