// Regional values from the user's settings, from the C library's locale data and from the fixed defaults.
#include "framework/DateTime.h"
#include "framework/FloatFormat.h"
#include "framework/RegionalSettings.h"
#include "platform/SettingsStore.h"
#include "tests/support/RegionalStore.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestLocales.h"

#include <gtest/gtest.h>
#include <string>

namespace kx::fw {
namespace {

using kx::test::kRegionalKey;
using kx::test::RegionalStoreTest;
using kx::test::ScopedEnvironment;
using kx::test::TestLocales;

// Each test puts values into the environment or the settings store, calls ReloadRegionalSettings
// and compares CurrentRegionalSettings with literals or with DefaultRegionalSettings. The order of
// precedence under test is stored value, then locale, then default, decided field by field. The
// current settings are state shared with FormatFloat, StrToFloat and the date conversions, so some
// tests call these after a reload to show that they follow it. ExpectSame uses EXPECT checks, so
// one run reports every field that differs.
void ExpectSame(const RegionalSettings& actual, const RegionalSettings& expected) {
    EXPECT_EQ(actual.DecimalSeparator, expected.DecimalSeparator);
    EXPECT_EQ(actual.ThousandSeparator, expected.ThousandSeparator);
    EXPECT_EQ(actual.DateSeparator, expected.DateSeparator);
    EXPECT_EQ(actual.TimeSeparator, expected.TimeSeparator);
    EXPECT_EQ(actual.ShortDateFormat, expected.ShortDateFormat);
    EXPECT_EQ(actual.LongDateFormat, expected.LongDateFormat);
    EXPECT_EQ(actual.ShortTimeFormat, expected.ShortTimeFormat);
    EXPECT_EQ(actual.LongTimeFormat, expected.LongTimeFormat);
    EXPECT_EQ(actual.TimeAMString, expected.TimeAMString);
    EXPECT_EQ(actual.TimePMString, expected.TimePMString);
    EXPECT_EQ(actual.ShortMonthNames, expected.ShortMonthNames);
    EXPECT_EQ(actual.LongMonthNames, expected.LongMonthNames);
    EXPECT_EQ(actual.ShortDayNames, expected.ShortDayNames);
    EXPECT_EQ(actual.LongDayNames, expected.LongDayNames);
}

class RegionalSettingsTest : public RegionalStoreTest {};

TEST_F(RegionalSettingsTest, TheCLocaleGivesTheDefaults) {
    for (const char* name : {"C", "POSIX"}) {
        SCOPED_TRACE(name);
        ScopedEnvironment environment("LC_ALL", name);
        ReloadRegionalSettings();
        ExpectSame(CurrentRegionalSettings(), DefaultRegionalSettings());
    }
    // The comparison above would pass with a wrong default, since both sides would hold it, so a
    // few are pinned to literals. Index 11 is December and index 0 is Sunday: months count from
    // zero and the week starts on Sunday.
    const RegionalSettings defaults = DefaultRegionalSettings();
    EXPECT_EQ(defaults.ShortDateFormat, "m/d/yyyy");
    EXPECT_EQ(defaults.LongTimeFormat, "h:nn:ss");
    EXPECT_EQ(defaults.LongMonthNames[11], "December");
    EXPECT_EQ(defaults.ShortDayNames[0], "Sun");
}

TEST_F(RegionalSettingsTest, StoredValuesComeFirst) {
    // The C locale yields the defaults, so a value that differs from them below must come from the
    // store.
    ScopedEnvironment environment("LC_ALL", "C");
    Write("sDecimal", ",");
    Write("sThousand", " ");
    Write("sDate", ".");
    Write("sTime", ".x"); // only the first character counts
    Write("sShortDate", "dd.mm.yyyy");
    Write("sLongDate", "d. mmmm yyyy");
    Write("sShortTime", "hh.nn");
    Write("sTimeFormat", "hh.nn.ss");
    Write("s1159", "vorm.");
    Write("s2359", "nachm\xE9"); // 8-bit text stays as stored
    ReloadRegionalSettings();
    // Ten fields are replaced and the four name lists stay as they are, so the comparison also
    // shows that stored values do not disturb the month and day names.
    RegionalSettings expected = DefaultRegionalSettings();
    expected.DecimalSeparator = ',';
    expected.ThousandSeparator = ' ';
    expected.DateSeparator = '.';
    expected.TimeSeparator = '.';
    expected.ShortDateFormat = "dd.mm.yyyy";
    expected.LongDateFormat = "d. mmmm yyyy";
    expected.ShortTimeFormat = "hh.nn";
    expected.LongTimeFormat = "hh.nn.ss";
    expected.TimeAMString = "vorm.";
    expected.TimePMString = "nachm\xE9";
    ExpectSame(CurrentRegionalSettings(), expected);

    // The conversions follow at once.
    EXPECT_EQ(FormatFloat("#,##0.0", 1234.5L), "1 234,5");
    EXPECT_EQ(StrToFloat("2,5"), 2.5L);
    // The whole part of the value is the date and the fraction is the time: 0.75 of 24 hours is
    // 18.00.00. The "c" format joins the short date and the long time, both from the stored
    // patterns.
    EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 3, 5) + 0.75), "05.03.2024 18.00.00");
    EXPECT_EQ(StrToDateTime("05.03.2024 18.00"), EncodeDate(2024, 3, 5) + 0.75);

    // SetRegionalSettings wins until the next reload.
    SetRegionalSettings(DefaultRegionalSettings());
    EXPECT_EQ(CurrentRegionalSettings().DecimalSeparator, '.');
    ReloadRegionalSettings();
    EXPECT_EQ(CurrentRegionalSettings().DecimalSeparator, ',');
}

TEST_F(RegionalSettingsTest, UnusableStoredValuesAreSkipped) {
    ScopedEnvironment environment("LC_ALL", "C");
    // Equal separators go back to the defaults; empty texts and values of another type say nothing.
    Write("sDecimal", ",");
    // The clash costs both values: the stored decimal comma is given up too, and the decimal
    // separator ends as the default '.'.
    Write("sThousand", ",");
    Write("sDate", "");
    // ASSERT matters here: if the number were not written, the comparison with the defaults would
    // pass without testing anything about its type.
    ASSERT_TRUE(platform::SettingsStore::CurrentUser().WriteValue(kRegionalKey, "sTime", uint32_t{7}));
    ReloadRegionalSettings();
    ExpectSame(CurrentRegionalSettings(), DefaultRegionalSettings());
}

TEST_F(RegionalSettingsTest, InstalledLocalesGiveTheirValues) {
    TestLocales locales;
    struct Case {
        const char* source;
        const char* charmap;
        const char* name;
    };
    // A locale that cannot be made is skipped and does not fail the test, so the count is recorded
    // at the end to tell a run that checked locales from one that checked none.
    int tried = 0;
    // The same German locale in two code sets: names reach Windows-1252 from either.
    for (const Case& c : {Case{"de_DE", "UTF-8", "de_DE.UTF-8"}, Case{"de_DE", "ISO-8859-1", "de_DE.ISO-8859-1"}}) {
        if (!locales.Make(c.source, c.charmap, c.name)) {
            continue;
        }
        ++tried;
        SCOPED_TRACE(c.name);
        ScopedEnvironment environment("LC_ALL", c.name);
        ReloadRegionalSettings();
        const RegionalSettings& rs = CurrentRegionalSettings();
        EXPECT_EQ(rs.DecimalSeparator, ',');
        EXPECT_EQ(rs.ThousandSeparator, '.');
        EXPECT_EQ(rs.DateSeparator, '.');
        EXPECT_EQ(rs.TimeSeparator, ':');
        EXPECT_EQ(rs.ShortDateFormat, "dd.mm.yyyy");
        EXPECT_EQ(rs.LongDateFormat, "dddd, d mmmm yyyy");
        EXPECT_EQ(rs.LongTimeFormat, "hh:nn:ss");
        EXPECT_EQ(rs.ShortTimeFormat, "hh:nn");
        // 0xE4 is the a-umlaut in Windows-1252, one byte even when the locale's own text is UTF-8,
        // where it takes two. The escape ends before the r, as r is no hexadecimal digit.
        EXPECT_EQ(rs.LongMonthNames[2], "M\xE4rz");
        EXPECT_EQ(rs.LongDayNames[0], "Sonntag");
        EXPECT_EQ(rs.ShortDayNames[1], "Mo");
        // The locale has no AM/PM texts of its own.
        EXPECT_EQ(rs.TimeAMString, "AM");
        EXPECT_EQ(FormatDateTime("dddd, d. mmmm yyyy", EncodeDate(2024, 3, 5)), "Dienstag, 5. M\xE4rz 2024");
        EXPECT_EQ(StrToDate("05.03.24"), EncodeDate(2024, 3, 5));

        // A stored value still comes first.
        Write("sShortDate", "yyyy-mm-dd");
        ReloadRegionalSettings();
        EXPECT_EQ(CurrentRegionalSettings().ShortDateFormat, "yyyy-mm-dd");
        EXPECT_EQ(CurrentRegionalSettings().DecimalSeparator, ',');
        // Without this the stored yyyy-mm-dd would win over the next locale's own pattern and
        // break its ShortDateFormat check.
        ClearStored();
    }
    if (locales.Make("en_US", "UTF-8", "en_US.UTF-8")) {
        ++tried;
        ScopedEnvironment environment("LC_ALL", "en_US.UTF-8");
        ReloadRegionalSettings();
        const RegionalSettings& rs = CurrentRegionalSettings();
        EXPECT_EQ(rs.ShortDateFormat, "mm/dd/yyyy");
        EXPECT_EQ(rs.LongDateFormat, "dddd, mmmm d, yyyy");
        EXPECT_EQ(rs.LongTimeFormat, "hh:nn:ss AMPM");
        EXPECT_EQ(rs.ShortTimeFormat, "hh:nn AMPM");
        // "tt" follows LongTimeFormat: 0.75 of a day is 18:00, shown as 06 on the 12-hour clock
        // that AMPM asks for.
        EXPECT_EQ(FormatDateTime("tt", 0.75), "06:00:00 PM");
    }
    // Only the categories' own variables count when LC_ALL is not set.
    if (locales.Make("de_DE", "UTF-8", "de_DE.UTF-8")) {
        ScopedEnvironment environment;
        // LC_ALL overrides the category variables, so it has to go before LC_NUMERIC and LC_TIME
        // can have a say; LANG serves categories without a variable of their own.
        environment.Set("LC_ALL", nullptr);
        environment.Set("LANG", "C");
        environment.Set("LC_NUMERIC", "de_DE.UTF-8");
        environment.Set("LC_TIME", "C");
        ReloadRegionalSettings();
        EXPECT_EQ(CurrentRegionalSettings().DecimalSeparator, ',');
        EXPECT_EQ(CurrentRegionalSettings().ShortDateFormat, "m/d/yyyy");
    }
    RecordProperty("locales_tried", tried);
}

} // namespace
} // namespace kx::fw
