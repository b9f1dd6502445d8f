// The raw "intl" regional values (stored, from the C library's locale data, or none) and the broadcast that
// tells every window of a change of the regional values.
#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/RegionalSettings.h"
#include "framework/Windows.h"
#include "platform/SettingsStore.h"
#include "tests/support/RegionalStore.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestLocales.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

using kx::test::kRegionalKey;
using kx::test::RegionalStoreTest;
using kx::test::ScopedEnvironment;
using kx::test::TestLocales;

// Tests how regional values are found and how a change to them is spread. A locale's date and time
// formats are turned into pictures, single keys are looked up first in the settings store and then
// in the locale the environment names, and a broadcast reloads the values and notifies windows.
// The lookup tests share two pieces of outside state, the stored values and the locale variables,
// so each expectation holds only for what was written and set just before it.
const char* const kAllKeys[] = {"sDecimal", "sThousand", "iCurrDigits", "iNegCurr",   "sList",
                                "sCountry", "sCurrency", "iCurrency",   "iTLZero",    "sTime",
                                "sDate",    "s1159",     "s2359",       "sShortDate", "sLongDate"};

class IntlProfileValueTest : public RegionalStoreTest {};

TEST(IntlPictureOfFormat, FormatsOfInstalledLocales) {
    struct Case {
        const char* name;
        const char* format;
        // Empty when the format has no picture at all; a part that cannot be expressed drops the
        // whole result, so "%H:%M %Z" does not come back as "HH:mm".
        std::optional<std::string> picture;
    };
    // Literal text is quoted only where it contains letters, and then as a whole run: "%d de %B"
    // puts the blanks inside the quotes too, while ". " in the Hungarian date stays bare. In
    // "%Hh%M" the quotes keep the literal h from being read as an hour field. Blank padding has no
    // picture of its own, so %e and %-d both become a plain d.
    const Case cases[] = {
        {"German date", "%d.%m.%Y", "dd.MM.yyyy"},
        {"US date", "%m/%d/%Y", "MM/dd/yyyy"},
        {"British short year", "%d/%m/%y", "dd/MM/yy"},
        {"ISO date", "%Y-%m-%d", "yyyy-MM-dd"},
        {"ISO date shorthand", "%F", "yyyy-MM-dd"},
        {"US shorthand", "%D", "MM/dd/yy"},
        {"Hungarian date", "%Y. %m. %d.", "yyyy. MM. dd."},
        {"no leading zeros", "%-d.%-m.%Y", "d.M.yyyy"},
        {"blank-padded day", "%e/%m/%Y", "d/MM/yyyy"},
        {"names", "%A %e %B %Y", "dddd d MMMM yyyy"},
        {"short names", "%a %d %b %y", "ddd dd MMM yy"},
        {"era modifier ignored", "%Ey", "yy"},
        {"24-hour time", "%H:%M:%S", "HH:mm:ss"},
        {"24-hour shorthand", "%T", "HH:mm:ss"},
        {"12-hour time", "%I:%M:%S %p", "hh:mm:ss tt"},
        {"12-hour shorthand", "%r", "hh:mm:ss tt"},
        {"12-hour without zero", "%l:%M:%S %p", "h:mm:ss tt"},
        {"French Canadian time", "%Hh%M", "HH'h'mm"},
        {"literal word quoted", "%d de %B", "dd' de 'MMMM"},
        {"quote doubled", "%d'%m", "dd''MM"},
        {"percent sign", "%d%%", "dd%"},
        {"text outside the code page", "%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", std::nullopt},
        {"time zone", "%H:%M %Z", std::nullopt},
        {"week number", "%V", std::nullopt},
        {"unfinished conversion", "%d.%", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IntlPictureOfFormat(c.format), c.picture) << c.name;
    }
}

TEST_F(IntlProfileValueTest, TheCLocaleSaysNothing) {
    for (const char* name : {"C", "POSIX"}) {
        // LC_ALL outranks LANG and the single LC_ variables, so the locale of the machine running
        // the test cannot supply a value.
        ScopedEnvironment environment("LC_ALL", name);
        for (const char* key : kAllKeys) {
            EXPECT_EQ(IntlProfileValue(key), std::nullopt) << name << " " << key;
        }
    }
    EXPECT_EQ(IntlProfileValue("sNoSuchKey"), std::nullopt);
}

TEST_F(IntlProfileValueTest, StoredValuesComeFirstAsStored) {
    // This locale supplies nothing, so any value found below can only have come from the store.
    ScopedEnvironment environment("LC_ALL", "C");
    // Two characters on purpose: the text must come back whole, not cut to a single separator.
    Write("sDecimal", ",x");
    Write("sCurrency", "");
    Write("sLongDate", "d 'de' MMMM 'de' yyyy");
    // Stored as a number, yet read back as the decimal text "8".
    ASSERT_TRUE(platform::SettingsStore::CurrentUser().WriteValue(kRegionalKey, "iNegCurr", uint32_t{8}));
    ASSERT_TRUE(
        platform::SettingsStore::CurrentUser().WriteValue(kRegionalKey, "iCurrency", std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(IntlProfileValue("sDecimal"), ",x");
    EXPECT_EQ(IntlProfileValue("sCurrency"), "");
    EXPECT_EQ(IntlProfileValue("sLongDate"), "d 'de' MMMM 'de' yyyy");
    EXPECT_EQ(IntlProfileValue("iNegCurr"), "8");
    // A binary value is no text: the next source (here none) answers.
    EXPECT_EQ(IntlProfileValue("iCurrency"), std::nullopt);
    // Read afresh on every call.
    Write("sDecimal", ";");
    EXPECT_EQ(IntlProfileValue("sDecimal"), ";");
}

TEST_F(IntlProfileValueTest, InstalledLocalesGiveTheirValues) {
    TestLocales locales;
    struct Expected {
        const char* key;
        // Empty where the locale itself has no answer, such as s1159 for German, which uses the
        // 24-hour clock.
        std::optional<std::string> value;
    };
    struct Case {
        const char* source;
        const char* charmap;
        const char* name;
        std::vector<Expected> values;
    };
    // The German currency sign is expected as a single byte even though the locale is UTF-8,
    // because values are converted to the code page.
    const Case cases[] = {
        {"de_DE",
         "UTF-8",
         "de_DE.UTF-8",
         {{"sDecimal", ","},
          {"sThousand", "."},
          {"sList", ";"},
          {"sDate", "."},
          {"sTime", ":"},
          {"sShortDate", "dd.MM.yyyy"},
          {"sLongDate", "dddd, d MMMM yyyy"},
          {"iTLZero", "1"},
          {"sCurrency", "\x80"},
          {"iCurrency", "3"},
          {"iNegCurr", "8"},
          {"iCurrDigits", "2"},
          {"sCountry", "Deutschland"},
          {"s1159", std::nullopt}}},
        {"de_DE",
         "ISO-8859-1",
         "de_DE.ISO-8859-1",
         {{"sDecimal", ","}, {"sShortDate", "dd.MM.yyyy"}, {"sCountry", "Deutschland"}}},
        {"en_US",
         "UTF-8",
         "en_US.UTF-8",
         {{"sDecimal", "."},
          {"sThousand", ","},
          {"sList", std::nullopt},
          {"sDate", "/"},
          {"sShortDate", "MM/dd/yyyy"},
          {"sLongDate", "dddd, MMMM d, yyyy"},
          {"iTLZero", "1"},
          {"s1159", "AM"},
          {"s2359", "PM"},
          {"sCurrency", "$"},
          {"iCurrency", "0"},
          {"iNegCurr", "1"},
          {"sCountry", "United States"}}},
    };
    int tried = 0;
    for (const Case& c : cases) {
        // A locale that cannot be made here is skipped rather than failed.
        if (!locales.Make(c.source, c.charmap, c.name)) {
            continue;
        }
        ++tried;
        ScopedEnvironment environment("LC_ALL", c.name);
        for (const Expected& e : c.values) {
            EXPECT_EQ(IntlProfileValue(e.key), e.value) << c.name << " " << e.key;
        }
        // A stored value still comes first.
        Write("sShortDate", "yyyy-MM-dd");
        EXPECT_EQ(IntlProfileValue("sShortDate"), "yyyy-MM-dd") << c.name;
        // Without this the next locale's sShortDate would be answered by the stored "yyyy-MM-dd"
        // instead of its own format.
        ClearStored();
    }
    // The categories' own variables decide when LC_ALL is not set.
    if (locales.Make("de_DE", "UTF-8", "de_DE.UTF-8")) {
        ScopedEnvironment environment;
        environment.Set("LC_ALL", nullptr);
        environment.Set("LANG", "C");
        // Only the monetary category is German; the numeric one falls back to LANG. So sCurrency
        // has a value while sDecimal has none.
        environment.Set("LC_MONETARY", "de_DE.UTF-8");
        EXPECT_EQ(IntlProfileValue("sCurrency"), "\x80");
        EXPECT_EQ(IntlProfileValue("sDecimal"), std::nullopt);
    }
    // Puts the number of locales really checked in the test report, since skipped ones leave no
    // other trace.
    RecordProperty("locales_tried", tried);
}

// --- The broadcast of a regional change ---

class Listener : public CustomControl {
public:
    using CustomControl::CustomControl;
    int changes = 0;
    void WndProc(Message& message) override {
        if (message.Msg == WM_WININICHANGE) {
            ++changes;
            // The notice ends here; other messages go on to the base class.
            return;
        }
        CustomControl::WndProc(message);
    }
};

TEST_F(IntlProfileValueTest, BroadcastReloadsAndTellsEveryWindow) {
    ScopedEnvironment environment("LC_ALL", "C");
    // Starts from the values of the C locale, so the comma seen later must come from the
    // broadcast's own reload.
    ReloadRegionalSettings();
    std::vector<std::string> failures;
    // Collects what escapes a window's handler during the broadcast. The lambda refers to a local
    // vector, so the previous handler has to be put back before the test ends.
    const ExceptionHandler previous =
        SetExceptionHandler([&](Object*, const std::exception& error) { failures.push_back(error.what()); });

    Form form{nullptr};
    Listener* control = Create<Listener>(&form);
    control->SetParent(&form);
    control->SetBounds(0, 0, 20, 20);
    // The form is never shown, so the control's window is created explicitly to have something to
    // notify.
    control->HandleNeeded();

    std::vector<std::string> seen; // what each hidden window saw, in order
    // Declared ahead of the first window because that window's handler captures it by reference;
    // it gets its real value before the broadcast runs.
    WindowHandle doomed = 0;
    const WindowHandle first = AllocateHWnd([&](Message& m) {
        if (m.Msg == WM_WININICHANGE) {
            // The values are read again before anyone is told.
            seen.push_back(std::string("first ") + CurrentRegionalSettings().DecimalSeparator + " " +
                           reinterpret_cast<const char*>(m.LParam));
            // A window freed by another's handling is not told.
            DeallocateHWnd(doomed);
            // One failing window must not stop the round: the error goes to the exception handler
            // and "last" is still told.
            throw Exception("failed on purpose");
        }
    });
    doomed = AllocateHWnd([&](Message& m) {
        if (m.Msg == WM_WININICHANGE) {
            seen.push_back("doomed");
        }
    });
    const WindowHandle last = AllocateHWnd([&](Message& m) {
        if (m.Msg == WM_WININICHANGE) {
            seen.push_back("last");
        }
    });

    ASSERT_TRUE(platform::SettingsStore::CurrentUser().WriteValue(kRegionalKey, "sDecimal", std::string(",")));
    ASSERT_TRUE(platform::SettingsStore::CurrentUser().WriteValue(kRegionalKey, "sThousand", std::string(".")));
    BroadcastRegionalChange();

    // "first , intl" joins the new decimal separator with the text passed in LParam; "doomed" is
    // missing because its window was freed while the first one was being told.
    EXPECT_EQ(seen, (std::vector<std::string>{"first , intl", "last"}));
    EXPECT_EQ(control->changes, 1);
    EXPECT_EQ(failures, (std::vector<std::string>{"failed on purpose"}));
    EXPECT_EQ(CurrentRegionalSettings().DecimalSeparator, ',');

    // The doomed window was already freed during the broadcast, so only two remain.
    DeallocateHWnd(first);
    DeallocateHWnd(last);
    SetExceptionHandler(previous);
}

} // namespace
} // namespace kx::fw
