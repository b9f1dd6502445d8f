/*
 * Checks how locale names, numeric locale ids, date formats and the environment are turned into
 * languages, measurement systems and date orders. Most tests walk a table of inputs and expected
 * answers. Those about the user's locale set the variables through ScopedEnvironment, and those
 * about date order add scratch settings, because an id is resolved in steps: its own locale, then
 * a locale of its language, then the iDate setting, then month-day-year. What is installed differs
 * between systems, so some expectations are worked out at run time.
 */
#include "platform/Locale.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchSettings.h"
#include "tests/support/TestLocales.h"

#include <gtest/gtest.h>

namespace {

using kx::platform::MeasurementSystem;

TEST(Locale, LocaleNamesGiveTheirPrimaryLanguage) {
    // Territory, code set and modifier do not matter, nor does case or a hyphen in place of the
    // underscore, as in "EN-gb". C and POSIX count as English, 9, whereas a language that is not
    // known gives 0.
    const struct {
        const char* name;
        uint16_t language;
    } cases[] = {
        {"de_DE.UTF-8", 7}, {"de_AT@euro", 7}, {"cs_CZ", 5},        {"nl_BE.ISO-8859-1", 19},
        {"en_US", 9},       {"fr", 12},        {"it_IT", 16},       {"ja_JP", 17},
        {"pl_PL", 21},      {"es_MX", 10},     {"pt_BR.UTF-8", 22}, {"nb_NO", 20},
        {"EN-gb", 9},       {"C", 9},          {"POSIX", 9},        {"C.UTF-8", 9},
        {"xx_YY", 0},       {"", 0},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(kx::platform::PrimaryLanguageOfLocale(entry.name), entry.language) << entry.name;
    }
}

TEST(Locale, UserLanguageFollowsTheVariablesInOrder) {
    // LC_ALL comes first, then LC_MESSAGES, then LANG. A variable that is set but empty is passed
    // over like a missing one, so the third row reaches it_IT, 16. With nothing set the answer is
    // 9, as for the C locale.
    const struct {
        const char* all;
        const char* messages;
        const char* lang;
        uint16_t language;
    } cases[] = {
        {"de_DE.UTF-8", "fr_FR", "it_IT", 7}, {nullptr, "fr_FR", "it_IT", 12}, {"", "", "it_IT", 16},
        {nullptr, nullptr, "pt_PT", 22},      {nullptr, nullptr, nullptr, 9},
    };
    for (const auto& entry : cases) {
        kx::test::ScopedEnvironment environment;
        environment.Set("LC_ALL", entry.all);
        environment.Set("LC_MESSAGES", entry.messages);
        environment.Set("LANG", entry.lang);
        EXPECT_EQ(kx::platform::UserPrimaryLanguage(), entry.language);
    }
}

TEST(Locale, MeasurementSystemFollowsTheLocale) {
    // The territory decides, not the language: es_US is UnitedStates while en_GB is Metric. "xx"
    // has no territory and no known language, so it stays Unknown instead of falling to either
    // system.
    const struct {
        const char* all;
        const char* measurement;
        const char* lang;
        MeasurementSystem expected;
    } cases[] = {
        {"en_US.UTF-8", nullptr, nullptr, MeasurementSystem::UnitedStates},
        {"es_US", nullptr, nullptr, MeasurementSystem::UnitedStates},
        {"de_DE.UTF-8", nullptr, nullptr, MeasurementSystem::Metric},
        {"en_GB", nullptr, nullptr, MeasurementSystem::Metric},
        {nullptr, "en_US", "de_DE", MeasurementSystem::UnitedStates},
        {nullptr, nullptr, "fr_FR", MeasurementSystem::Metric},
        {"C", nullptr, nullptr, MeasurementSystem::Metric},
        {"xx", nullptr, nullptr, MeasurementSystem::Unknown},
    };
    for (const auto& entry : cases) {
        kx::test::ScopedEnvironment environment;
        environment.Set("LC_ALL", entry.all);
        environment.Set("LC_MEASUREMENT", entry.measurement);
        environment.Set("LANG", entry.lang);
        EXPECT_EQ(kx::platform::UserMeasurementSystem(), entry.expected)
            << (entry.all ? entry.all : "") << "/" << (entry.measurement ? entry.measurement : "");
    }
}

TEST(Locale, DateFormatsGiveTheirOrder) {
    using kx::platform::kDateOrderDayMonthYear;
    using kx::platform::kDateOrderMonthDayYear;
    using kx::platform::kDateOrderYearMonthDay;
    // The order is that of the day, month and year fields, wherever other text stands between
    // them. %D and %F count as the fields they expand to, and the "-", E and O between percent
    // sign and letter are skipped. A format that begins with the year is year-month-day even when
    // the day precedes the month, as in "%y-%d-%m". In "%%d" the doubled percent is a literal, so
    // no day is found, and a format lacking one of the three gives nothing.
    const struct {
        const char* format;
        std::optional<uint32_t> order;
    } cases[] = {
        {"%m/%d/%y", kDateOrderMonthDayYear},
        {"%D", kDateOrderMonthDayYear},
        {"%d.%m.%Y", kDateOrderDayMonthYear},
        {"%e/%m/%Y", kDateOrderDayMonthYear},
        {"%d %b %Y", kDateOrderDayMonthYear},
        {"%-d.%-m.%Y", kDateOrderDayMonthYear},
        {"%Y-%m-%d", kDateOrderYearMonthDay},
        {"%F", kDateOrderYearMonthDay},
        {"%Y\xe5\xb9\xb4%m\xe6\x9c\x88%d\xe6\x97\xa5", kDateOrderYearMonthDay},
        {"%Ey. %Om. %Od.", kDateOrderYearMonthDay},
        {"%B %e, %Y", kDateOrderMonthDayYear},
        {"%y-%d-%m", kDateOrderYearMonthDay},
        {"%%d %m %Y", std::nullopt},
        {"%d.%m.", std::nullopt},
        {"%A", std::nullopt},
        {"", std::nullopt},
        {"%", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kx::platform::DateOrderOfFormat(c.format), c.order) << c.format;
    }
}

TEST(Locale, LocaleIdsGiveTheirNames) {
    // The low ten bits of an id are the language and the six above them the region: 0x0C07 is
    // language 7, region 3, hence de_AT. Higher bits are ignored, so 0x00050407 is still de_DE. A
    // region without a name, such as 31 in 0x7C09, falls back to the language's main locale, but
    // an unknown language like 0x0430 gives no name.
    const struct {
        uint32_t id;
        std::optional<std::string> name;
    } cases[] = {
        {0x0409, "en_US"},      {0x0809, "en_GB"},      {0x0407, "de_DE"},       {0x0C07, "de_AT"}, {0x0411, "ja_JP"},
        {0x0C0A, "es_ES"},      {0x0415, "pl_PL"},      {0x0405, "cs_CZ"},       {0x0413, "nl_NL"}, {0x0009, "en_US"},
        {0x7C09, "en_US"},      {0x00050407, "de_DE"},  {0x0400, std::string()}, {0x0800, ""},      {0, std::string()},
        {0x007F, std::nullopt}, {0x0430, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kx::platform::LocaleNameOfId(c.id), c.name) << std::hex << c.id;
    }
}

TEST(Locale, ReportLanguagesAndFurtherIdsGiveTheirNames) {
    // Language 0x1A is shared by two names, so its region matters: 0x0C1A has region 3 and is
    // sr_RS, while 0x001A has region 0 and is hr_HR.
    const struct {
        uint32_t id;
        const char* name;
    } cases[] = {
        // The library's nine report languages are bare language ids; each takes its language's main locale.
        {5, "cs_CZ"},
        {19, "nl_NL"},
        {9, "en_US"},
        {12, "fr_FR"},
        {7, "de_DE"},
        {16, "it_IT"},
        {17, "ja_JP"},
        {21, "pl_PL"},
        {10, "es_ES"},
        // Regions and languages beyond the first table.
        {0x2C0A, "es_AR"},
        {0x540A, "es_US"},
        {0x0C04, "zh_HK"},
        {0x1407, "de_LI"},
        {0x4009, "en_IN"},
        {0x140C, "fr_LU"},
        {0x081D, "sv_FI"},
        {0x0C01, "ar_EG"},
        {0x0422, "uk_UA"},
        {0x0424, "sl_SI"},
        {0x0427, "lt_LT"},
        {0x042A, "vi_VN"},
        {0x0456, "gl_ES"},
        {0x083C, "ga_IE"},
        {0x003C, "ga_IE"},
        {0x0C1A, "sr_RS"},
        {0x001A, "hr_HR"},
        {0x0816, "pt_PT"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kx::platform::LocaleNameOfId(c.id), std::optional<std::string>(c.name)) << std::hex << c.id;
    }
}

TEST(Locale, DateOrderComesFromTheLocaleElseFromTheSettings) {
    // The C locale is always there: its date format is %m/%d/%y.
    EXPECT_EQ(kx::platform::DateOrderOfLocale("C"), kx::platform::kDateOrderMonthDayYear);
    EXPECT_EQ(kx::platform::DateOrderOfLocale("POSIX"), kx::platform::kDateOrderMonthDayYear);
    EXPECT_EQ(kx::platform::DateOrderOfLocale("xx_YY"), std::nullopt);
    {
        // Pinned to C so that the answer does not depend on the environment the tests are started
        // in.
        kx::test::ScopedEnvironment environment("LC_ALL", "C");
        EXPECT_EQ(kx::platform::DateOrderOfLocale(""), kx::platform::kDateOrderMonthDayYear) << "the user's";
    }

    // An id whose locale cannot tell falls back to the settings; without them, month-day-year.
    kx::test::ScratchSettings settings;
    // LocaleNameOfId has no name for this id, so there is no locale to ask and the result shows
    // the settings alone.
    const uint32_t unknownLanguage = 0x0430;
    EXPECT_EQ(kx::platform::DateOrderOfLocaleId(unknownLanguage), kx::platform::kDateOrderMonthDayYear);
    kx::platform::SettingsStore profile = kx::platform::SettingsStore::ProfileFile("WIN.INI");
    ASSERT_TRUE(profile.WriteValue("intl", "iDate", kx::platform::SettingsValue(uint32_t{1})));
    // iDate 1 means day-month-year and 2 year-month-day.
    EXPECT_EQ(kx::platform::DateOrderOfLocaleId(unknownLanguage), kx::platform::kDateOrderDayMonthYear);
    ASSERT_TRUE(profile.WriteValue("intl", "iDate", kx::platform::SettingsValue(std::string("2"))));
    // The value counts the same whether it was stored as a number or as text.
    EXPECT_EQ(kx::platform::DateOrderOfLocaleId(unknownLanguage), kx::platform::kDateOrderYearMonthDay);
    ASSERT_TRUE(profile.WriteValue("intl", "iDate", kx::platform::SettingsValue(std::string("none"))));
    // Text that is no number is treated like a missing setting.
    EXPECT_EQ(kx::platform::DateOrderOfLocaleId(unknownLanguage), kx::platform::kDateOrderMonthDayYear);

    // A locale that can tell wins over the settings.
    ASSERT_TRUE(profile.WriteValue("intl", "iDate", kx::platform::SettingsValue(uint32_t{2})));
    // 0x0400 stands for the user's own locale. C says month-day-year and iDate now says
    // year-month-day, so the two sources cannot be mistaken for each other.
    kx::test::ScopedEnvironment environment("LC_ALL", "C");
    EXPECT_EQ(kx::platform::DateOrderOfLocaleId(0x0400), kx::platform::kDateOrderMonthDayYear);
    // An installed locale of the id's own is used; one that is not leaves it to the settings.
    const std::optional<uint32_t> german = kx::platform::DateOrderOfLocale("de_DE");
    // iDate is still 2, which makes year-month-day the answer where de_DE cannot be opened.
    EXPECT_EQ(kx::platform::DateOrderOfLocaleId(0x0407), german.value_or(kx::platform::kDateOrderYearMonthDay));
}

TEST(Locale, DateOrderOfARegionWithoutItsOwnLocaleIsItsLanguages) {
    kx::test::ScratchSettings settings;
    kx::platform::SettingsStore profile = kx::platform::SettingsStore::ProfileFile("WIN.INI");
    ASSERT_TRUE(profile.WriteValue("intl", "iDate", kx::platform::SettingsValue(uint32_t{2})));
    kx::test::TestLocales locales;
    // Whether a German locale could be made decides which answer is expected below. iDate was set
    // to 2 because its order differs from the German one.
    const bool german = locales.Make("de_DE", "ISO-8859-1", "de_DE");
    // With a locale of its own, Austria would answer for itself and the step down to the language
    // would go untested.
    if (kx::test::LocaleInstalled("de_AT") || kx::test::LocaleInstalled("de_AT.UTF-8")) {
        GTEST_SKIP() << "de_AT is installed on this system";
    }
    // German dates run day-month-year; without any German locale the settings answer.
    const uint32_t expected = german ? kx::platform::kDateOrderDayMonthYear : kx::platform::kDateOrderYearMonthDay;
    // The three ids share language 7 and differ in region: 1, 3 and the nameless 31. They must
    // agree whichever source answers.
    EXPECT_EQ(kx::platform::DateOrderOfLocaleId(0x0407), expected) << "German (Germany)";
    EXPECT_EQ(kx::platform::DateOrderOfLocaleId(0x0C07), expected) << "German (Austria)";
    EXPECT_EQ(kx::platform::DateOrderOfLocaleId(0x7C07), expected) << "German, a region without a name";
}

TEST(Locale, UserLocaleNameFollowsTheVariablesInOrder) {
    // The name comes back whole, code set included. The variable asked for stands between LC_ALL
    // and LANG, empty ones are passed over, and C is the answer when none holds a name.
    const struct {
        const char* all;
        const char* time;
        const char* lang;
        const char* name;
    } cases[] = {
        {"de_DE.UTF-8", "fr_FR", "it_IT", "de_DE.UTF-8"},
        {"", "fr_FR", "it_IT", "fr_FR"},
        {nullptr, nullptr, "it_IT", "it_IT"},
        {nullptr, "", nullptr, "C"},
    };
    for (const auto& entry : cases) {
        kx::test::ScopedEnvironment environment;
        environment.Set("LC_ALL", entry.all);
        environment.Set("LC_TIME", entry.time);
        environment.Set("LANG", entry.lang);
        EXPECT_EQ(kx::platform::UserLocaleName("LC_TIME"), entry.name);
    }
}

TEST(Locale, LocalesOpenWithTheirCodeSetAddedAndTextsConvertFromIt) {
    kx::test::TestLocales locales;
    if (locales.Make("de_DE", "UTF-8", "de_DE.UTF-8")) {
        // A name without a code set finds the UTF-8 locale, also with a modifier.
        for (const char* name : {"de_DE.UTF-8", "de_DE", "de_DE@euro"}) {
            // The caller owns the locale it gets and has to free it. EXPECT_NE does not end the
            // test, so the check below keeps a failed open from reaching freelocale.
            const locale_t locale = kx::platform::OpenLocale(LC_TIME_MASK, name);
            EXPECT_NE(locale, static_cast<locale_t>(0)) << name;
            if (locale != static_cast<locale_t>(0)) {
                freelocale(locale);
            }
        }
    }
    EXPECT_EQ(kx::platform::OpenLocale(LC_TIME_MASK, "xx_YY"), static_cast<locale_t>(0));

    // In ISO-8859-1 the byte E4 is the letter U+00E4, which UTF-8 writes as C3 A4.
    EXPECT_EQ(kx::platform::LocaleTextToUtf8("M\xE4rz", "ISO-8859-1"), "M\xC3\xA4rz");
    EXPECT_EQ(kx::platform::LocaleTextToUtf8("M\xC3\xA4rz", "UTF-8"), "M\xC3\xA4rz");
    // In UTF-8, E4 opens a three-byte sequence, and the "r" after it cannot continue one. The
    // whole text is refused, not just the bad byte.
    EXPECT_EQ(kx::platform::LocaleTextToUtf8("M\xE4rz", "UTF-8"), std::nullopt) << "invalid in its set";
    EXPECT_EQ(kx::platform::LocaleTextToUtf8("Marz", "NO-SUCH-SET"), std::nullopt);
    // Empty text is a successful conversion, distinct from the nullopt of a failure.
    EXPECT_EQ(kx::platform::LocaleTextToUtf8("", "ISO-8859-1"), "");
}

} // namespace
