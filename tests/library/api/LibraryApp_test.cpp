/*
 * Runs the library's start and stop directly, without loading it as a module, and checks the
 * process-wide state they fill and release. Settings and locale have to be in place before the
 * start, because that is when they are read. The remaining tests look at the language list and the
 * version texts, which need no start.
 */
#include "api/LibraryApp.h"
#include "api/VersionInfo.h"
#include "core/base/Language.h"
#include "core/settings/CommProfile.h"
#include "core/settings/InterfaceRegistry.h"
#include "core/settings/OptionsSettings.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScratchSettings.h"

#include <gtest/gtest.h>

namespace {

using kx::platform::SettingsStore;

TEST(LibraryApp, LanguageComesFromTheUserLocaleWhenItIsSupported) {
    const struct {
        const char* locale;
        uint16_t language;
    } cases[] = {
        {"de_DE.UTF-8", 7}, {"cs_CZ", 5}, {"ja_JP.UTF-8", 17}, {"pl_PL", 21}, {"pt_PT.UTF-8", 9},
        {"ru_RU", 9},       {"C", 9},     {"xx", 9},
    };
    // Every case gets fresh settings and its own locale before the start. A locale without a
    // supported language, such as "pt_PT.UTF-8", "C" or "xx", ends at 9.
    for (const auto& entry : cases) {
        kx::test::ScratchSettings settings;
        kx::test::ScopedEnvironment environment;
        environment.Set("LC_ALL", entry.locale);
        kx::StartLibrary();
        EXPECT_EQ(kx::GetCurrentLanguage(), entry.language) << entry.locale;
        kx::StopLibrary();
    }
    // The current language is process-wide, so it is put back to English for whatever test runs
    // next.
    kx::SetCurrentLanguage(kx::kLanguageEnglish);
}

TEST(LibraryApp, StartReadsTheSettingsAndStopReleasesTheInterfaceList) {
    kx::test::ScratchSettings settings;
    // Both values must be written before the start; the checks below expect them in the loaded
    // options and in the profile of model 7.
    SettingsStore::LocalMachine().WriteValue("Software\\Kelvra VMQ\\Options", "ProductIdRetryCount", uint32_t{2});
    SettingsStore::LocalMachine().WriteValue("Software\\Kelvra VMQ\\WINNT\\Kestralogix (7)\\Serial", "RetryCount",
                                             uint32_t{9});

    kx::StartLibrary();
    EXPECT_EQ(kx::GetLibraryApp().StartupCount(), 1u);
    EXPECT_EQ(kx::GetOptionsSettings().api.productIdRetryCount, 2u);
    kx::CommProfile profile;
    ASSERT_TRUE(kx::GetStoredCommProfile(profile, 7, 1));
    EXPECT_EQ(profile.retryCount, 9u);
    // Nothing was stored for model 14, so its profile comes from the defaults.
    ASSERT_TRUE(kx::GetStoredCommProfile(profile, 14, 1));
    EXPECT_EQ(profile.baudRate, 2400u) << "every model is loaded";

    kx::GetInterfaceRegistry().Add("Line A", "");
    kx::StopLibrary();
    EXPECT_EQ(kx::GetLibraryApp().StartupCount(), 0u);
    EXPECT_EQ(kx::GetInterfaceRegistry().Count(), 0u);
    // A stop without a matching start must leave the count at 0; an unsigned count would otherwise
    // wrap to a huge value.
    kx::StopLibrary();
    EXPECT_EQ(kx::GetLibraryApp().StartupCount(), 0u) << "never below 0";
}

TEST(LibraryApp, SupportedLanguagesInTableOrder) {
    uint16_t count = 0;
    // Without a list only the count is answered, which lets a caller size its array first.
    kx::GetSupportedLanguages(nullptr, &count);
    EXPECT_EQ(count, 9u);

    uint16_t languages[12] = {};
    count = 3;
    kx::GetSupportedLanguages(languages, &count);
    EXPECT_EQ(count, 3u);
    // On input the count is the room in the list: with 3, three languages are written and the
    // fourth element keeps its 0.
    EXPECT_EQ(std::vector<uint16_t>(languages, languages + 4), (std::vector<uint16_t>{5, 19, 9, 0}));

    count = 12;
    kx::GetSupportedLanguages(languages, &count);
    EXPECT_EQ(count, 9u);
    EXPECT_EQ(std::vector<uint16_t>(languages, languages + 10),
              (std::vector<uint16_t>{5, 19, 9, 12, 7, 16, 17, 21, 10, 0}));
}

TEST(VersionInfo, NamedValues) {
    EXPECT_STREQ(kx::VersionInfo::GetString("ProductName"), "KXAPI32A");
    EXPECT_STREQ(kx::VersionInfo::GetString("ProductVersion"), "2.5.0.53");
    // Names are matched with their case, and an unknown name gives an empty text, not null.
    EXPECT_STREQ(kx::VersionInfo::GetString("productname"), "");
    EXPECT_STREQ(kx::VersionInfo::GetString("Comments"), "");
}

} // namespace
