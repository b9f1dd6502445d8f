/*
 * Checks how dates and times are written from pictures such as "d/MMM/yyyy", where their names and
 * separators come from, and how text is split into letters and accents. Most tests run a table of
 * cases through one function. Tests that need a particular locale first try to make it; where that
 * fails they expect the fallback instead, which is English for names and the settings for
 * separators. The user's own locale is chosen by environment variables, so these are set through
 * scoped objects inside the test or block that needs them.
 */
#include "platform/DatePicture.h"
#include "platform/Locale.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchSettings.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestLocales.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <locale.h>
#include <string>
#include <vector>

namespace {

using kx::platform::CalendarTime;
using kx::test::LocaleInstalled;
using kx::test::TestLocales;

// Every time gets the same dayOfWeek whatever its date. A formatter that used the field would name
// Sunday 1 March 2026 and Thursday 24 December 2009 alike, so the expected names prove that the
// day is computed from year, month and day.
CalendarTime MakeTime(uint16_t year, uint16_t month, uint16_t day, uint16_t hour = 0, uint16_t minute = 0,
                      uint16_t second = 0) {
    CalendarTime time;
    time.year = year;
    time.month = month;
    time.day = day;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    time.dayOfWeek = 6; // deliberately wrong: the day name follows from the date
    return time;
}

constexpr uint32_t kEnglishUnitedStates = 0x0409;

// An element is a run of one letter, and its length chooses the form. For 2009, y gives 9, yy
// gives 09, and three or more give 2009. For d and M, one or two letters give the number, three
// the short name, and four or more the full name. Letters that belong to times pass through
// unchanged.
TEST(DatePicture, DateElements) {
    const CalendarTime sunday = MakeTime(2026, 3, 1, 15, 4, 5);
    const CalendarTime december = MakeTime(2009, 12, 24);
    // The rows on quotes trace the parser: in 'd''M''y' the doubled quotes do not end the quoted
    // text, so it yields d'M'y with no element replaced. In d''M nothing is quoted, so day, one
    // quote and month give 1'3. An invalid month 13 leaves both names empty but is still printed
    // as a number.
    const struct {
        const char* name;
        const char* picture;
        CalendarTime time;
        const char* expected;
    } cases[] = {
        {"day without and with a leading zero", "d dd", sunday, "1 01"},
        {"two-digit day", "d dd", december, "24 24"},
        {"day names from the date, not the field", "ddd dddd", sunday, "Sun Sunday"},
        {"more than four d is the full name", "ddddd", december, "Thursday"},
        {"month numbers", "M MM", sunday, "3 03"},
        {"month names", "MMM MMMM", sunday, "Mar March"},
        {"more than four M is the full name", "MMMMMM", december, "December"},
        {"years", "y yy yyyy", december, "9 09 2009"},
        {"two-digit years", "y yy yyyy", sunday, "26 26 2026"},
        {"three y is the full year", "yyy", sunday, "2026"},
        {"full year with leading zeros", "yyyy", MakeTime(987, 1, 1), "0987"},
        {"the usual export pattern", "d/MMM/yyyy", december, "24/Dec/2009"},
        {"time elements stand as they are", "dd.MM.yy hh:mm:ss tt H", sunday, "01.03.26 hh:mm:ss tt H"},
        {"quoted text", "'day' d 'of' MMMM", sunday, "day 1 of March"},
        {"two quotes inside quoted text give one", "'d''M''y' d", sunday, "d'M'y 1"},
        {"two quotes outside quoted text give one", "d''M", sunday, "1'3"},
        {"quoted text that is not closed runs to the end", "d 'M y", sunday, "1 M y"},
        {"unknown characters kept", "d-M_y g! ~%", december, "24-12_9 g! ~%"},
        {"empty picture", "", sunday, ""},
        {"leap day", "dddd d MMM yyyy", MakeTime(2024, 2, 29), "Thursday 29 Feb 2024"},
        {"a month out of range has no name", "MMMM|ddd|M", MakeTime(2026, 13, 1), "||13"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kx::platform::FormatDatePicture(c.picture, c.time, kEnglishUnitedStates), c.expected) << c.name;
    }
}

// The mirror of the date test: here d, M and y are plain text. On the 12-hour clock hours 0 and 12
// are both written 12 and only tt tells them apart, while 21 becomes 9. A single t is the first
// letter of the AM or PM text, and runs longer than two letters act like two.
TEST(DatePicture, TimeElements) {
    const struct {
        const char* name;
        const char* picture;
        CalendarTime time;
        const char* expected;
    } cases[] = {
        {"24-hour clock", "H HH", MakeTime(2026, 1, 1, 7), "7 07"},
        {"midnight on the 24-hour clock", "H HH", MakeTime(2026, 1, 1, 0), "0 00"},
        {"12-hour clock after noon", "h hh", MakeTime(2026, 1, 1, 21), "9 09"},
        {"midnight is 12 on the 12-hour clock", "h hh tt", MakeTime(2026, 1, 1, 0), "12 12 AM"},
        {"noon is 12 PM", "h hh tt", MakeTime(2026, 1, 1, 12), "12 12 PM"},
        {"one letter of AM and PM", "h:mmt", MakeTime(2026, 1, 1, 11, 59), "11:59A"},
        {"last minute of the day", "hh:mm:ss tt", MakeTime(2026, 1, 1, 23, 59, 59), "11:59:59 PM"},
        {"minutes and seconds", "m mm s ss", MakeTime(2026, 1, 1, 0, 5, 7), "5 05 7 07"},
        {"runs longer than two are two digits", "HHH:mmm", MakeTime(2026, 1, 1, 3, 4), "03:04"},
        {"the usual export pattern", "HH:mm:ss", MakeTime(2026, 1, 1, 9, 8, 7), "09:08:07"},
        {"date elements stand as they are", "HH:mm d/M/yyyy", MakeTime(2026, 1, 1, 9, 8), "09:08 d/M/yyyy"},
        {"quoted text with a quote inside", "h 'o''clock' tt", MakeTime(2026, 1, 1, 15), "3 o'clock PM"},
        {"quoted letters are not elements", "'hms t' H", MakeTime(2026, 1, 1, 15), "hms t 15"},
        {"unknown characters kept", "H.mm,ss [x]", MakeTime(2026, 1, 1, 1, 2, 3), "1.02,03 [x]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kx::platform::FormatTimePicture(c.picture, c.time, kEnglishUnitedStates), c.expected) << c.name;
    }
}

TEST(DatePicture, PreparedPicturesAppendAndKeepTheirNames) {
    using kx::platform::PreparedPicture;
    TestLocales locales;
    // False where the locale could not be made; the expected texts below then switch to English.
    const bool french = locales.Make("fr_FR", "ISO-8859-1", "fr_FR");
    kx::test::ScopedEnvironment environment("LC_ALL", "fr_FR");
    // Locale id 0 is the user's own locale, which LC_ALL names at this moment. The pictures must
    // be made before the variable changes to C, because that order is what the test is about.
    const PreparedPicture date(PreparedPicture::Kind::Date, "dd MMM yyyy", 0);
    const PreparedPicture time(PreparedPicture::Kind::Time, "hh:mm", 0);
    // The names were looked up when the pictures were made; the user's locale changing later does not matter.
    environment.Set("LC_ALL", "C");
    std::string row = "Row;";
    // Both pictures are used twice on the same row, so AppendTo must add to the text already there
    // and carry nothing over from the previous call. Hour 18 is written 06 by hh.
    for (uint16_t day = 30; day <= 31; ++day) {
        date.AppendTo(row, MakeTime(2026, 12, day, 18, 5));
        row += ' ';
        time.AppendTo(row, MakeTime(2026, 12, day, 18, 5));
        row += ';';
    }
    EXPECT_EQ(row, french ? "Row;30 d\xE9"
                            "c. 2026 06:05;31 d\xE9"
                            "c. 2026 06:05;"
                          : "Row;30 Dec 2026 06:05;31 Dec 2026 06:05;");
    // Format returns only its own text, and it still uses the names fetched at construction
    // although LC_ALL is now C.
    EXPECT_EQ(date.Format(MakeTime(2027, 1, 1)), french ? "01 janv. 2027" : "01 Jan 2027");
}

// Names a caller gives: in the code page asked, English where it cannot hold one or none is given; a month
// alone takes its standalone form where one is given, a month in a date with its day number the other.
TEST(DatePicture, NamesGivenByTheCaller) {
    using kx::platform::PreparedPicture;
    // The names go in as UTF-8 and come out in code page 1252: the two bytes C3 A9 become the
    // single byte E9.
    kx::platform::DateNames names{};
    for (int i = 0; i < 12; ++i) {
        names.months[i] = "m\xC3\xA9sic";   // mésic
        names.shortMonths[i] = "\xC5\x99m"; // řm, which code page 1252 cannot hold
        // Only March has a standalone form, so March shows when it is chosen and April shows what
        // happens when it is missing.
        names.standaloneMonths[i] = i == 2 ? "alone" : nullptr;
    }
    for (int i = 0; i < 7; ++i) {
        // Both an empty text and a null pointer count as no name given; the weekdays use one for
        // the full names and the other for the short ones.
        names.days[i] = i == 0 ? "sunday-name" : "";
        names.shortDays[i] = nullptr;
    }
    const CalendarTime sunday = MakeTime(2026, 3, 1);
    const auto format = [&](const char* picture) {
        return PreparedPicture(PreparedPicture::Kind::Date, picture, names, 1252).Format(sunday);
    };
    // The picture has a day number, so the month takes its ordinary form although a standalone one
    // exists.
    EXPECT_EQ(format("d MMMM yyyy"), "1 m\xE9sic 2026");
    EXPECT_EQ(format("MMMM yyyy"), "alone 2026");
    EXPECT_EQ(format("dddd MMMM"), "sunday-name alone") << "a day name is no day number";
    // Each name falls back by itself: the short month is given but does not fit in 1252, and the
    // short day is null.
    EXPECT_EQ(format("MMM ddd"), "Mar Sun");
    // April has no standalone form, so a month alone falls back to the ordinary given name, not to
    // English.
    EXPECT_EQ(PreparedPicture(PreparedPicture::Kind::Date, "MMMM", names, 1252).Format(MakeTime(2026, 4, 1)),
              "m\xE9sic");
    // 2 March 2026 is a Monday, whose given name is the empty text.
    EXPECT_EQ(PreparedPicture(PreparedPicture::Kind::Date, "dddd", names, 1252).Format(MakeTime(2026, 3, 2)), "Monday");
}

TEST(DatePicture, SecondBytesOfDoubleByteCharactersAreNotElements) {
    // In Shift-JIS (code page 932) the second byte of a character may be an ASCII letter: 0x89 0x64 is one
    // character, not 0x89 followed by "d".
    const CalendarTime time = MakeTime(2026, 3, 1, 15, 4, 5);
    // Only the d standing between spaces is an element and becomes 1. The letters after each 0x89
    // belong to a double-byte character and must be copied along with it, or the text would be
    // corrupted.
    EXPECT_EQ(kx::platform::FormatDatePicture("\x89\x64 d \x89M \x89y", time, 0x0411, 932), "\x89\x64 1 \x89M \x89y");
    EXPECT_EQ(kx::platform::FormatTimePicture("\x89h\x89H\x89m\x89s\x89t H", time, 0x0411, 932),
              "\x89h\x89H\x89m\x89s\x89t 15");
    // In a single-byte code page the same bytes are two characters.
    EXPECT_EQ(kx::platform::FormatDatePicture("\x89\x64", time, 0x0409, 1252), "\x89"
                                                                               "1");
}

TEST(DatePicture, NamesOfALocaleThatIsNotThereAreEnglish) {
    const CalendarTime time = MakeTime(2026, 3, 1, 15);
    // A language without a locale name.
    EXPECT_EQ(kx::platform::FormatDatePicture("dddd ddd MMMM MMM", time, 0x0430), "Sunday Sun March Mar");
    EXPECT_EQ(kx::platform::FormatTimePicture("tt t", time, 0x0430), "PM P");
    // A locale with a name that is not installed (LOCPATH pointing at an empty folder adds nothing).
    kx::test::TempDir empty("no-locales");
    // Set only after the checks on 0x0430, which has no locale name to look up in the first place.
    kx::test::ScopedEnvironment environment("LOCPATH", empty.Path().c_str());
    for (const uint32_t id : {0x041Cu, 0x042Fu, 0x0437u}) { // Albanian, Macedonian, Georgian
        const std::optional<std::string> name = kx::platform::LocaleNameOfId(id);
        ASSERT_TRUE(name.has_value());
        // LOCPATH does not hide every locale of the machine. Where one of these can still be
        // opened, its own names would be correct and the English expectation would not apply.
        if (LocaleInstalled(*name) || LocaleInstalled(*name + ".UTF-8")) {
            continue;
        }
        EXPECT_EQ(kx::platform::FormatDatePicture("dddd ddd MMMM MMM", time, id), "Sunday Sun March Mar") << *name;
        EXPECT_EQ(kx::platform::FormatTimePicture("tt", time, id), "PM") << *name;
    }
}

TEST(DatePicture, NamesComeFromTheLocaleInTheCodePageAsked) {
    // With a null argument setlocale only reports the current setting. The text is copied because
    // later calls may overwrite the buffer it points to. The last check of the test compares
    // against it, so names have to be read without switching the locale of the whole process.
    const std::string processLocale = setlocale(LC_ALL, nullptr);
    TestLocales locales;
    const bool german = locales.Make("de_DE", "UTF-8", "de_DE.UTF-8");
    const bool french = locales.Make("fr_FR", "ISO-8859-1", "fr_FR");
    const bool czech = locales.Make("cs_CZ", "ISO-8859-2", "cs_CZ");
    const bool japanese = locales.Make("ja_JP", "EUC-JP", "ja_JP");
    // A missing locale is reported but fails nothing, because each row below picks its expectation
    // by its own flag.
    if (!german || !french || !czech || !japanese) {
        std::cout << "Some locales could not be made (localedef or the locale sources missing): "
                  << "their names are expected in English.\n";
    }

    const CalendarTime march = MakeTime(2026, 3, 1, 9, 30);       // a Sunday morning
    const CalendarTime august = MakeTime(2026, 8, 15, 21, 30);    // a Saturday evening
    const CalendarTime february = MakeTime(2026, 2, 3, 12, 0, 0); // a Tuesday at noon
    // The locale's own encoding and the code page asked for are independent: March in German comes
    // from a UTF-8 locale and is E4 for the a-umlaut in 1252 but C3 A4 in 65001. A name that the
    // code page cannot hold is replaced whole by the English one, never by a text with gaps, as
    // with the Czech names in 1252.
    const struct {
        const char* name;
        bool installed;
        uint32_t localeId;
        uint32_t codePage;
        const char* picture;
        CalendarTime time;
        const char* expected;
        const char* english;
    } dates[] = {
        {"German in Western", german, 0x0407, 1252, "dddd, d. MMMM yyyy", march, "Sonntag, 1. M\xE4rz 2026",
         "Sunday, 1. March 2026"},
        {"German short names", german, 0x0407, 1252, "ddd MMM", march, "So M\xE4r", "Sun Mar"},
        {"German as UTF-8", german, 0x0407, 65001, "MMMM", march, "M\xC3\xA4rz", "March"},
        {"Austrian takes the German locale of its region's language", german, 0x0C07, 1252, "MMMM", march, "M\xE4rz",
         "March"},
        {"German as a report language", german, 7, 1252, "MMMM", march, "M\xE4rz", "March"},
        {"French from a Latin-1 locale", french, 0x040C, 1252, "dddd d MMMM yyyy", august, "samedi 15 ao\xFBt 2026",
         "Saturday 15 August 2026"},
        {"French short names", french, 0x040C, 1252, "ddd MMM", february, "mar. f\xE9vr.", "Tue Feb"},
        {"Czech in Central European", czech, 0x0405, 1250, "dddd MMMM MMM", march,
         "Ned\xECle b\xF8"
         "ezna b\xF8"
         "e",
         "Sunday March Mar"},
        {"Czech names that Western cannot hold are English", czech, 0x0405, 1252, "dddd MMMM", march, "Sunday March",
         "Sunday March"},
        {"Czech as UTF-8", czech, 0x0405, 65001, "MMMM", march,
         "b\xC5\x99"
         "ezna",
         "March"},
        {"Japanese in Shift-JIS", japanese, 0x0411, 932, "MMMM dddd", march, "3\x8C\x8E \x93\xFA\x97\x6A\x93\xFA",
         "March Sunday"},
        {"Japanese names that Western cannot hold are English", japanese, 0x0411, 1252, "MMMM", march, "March",
         "March"},
        {"code page 0 is Western", german, 0x0407, 0, "MMMM", march, "M\xE4rz", "March"},
    };
    for (const auto& c : dates) {
        EXPECT_EQ(kx::platform::FormatDatePicture(c.picture, c.time, c.localeId, c.codePage),
                  c.installed ? c.expected : c.english)
            << c.name;
    }

    // An installed locale whose AM and PM texts are empty, like the German one, is taken at its
    // word and gives nothing between the brackets; English is used only where the locale is
    // missing or its text does not fit. A single t takes the first character, not the first byte,
    // so in Shift-JIS it yields the two bytes 8C DF.
    const struct {
        const char* name;
        bool installed;
        uint32_t localeId;
        uint32_t codePage;
        const char* picture;
        CalendarTime time;
        const char* expected;
        const char* english;
    } times[] = {
        {"German has no AM and PM texts", german, 0x0407, 1252, "HH:mm [tt] [t]", march, "09:30 [] []",
         "09:30 [AM] [A]"},
        {"Japanese morning", japanese, 0x0411, 932, "tt h:mm", march, "\x8C\xDF\x91\x4F 9:30", "AM 9:30"},
        {"Japanese evening, first character", japanese, 0x0411, 932, "t h:mm", august, "\x8C\xDF 9:30", "P 9:30"},
        {"Japanese that Western cannot hold is English", japanese, 0x0411, 1252, "tt t", august, "PM P", "PM P"},
    };
    for (const auto& c : times) {
        EXPECT_EQ(kx::platform::FormatTimePicture(c.picture, c.time, c.localeId, c.codePage),
                  c.installed ? c.expected : c.english)
            << c.name;
    }

    // The user's own locale (ids 0, 0x0400, 0x0800) follows LC_ALL, LC_TIME and LANG.
    const struct {
        // A null entry stands for a variable that is not set. LC_ALL outranks LC_TIME, which
        // outranks LANG, and the lower ones name a different locale so that a wrong order shows:
        // in the first row German must win over French.
        const char* name;
        const char* all;
        const char* time;
        const char* lang;
        bool installed;
        const char* expected;
    } users[] = {
        {"LC_ALL", "de_DE.UTF-8", "fr_FR", "fr_FR", german, "M\xE4rz"},
        {"LC_TIME", nullptr, "fr_FR", "de_DE.UTF-8", french, "mars"},
        {"LANG", nullptr, nullptr, "cs_CZ", czech,
         "b\xF8"
         "ezna"},
        {"the C locale", "C", nullptr, "de_DE.UTF-8", true, "March"},
        {"nothing set", nullptr, nullptr, nullptr, true, "March"},
        {"a locale that is not installed", "xx_YY", nullptr, nullptr, false, "March"},
    };
    for (const auto& c : users) {
        kx::test::ScopedEnvironment environment;
        // All three variables are set for every row, since a value inherited from the machine
        // running the test could outrank the one being tested.
        environment.Set("LC_ALL", c.all);
        environment.Set("LC_TIME", c.time);
        environment.Set("LANG", c.lang);
        for (const uint32_t id : {0x0000u, 0x0400u, 0x0800u}) {
            // Code page 1250 holds the accented letters of both the German and the Czech name, so
            // one code page serves all rows.
            EXPECT_EQ(kx::platform::FormatDatePicture("MMMM", march, id, 1250), c.installed ? c.expected : "March")
                << c.name << " " << std::hex << id;
        }
    }

    EXPECT_EQ(setlocale(LC_ALL, nullptr), processLocale) << "the process locale is never changed";
}

// The separator is what stands between two number or month fields. In "%A, %e. %B %Y" the comma
// after the weekday does not count, and ". " is reduced to the dot, while a lone space is kept.
// Letters, quotes and bytes outside ASCII are not accepted as separators, and "%d." has no second
// field, so these give nullopt, meaning that the format does not tell.
TEST(DatePicture, SeparatorsOfFormats) {
    const struct {
        const char* format;
        std::optional<std::string> separator;
    } dates[] = {
        {"%d.%m.%Y", "."},
        {"%-d.%-m.%Y", "."},
        {"%m/%d/%y", "/"},
        {"%D", "/"},
        {"%F", "-"},
        {"%Y-%m-%d", "-"},
        {"%d %b %Y", " "},
        {"%A, %e. %B %Y", "."},
        {"%Ey/%Om/%Od", "/"},
        {"%d%%%m", "%"},
        {"%Y. %m. %d.", "."},
        {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", std::nullopt},
        {"%Y%m%d", std::nullopt},
        {"%dd%m", std::nullopt},
        {"%d'%m'%y", std::nullopt},
        {"%d.", std::nullopt},
        {"%A", std::nullopt},
        {"", std::nullopt},
        {"%", std::nullopt},
    };
    for (const auto& c : dates) {
        EXPECT_EQ(kx::platform::DateSeparatorOfFormat(c.format), c.separator) << c.format;
    }
    // The short forms stand for whole formats, so %T, %R and %r all contain a colon. The AM/PM
    // mark is no field here: "%p %I:%M" gives the colon, not the space before the hour.
    const struct {
        const char* format;
        std::optional<std::string> separator;
    } times[] = {
        {"%H:%M:%S", ":"},
        {"%T", ":"},
        {"%R", ":"},
        {"%r", ":"},
        {"%I.%M.%S %p", "."},
        {"%p %I:%M", ":"},
        {"%k:%M", ":"},
        {"%H\xE6\x99\x82%M\xE5\x88\x86%S\xE7\xA7\x92", std::nullopt},
        {"%Hh%M", std::nullopt},
        {"%H%M", std::nullopt},
        {"%p", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : times) {
        EXPECT_EQ(kx::platform::TimeSeparatorOfFormat(c.format), c.separator) << c.format;
    }
}

// Goes through the sources in order of rank: the locale, then sDate and sTime in the intl section
// of the profile, then the built-in "/" and ":". An id without a locale name removes the first
// source, so the other two can be checked alone.
TEST(DatePicture, SeparatorsComeFromTheLocaleElseFromTheSettings) {
    kx::test::ScratchSettings settings;
    kx::platform::SettingsStore profile = kx::platform::SettingsStore::ProfileFile("WIN.INI");
    const uint32_t unknownLanguage = 0x0430;

    // Neither the locale nor the settings tell.
    EXPECT_EQ(kx::platform::DateSeparatorOfLocaleId(unknownLanguage), "/");
    EXPECT_EQ(kx::platform::TimeSeparatorOfLocaleId(unknownLanguage), ":");

    // The settings tell; an empty text says nothing, a long one is cut to seven characters.
    ASSERT_TRUE(profile.WriteValue("intl", "sDate", kx::platform::SettingsValue(std::string("-"))));
    ASSERT_TRUE(profile.WriteValue("intl", "sTime", kx::platform::SettingsValue(std::string("."))));
    EXPECT_EQ(kx::platform::DateSeparatorOfLocaleId(unknownLanguage), "-");
    EXPECT_EQ(kx::platform::TimeSeparatorOfLocaleId(unknownLanguage), ".");
    ASSERT_TRUE(profile.WriteValue("intl", "sDate", kx::platform::SettingsValue(std::string(" :: -- ::"))));
    ASSERT_TRUE(profile.WriteValue("intl", "sTime", kx::platform::SettingsValue(std::string())));
    // The stored text has nine characters and loses its last two, but keeps its spaces.
    EXPECT_EQ(kx::platform::DateSeparatorOfLocaleId(unknownLanguage), " :: -- ");
    // The empty sTime replaced the dot written before, so the built-in colon is back.
    EXPECT_EQ(kx::platform::TimeSeparatorOfLocaleId(unknownLanguage), ":");
    // Puts back values that differ from what each locale below answers. With "-" and "." stored, a
    // German date separator of "." can only have come from the locale.
    ASSERT_TRUE(profile.WriteValue("intl", "sDate", kx::platform::SettingsValue(std::string("-"))));
    ASSERT_TRUE(profile.WriteValue("intl", "sTime", kx::platform::SettingsValue(std::string("."))));

    // A locale that tells wins over the settings: the C locale's formats are %m/%d/%y and %H:%M:%S.
    {
        kx::test::ScopedEnvironment environment("LC_ALL", "C");
        EXPECT_EQ(kx::platform::DateSeparatorOfLocaleId(0), "/");
        EXPECT_EQ(kx::platform::TimeSeparatorOfLocaleId(0x0400), ":");
    }

    TestLocales locales;
    const struct {
        const char* name;
        bool installed;
        uint32_t localeId;
        const char* date;
        const char* time;
    } cases[] = {
        {"German", locales.Make("de_DE", "UTF-8", "de_DE.UTF-8"), 0x0407, ".", ":"},
        {"French", locales.Make("fr_FR", "ISO-8859-1", "fr_FR"), 0x040C, "/", ":"},
        {"Czech", locales.Make("cs_CZ", "ISO-8859-2", "cs_CZ"), 0x0405, ".", ":"},
        // Its formats put letters between the fields, so the settings answer.
        {"Japanese", locales.Make("ja_JP", "EUC-JP", "ja_JP"), 0x0411, "-", "."},
    };
    // Where a locale could not be made, the expected values are the ones stored in the settings
    // above.
    for (const auto& c : cases) {
        EXPECT_EQ(kx::platform::DateSeparatorOfLocaleId(c.localeId), c.installed ? c.date : "-") << c.name;
        EXPECT_EQ(kx::platform::TimeSeparatorOfLocaleId(c.localeId), c.installed ? c.time : ".") << c.name;
    }
    // A region whose own locale is not installed takes its language's main locale.
    if (!LocaleInstalled("de_AT") && !LocaleInstalled("de_AT.UTF-8")) {
        // Asks again whether the German locale can be opened, because region id 0x0C07 is answered
        // by de_DE here; without it the settings answer.
        const bool german = LocaleInstalled("de_DE.UTF-8");
        EXPECT_EQ(kx::platform::DateSeparatorOfLocaleId(0x0C07), german ? "." : "-");
        EXPECT_EQ(kx::platform::TimeSeparatorOfLocaleId(0x0C07), german ? ":" : ".");
    }
}

// An accented letter becomes its base letter followed by the combining mark, so E9 in 1252 gives e
// and U+0301. The code page decides which letter a byte is: E8 is c with caron in 1250 but e with
// grave in 1252. Letters such as U+00DF or the Polish l with stroke have no decomposition and stay
// single.
TEST(DatePicture, Utf16WithDecomposedAccents) {
    const struct {
        const char* name;
        std::string text;
        uint32_t codePage;
        std::optional<std::u16string> expected;
    } cases[] = {
        {"plain text is unchanged", "Probe 1, 23.5", 1252, u"Probe 1, 23.5"},
        {"acute accent", "caf\xE9", 1252, u"cafe\u0301"},
        {"capital with diaeresis", "\xC4pfel", 1252, u"A\u0308pfel"},
        {"several accents", "\xE0\xE7\xF1\xF6", 1252, u"a\u0300c\u0327n\u0303o\u0308"},
        {"letters without a decomposition stay", "\xDF\xC6\xD8", 1252, u"\u00DF\u00C6\u00D8"},
        {"Western symbols stay", "\x80\xB0", 1252, u"\u20AC\u00B0"},
        {"code page 0 is Western", "\xE9", 0, u"e\u0301"},
        {"Central European caron", "\xF8\xE8", 1250, u"r\u030Cc\u030C"},
        {"Central European double acute", "\xF5", 1250, u"o\u030B"},
        {"a stroke is no accent", "\xA3\xB3", 1250, u"\u0141\u0142"},
        {"the same byte in two code pages", "\xE8", 1252, u"e\u0300"},
        {"Greek tonos", "\xDC", 1253, u"\u03B1\u0301"},
        {"Japanese voiced mark", "\x83\x4B", 932, u"\u30AB\u3099"},
        {"UTF-8 input", "\xC3\xA9t\xC3\xA9", 65001, u"e\u0301te\u0301"},
        {"empty text", "", 1252, u""},
        {"a byte that is not in Central European", "\xE9\x98", 1250, std::nullopt},
        {"a byte that is not in the code page",
         "a\x81"
         "b",
         1252, std::nullopt},
        {"an unknown code page", "abc", 4, std::nullopt},
    };
    // One byte that the code page does not define fails the whole text: "\xE9\x98" in 1250 gives
    // nullopt although its first byte is valid. An unknown code page fails even for plain ASCII,
    // while empty text succeeds.
    for (const auto& c : cases) {
        EXPECT_EQ(kx::platform::ToUtf16Decomposed(c.text, c.codePage), c.expected) << c.name;
    }
}

} // namespace
