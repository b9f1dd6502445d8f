/*
 * Checks how the options are loaded from the settings store, which default replaces a missing or
 * unusable value, and what a save writes back. Tests store raw values, mostly under the Options
 * key, and read them through a new object from Loaded. The default temperature scale depends on
 * the locale and on the product line in the application context. The fixture therefore sets a
 * German locale, and the test that changes the product line puts it back at its end.
 */
#include "core/settings/ApplicationContext.h"
#include "core/settings/OptionsSettings.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScratchSettings.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using kx::OptionsSettings;
using kx::platform::SettingsStore;
using kx::platform::SettingsValue;

constexpr const char* kOptionsKey = "Software\\Kelvra VMQ\\Options";

class OptionsSettingsTest : public testing::Test {
protected:
    // Without a set locale the expected default scale would depend on the machine running the
    // tests. Tests that need another locale set it per case.
    void SetUp() override { environment_.Set("LC_ALL", "de_DE.UTF-8"); }

    // The value's type is stored as given: the cases use numbers, text and bytes to see what a
    // load does with the wrong type.
    static void Store(const char* key, const char* name, SettingsValue value) {
        ASSERT_TRUE(SettingsStore::LocalMachine().WriteValue(key, name, std::move(value)));
    }
    // The object is zeroed first, so every non-zero value a test sees was put there by Load.
    static OptionsSettings Loaded() {
        OptionsSettings options{};
        options.Load();
        return options;
    }

    // Members are destroyed in reverse order, so environment_ goes first and the scratch settings
    // after it.
    kx::test::ScratchSettings settings_;
    kx::test::ScopedEnvironment environment_;
};

TEST_F(OptionsSettingsTest, AnEmptyStoreGivesTheDefaults) {
    const OptionsSettings options = Loaded();
    EXPECT_EQ(options.api.size, 8u);
    EXPECT_EQ(options.api.productIdRetryCount, 5u);
    EXPECT_EQ(options.api.temperatureScale, kx::kScaleCelsius);
    EXPECT_EQ(options.lib.localeId, 0x400u);
    EXPECT_EQ(options.lib.flags, 1u);
    EXPECT_EQ(options.lib.deviceParameter, 15.0);
    EXPECT_EQ(options.lib.secondDeviceParameter, 40.0);
    // With no install folder stored, the files lie in the settings folder.
    EXPECT_EQ(std::string(options.lib.logCycleCatalogue), settings_.File("Catalog.Dat"));
    EXPECT_EQ(std::string(options.lib.activeLog), settings_.File("Active.Dat"));
}

// A retry count of 0 gives the default of 5, and 70000 is held at 65535. A scale of 2 or 8 is
// taken as stored, while 0 and 4 are replaced by the locale's default, 1 for de_DE and 2 for
// en_US. A value that is not a number counts as missing.
TEST_F(OptionsSettingsTest, StoredNumbersAreCheckedBeforeUse) {
    const struct {
        const char* locale;
        SettingsValue retryCount;
        SettingsValue scale;
        uint16_t expectedRetryCount;
        uint16_t expectedScale;
    } cases[] = {
        {"de_DE", uint32_t{3}, uint32_t{2}, 3, 2},
        {"de_DE", uint32_t{0}, uint32_t{8}, 5, 8},
        {"de_DE", uint32_t{70000}, uint32_t{4}, 65535, 1},
        {"de_DE", uint32_t{1}, uint32_t{0x10002}, 1, 1}, // checked whole, not as its low 16 bits
        {"en_US", uint32_t{1}, uint32_t{4}, 1, 2},
        {"en_US", uint32_t{1}, uint32_t{0}, 1, 2},
        {"de_DE", std::string("7"), std::string("2"), 5, 1},
        {"de_DE", std::vector<uint8_t>{7}, uint32_t{0xFFFFFFFF}, 5, 1},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.locale + std::string(" retry ") + std::to_string(entry.expectedRetryCount));
        kx::test::ScopedEnvironment environment;
        environment.Set("LC_ALL", entry.locale);
        // Both values are written again in every round, so nothing is left over from the case
        // before.
        Store(kOptionsKey, "ProductIdRetryCount", entry.retryCount);
        Store(kOptionsKey, "TempScale", entry.scale);
        const OptionsSettings options = Loaded();
        EXPECT_EQ(options.api.productIdRetryCount, entry.expectedRetryCount);
        EXPECT_EQ(options.api.temperatureScale, entry.expectedScale);
    }
}

// InstallDir is read from the product's key, one level above Options. The file name is joined with
// exactly one slash whether or not the folder ends in one.
TEST_F(OptionsSettingsTest, EmptyPathsAreMadeFromTheInstallFolder) {
    Store("Software\\Kelvra VMQ", "InstallDir", std::string("/srv/data/"));
    OptionsSettings options = Loaded();
    EXPECT_STREQ(options.lib.logCycleCatalogue, "/srv/data/Catalog.Dat");
    EXPECT_STREQ(options.lib.activeLog, "/srv/data/Active.Dat");

    Store("Software\\Kelvra VMQ", "InstallDir", std::string("/srv/data"));
    // A stored path replaces only its own file; the other one is still made from the install
    // folder.
    Store(kOptionsKey, "LogCycleCatalogue", std::string("/logs/own.dat"));
    options = Loaded();
    EXPECT_STREQ(options.lib.logCycleCatalogue, "/logs/own.dat");
    EXPECT_STREQ(options.lib.activeLog, "/srv/data/Active.Dat");

    Store("Software\\Kelvra VMQ", "InstallDir", std::string(""));
    options = Loaded();
    EXPECT_EQ(std::string(options.lib.activeLog), settings_.File("Active.Dat")) << "an empty folder counts as none";
}

// 259 characters are still taken and 260 are not. The longer path is not cut short but dropped,
// and the default file is used instead.
TEST_F(OptionsSettingsTest, AStoredPathLongerThanItsFieldIsNotUsed) {
    const std::string fits(259, 'a');
    const std::string tooLong(260, 'b');
    Store(kOptionsKey, "LogCycleCatalogue", fits);
    Store(kOptionsKey, "FieldActiveLog", tooLong);
    const OptionsSettings options = Loaded();
    EXPECT_EQ(std::string(options.lib.logCycleCatalogue), fits);
    EXPECT_EQ(std::string(options.lib.activeLog), settings_.File("Active.Dat"));
}

TEST_F(OptionsSettingsTest, SaveStoresRetryCountScaleAndPaths) {
    OptionsSettings options = Loaded();
    options.api.productIdRetryCount = 9;
    options.api.temperatureScale = kx::kScaleKelvin;
    std::strcpy(options.lib.logCycleCatalogue, "/x/Catalog.Dat");
    std::strcpy(options.lib.activeLog, "/x/Active.Dat");
    options.lib.flags = 0;
    ASSERT_TRUE(options.Save());

    const auto tree = SettingsStore::LocalMachine().Read();
    // Compares the complete list of names, so a fifth stored value would fail as well as a missing
    // one.
    EXPECT_EQ(tree.ValueNames(kOptionsKey),
              (std::vector<std::string>{"FieldActiveLog", "LogCycleCatalogue", "ProductIdRetryCount", "TempScale"}));
    const OptionsSettings reloaded = Loaded();
    EXPECT_EQ(reloaded.api.productIdRetryCount, 9u);
    EXPECT_EQ(reloaded.api.temperatureScale, kx::kScaleKelvin);
    EXPECT_STREQ(reloaded.lib.logCycleCatalogue, "/x/Catalog.Dat");
    EXPECT_STREQ(reloaded.lib.activeLog, "/x/Active.Dat");
    EXPECT_EQ(reloaded.lib.flags, 1u); // not one of the stored values
}

// Save succeeds as long as one of its two targets can be written, the machine settings or the
// profile file, and fails only when neither can.
TEST_F(OptionsSettingsTest, SaveAnswersWhetherTheValuesWereStored) {
    OptionsSettings options = Loaded();
    // The machine settings cannot be written: the values go to the profile file, and that counts.
    std::filesystem::create_directory(settings_.File("local-machine.settings"));
    EXPECT_TRUE(options.Save());
    // The profile file holds the number as text; 5 is the default retry count that Loaded
    // returned.
    EXPECT_EQ(SettingsStore::ProfileFile("KXAPI.INI").ReadText("Options", "ProductIdRetryCount"), "5");

    // Nothing at all can be written.
    const std::string blocked = settings_.File("plain-file");
    // A plain file cannot contain a folder, so no settings folder can be made below it and both
    // targets of the save are out of reach.
    std::ofstream(blocked) << "x";
    environment_.Set("KESTRALOGIX_CONFIG_DIR", (blocked + "/settings").c_str());
    EXPECT_FALSE(options.Save());
}

TEST_F(OptionsSettingsTest, DefaultScaleFollowsTheLocaleThenTheProductLine) {
    const struct {
        const char* locale;
        uint32_t productLine;
        uint16_t scale;
    } cases[] = {
        {"de_DE.UTF-8", 9, 1}, {"en_US.UTF-8", 9, 2}, {"en_US", 1, 2}, {"fr_CA", 3, 1}, {"xx", 9, 1},
        {"xx", 1, 1},          {"xx", 2, 2},          {"xx", 6, 2},    {"xx", 7, 1},    {"xx", 8, 2},
        {"xx", 12, 2},         {"xx", 13, 2},         {"xx", 10, 1},
    };
    for (const auto& entry : cases) {
        kx::test::ScopedEnvironment environment;
        environment.Set("LC_ALL", entry.locale);
        kx::GetApplicationContext().SetProductLine(entry.productLine);
        EXPECT_EQ(kx::DefaultTemperatureScale(), entry.scale) << entry.locale << " kind " << entry.productLine;
    }
    // The context is not part of the fixture, so the last case's product line would otherwise
    // carry over into later tests.
    kx::GetApplicationContext().SetProductLine(kx::ApplicationContext::kDefaultProductLine);
}

} // namespace
