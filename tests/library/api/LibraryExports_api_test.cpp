/*
 * Tests the parameter, version and language exports on a library that is really loaded and
 * unloaded. The fixture prepares settings and locale, loads the library and resolves four
 * parameter functions; a test that wants to see what was saved loads it again and reads the
 * parameters back. Parameters thus live in two places, the loaded library and the settings store,
 * and the tests check both after accepted, refused and unsaveable changes. The last test repeats
 * load and unload to show that no open file stays behind.
 */
#include "kxapi32a.h"
#include "platform/SettingsStore.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/ScratchSettings.h"

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

namespace {

using kx::platform::SettingsStore;
using kx::test::LoadedLibrary;

// The key under which the tests expect the saved API parameters.
constexpr const char* kOptionsKey = "Software\\Kelvra VMQ\\Options";

// The library, loaded after the scratch settings and the locale are in place, as a caller would load it.
class LibraryExportsTest : public testing::Test {
protected:
    LibraryExportsTest() {
        // The locale is set ahead of the load because the library picks its language while it
        // starts.
        environment_.Set("LC_ALL", "de_DE.UTF-8");
        Reload();
    }

    void Reload() {
        // The old library has to go before the new one is opened. With both open for a moment, the
        // loader would only count another reference to the same module, and its state in memory
        // would survive the reload.
        library_.reset();
        library_ = std::make_unique<LoadedLibrary>();
        // Pointers from the previous load are no longer valid after the unload, so all four are
        // resolved again.
        getApiParams_ = KX_RESOLVE(*library_, GetApiParams);
        setApiParams_ = KX_RESOLVE(*library_, SetApiParams);
        getLibParams_ = KX_RESOLVE(*library_, GetLibParams);
        setLibParams_ = KX_RESOLVE(*library_, SetLibParams);
    }

    KxApiParams StoredApiParams() {
        // 8 is the smallest size the getter accepts. The check is an EXPECT because a fatal
        // assertion cannot be used in a function that returns a value.
        KxApiParams params{8, 0, 0};
        EXPECT_EQ(getApiParams_(&params), 1);
        return params;
    }

    // Members are destroyed in reverse order, so the library is unloaded while the scratch
    // settings and the environment still stand.
    kx::test::ScratchSettings settings_;
    kx::test::ScopedEnvironment environment_;
    std::unique_ptr<LoadedLibrary> library_;
    decltype(&GetApiParams) getApiParams_ = nullptr;
    decltype(&SetApiParams) setApiParams_ = nullptr;
    decltype(&GetLibParams) getLibParams_ = nullptr;
    decltype(&SetLibParams) setLibParams_ = nullptr;
};

TEST_F(LibraryExportsTest, DllGetVersionFillsOnlyARecordOf20Bytes) {
    auto dllGetVersion = KX_RESOLVE(*library_, DllGetVersion);
    KxDllVersionInfo version{20, 0, 0, 0, 0};
    EXPECT_EQ(dllGetVersion(&version), 0);
    EXPECT_EQ(version.size, 20u);
    EXPECT_EQ(version.major, 2u);
    EXPECT_EQ(version.minor, 5u);
    EXPECT_EQ(version.build, 53u);
    EXPECT_EQ(version.platform, 1u);

    for (uint32_t size : {0u, 19u, 21u, 24u}) {
        // The sevens are markers: if a refused call wrote to the record, one of them would change.
        KxDllVersionInfo other{size, 7, 7, 7, 7};
        EXPECT_EQ(dllGetVersion(&other), 1) << size;
        EXPECT_EQ(other.size, size);
        EXPECT_EQ(other.major, 7u);
        EXPECT_EQ(other.platform, 7u);
    }
    EXPECT_EQ(dllGetVersion(nullptr), 1);
}

TEST_F(LibraryExportsTest, IsLanguageSupportedComparesTheLow16Bits) {
    auto isLanguageSupported = KX_RESOLVE(*library_, IsLanguageSupported);
    // 0x10009 counts as supported because its low 16 bits are 9.
    for (uint32_t supported : {5u, 19u, 9u, 12u, 7u, 16u, 17u, 21u, 10u, 0x10009u}) {
        EXPECT_EQ(isLanguageSupported(supported), 1) << supported;
    }
    // All 16 low bits take part: 0x0409 is not accepted although its low byte is the supported 9.
    for (uint32_t other : {0u, 0x0409u, 0x0407u, 22u, 0xFFFFu}) {
        EXPECT_EQ(isLanguageSupported(other), 0) << other;
    }
}

TEST_F(LibraryExportsTest, ApiParamsStartFromTheDefaults) {
    const KxApiParams params = StoredApiParams();
    EXPECT_EQ(params.size, 8u);
    EXPECT_EQ(params.productIdRetryCount, 5u);
    EXPECT_EQ(params.temperatureScale, 1u);
}

TEST_F(LibraryExportsTest, GetApiParamsNeedsARecordOfAtLeast8Bytes) {
    EXPECT_EQ(getApiParams_(nullptr), 0);
    // A record claiming fewer than 8 bytes is refused before any of them is written.
    for (uint32_t size = 0; size < 8; ++size) {
        KxApiParams params{size, 0xAAAA, 0xBBBB};
        EXPECT_EQ(getApiParams_(&params), 0) << size;
        EXPECT_EQ(params.size, size);
        EXPECT_EQ(params.productIdRetryCount, 0xAAAAu);
        EXPECT_EQ(params.temperatureScale, 0xBBBBu);
    }
    // A larger record gets the stored 8 bytes, size field included.
    KxApiParams params{100, 0, 0};
    EXPECT_EQ(getApiParams_(&params), 1);
    EXPECT_EQ(params.size, 8u);
    EXPECT_EQ(params.productIdRetryCount, 5u);
}

TEST_F(LibraryExportsTest, SetApiParamsRefusesBadRecordsAndChangesNothing) {
    // The first two records are refused for a size below 8, the others for their temperature
    // scale; 3 is refused although 1 and 2 are both valid alone.
    const KxApiParams refused[] = {
        {7, 3, 2}, {0, 3, 2}, {8, 3, 0}, {8, 3, 3}, {8, 3, 4}, {8, 3, 9}, {8, 3, 0xFFFF},
    };
    for (const KxApiParams& params : refused) {
        EXPECT_EQ(setApiParams_(&params), 0) << params.size << " " << params.temperatureScale;
    }
    EXPECT_EQ(setApiParams_(nullptr), 0);
    const KxApiParams stored = StoredApiParams();
    EXPECT_EQ(stored.productIdRetryCount, 5u);
    EXPECT_EQ(stored.temperatureScale, 1u);
    // The missing key shows that a refused record never reaches the settings store.
    EXPECT_FALSE(SettingsStore::LocalMachine().Read().HasKey(kOptionsKey));
}

TEST_F(LibraryExportsTest, SetApiParamsStoresAndSaves) {
    const KxApiParams params{8, 3, 2};
    ASSERT_EQ(setApiParams_(&params), 1);
    KxApiParams stored = StoredApiParams();
    EXPECT_EQ(stored.size, 8u);
    EXPECT_EQ(stored.productIdRetryCount, 3u);
    EXPECT_EQ(stored.temperatureScale, 2u);
    EXPECT_EQ(SettingsStore::LocalMachine().ReadNumber(kOptionsKey, "ProductIdRetryCount"), 3u);
    EXPECT_EQ(SettingsStore::LocalMachine().ReadNumber(kOptionsKey, "TempScale"), 2u);

    // The caller's size value is kept as given.
    const KxApiParams larger{12, 4, 8};
    ASSERT_EQ(setApiParams_(&larger), 1);
    // The getter hands back the size stored by the last accepted set, here 12 in place of the
    // initial 8.
    EXPECT_EQ(StoredApiParams().size, 12u);

    // The next load of the library starts from what was saved.
    Reload();
    stored = StoredApiParams();
    // The size is not among the saved values, so it is 8 again after the reload, while the retry
    // count and the scale return as saved.
    EXPECT_EQ(stored.size, 8u);
    EXPECT_EQ(stored.productIdRetryCount, 4u);
    EXPECT_EQ(stored.temperatureScale, 8u);
}

TEST_F(LibraryExportsTest, ParametersThatCannotBeSavedAreNotTaken) {
    // The settings folder is placed below a plain file. No folder can be created there, whatever
    // rights the test runs with, so every save fails.
    const std::string blocked = settings_.File("plain-file");
    std::ofstream(blocked) << "x";
    environment_.Set("KESTRALOGIX_CONFIG_DIR", (blocked + "/settings").c_str());

    const KxApiParams params{8, 3, 2};
    EXPECT_EQ(setApiParams_(&params), 0);
    // The scale is still 1, not the 2 just offered: a failed save must leave the parameters in
    // memory as they were.
    EXPECT_EQ(StoredApiParams().temperatureScale, 1u);

    KxLibParams lib{};
    ASSERT_EQ(getLibParams_(0, &lib), 1);
    // The same rule for the library parameters: the new log path is refused and the old one is
    // still answered.
    std::strcpy(lib.activeLog, "/elsewhere/Active.Dat");
    EXPECT_EQ(setLibParams_(0, &lib), 0);
    KxLibParams now{};
    ASSERT_EQ(getLibParams_(0, &now), 1);
    EXPECT_EQ(std::string(now.activeLog), settings_.File("Active.Dat"));
}

TEST_F(LibraryExportsTest, LibParamsRoundTripAndThePathsPersist) {
    KxLibParams lib{};
    ASSERT_EQ(getLibParams_(0, &lib), 1);
    EXPECT_EQ(lib.localeId, 0x400u);
    EXPECT_EQ(lib.flags, 1u);
    EXPECT_EQ(lib.deviceParameter, 15.0);
    EXPECT_EQ(lib.secondDeviceParameter, 40.0);
    EXPECT_EQ(std::string(lib.logCycleCatalogue), settings_.File("Catalog.Dat"));

    lib.flags = 0;
    lib.deviceParameter = 2.5;
    std::strcpy(lib.logCycleCatalogue, "/logs/Catalog.Dat");
    // The whole field is filled to prove that the library does not rely on a terminator from the
    // caller; 259 characters come back, with the last byte given to the terminator.
    std::memset(lib.activeLog, 'x', sizeof lib.activeLog); // no terminator
    ASSERT_EQ(setLibParams_(0, &lib), 1);

    KxLibParams now{};
    ASSERT_EQ(getLibParams_(0, &now), 1);
    EXPECT_EQ(now.flags, 0u);
    EXPECT_EQ(now.deviceParameter, 2.5);
    EXPECT_STREQ(now.logCycleCatalogue, "/logs/Catalog.Dat");
    EXPECT_EQ(std::string(now.activeLog), std::string(259, 'x')) << "cut to keep its terminator";

    // Only the paths are saved.
    Reload();
    ASSERT_EQ(getLibParams_(0, &now), 1);
    EXPECT_STREQ(now.logCycleCatalogue, "/logs/Catalog.Dat");
    EXPECT_EQ(std::string(now.activeLog), std::string(259, 'x'));
    // The flags were 0 and the device parameter 2.5 before the reload; both are back at their
    // defaults.
    EXPECT_EQ(now.flags, 1u);
    EXPECT_EQ(now.deviceParameter, 15.0);

    EXPECT_EQ(getLibParams_(0, nullptr), 0);
    EXPECT_EQ(setLibParams_(0, nullptr), 0);
}

// Counts the entries of the process's descriptor folder. The count includes "." and ".." and the
// descriptor opened for the listing itself, so only the difference between two calls means
// anything.
size_t OpenFileDescriptors() {
    size_t count = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (readdir(folder) != nullptr) {
            ++count;
        }
        closedir(folder);
    }
    return count;
}

// Every load starts the library and every unload stops it. The sanitizers report any memory left behind
// when this program ends; open files are counted here.
TEST(LibraryLoading, LoadingAndUnloadingAHundredTimesLeavesNothingBehind) {
    kx::test::ScratchSettings settings;
    // A scale other than the default 1, so that each round can tell whether its load really read
    // the settings.
    ASSERT_TRUE(SettingsStore::LocalMachine().WriteValue(kOptionsKey, "TempScale", uint32_t{8}));
    const size_t filesBefore = OpenFileDescriptors();
    for (int round = 0; round < 100; ++round) {
        {
            // The inner scope ends the library's life before the check below it, which must find
            // it unloaded.
            LoadedLibrary library;
            ASSERT_TRUE(library.IsLoaded());
            KxApiParams params{8, 0, 0};
            ASSERT_EQ(KX_RESOLVE(library, GetApiParams)(&params), 1);
            ASSERT_EQ(params.temperatureScale, 8u) << "round " << round;
            // Gives the interface list an entry, so that the unload has something to release in
            // each round.
            ASSERT_EQ(KX_RESOLVE(library, AddInterface)("Line A", "text"), 1);
            KxCommProfile profile;
            ASSERT_EQ(KX_RESOLVE(library, GetCommProfile)(0, &profile, 7, 1, 0), 1);
            ASSERT_EQ(profile.baudRate, 9600u);
        }
        // RTLD_NOLOAD loads nothing and answers a handle only for a module that is still in
        // memory. Null therefore proves that the unload was complete and the next round starts
        // afresh.
        ASSERT_EQ(dlopen("libKXAPI32A.so", RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded in round " << round;
    }
    EXPECT_EQ(OpenFileDescriptors(), filesBefore);
}

} // namespace
