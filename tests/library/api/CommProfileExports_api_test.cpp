/*
 * Checks the exports that read, change and reset communication profiles, called through a library
 * loaded at run time. The profiles live in a table inside the library, and setting one also writes
 * it to the settings store. Tests compare these two places, and loading the library again shows
 * what survives outside its memory. Profiles are addressed by model number and port kind, with 1
 * the only kind accepted here.
 */
#include "kxapi32a.h"
#include "platform/SettingsStore.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/ScratchSettings.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace {

using kx::platform::SettingsStore;
using kx::test::LoadedLibrary;

class CommProfileExportsTest : public testing::Test {
protected:
    CommProfileExportsTest() { Reload(); }

    // The old library is let go before the new one is loaded, so the table is built afresh from
    // the store. The function pointers belong to the old copy and have to be fetched again.
    void Reload() {
        library_.reset();
        library_ = std::make_unique<LoadedLibrary>();
        get_ = KX_RESOLVE(*library_, GetCommProfile);
        restore_ = KX_RESOLVE(*library_, RestoreCommProfileDefaults);
        set_ = KX_RESOLVE(*library_, SetCommProfile);
    }

    KxCommProfile Get(uint16_t modelId) {
        KxCommProfile profile;
        EXPECT_EQ(get_(0, &profile, modelId, 1, 0), 1) << modelId;
        return profile;
    }

    // Declared before the library, so it is in place before the first load and is destroyed after
    // the library.
    kx::test::ScratchSettings settings_;
    std::unique_ptr<LoadedLibrary> library_;
    decltype(&GetCommProfile) get_ = nullptr;
    decltype(&RestoreCommProfileDefaults) restore_ = nullptr;
    decltype(&SetCommProfile) set_ = nullptr;
};

TEST_F(CommProfileExportsTest, GetCopiesTheStoredProfileAndWritesNothingOutsideTheTable) {
    const KxCommProfile profile = Get(7);
    EXPECT_EQ(profile.portKind, 1u);
    EXPECT_EQ(profile.retryCount, 3u);
    EXPECT_EQ(profile.tx2RxDelayCount, 25u);
    EXPECT_EQ(profile.tx2RxDelay[9], 400u);
    EXPECT_EQ(profile.baudRate, 9600u);

    for (const auto& [modelId, portKind] : {std::pair<uint16_t, uint16_t>{15, 1}, {0, 1}, {7, 2}, {7, 0}}) {
        KxCommProfile untouched;
        // Fills the record with a known byte, so that any write by a refused call shows up.
        std::memset(&untouched, 0x5A, sizeof untouched);
        EXPECT_EQ(get_(0, &untouched, modelId, portKind, 0), 0);
        EXPECT_EQ(untouched.portKind, 0x5A5Au);
        EXPECT_EQ(untouched.reserved2, 0x5Au);
    }
    EXPECT_EQ(get_(0, nullptr, 7, 1, 0), 0);
}

TEST_F(CommProfileExportsTest, SetStoresAndSavesTheProfileUnderItsModelsOwnKey) {
    KxCommProfile profile = Get(1);
    profile.retryCount = 11;
    profile.tx2RxDelayCount = 2;
    profile.tx2RxDelay[0] = 999;
    ASSERT_EQ(set_(0, &profile, 1), 1);
    EXPECT_EQ(Get(1).retryCount, 11u);

    // Model 10 bears the same model name as model 1 but keeps its own timing, after a reload too.
    KxCommProfile other = Get(10);
    other.retryCount = 22;
    ASSERT_EQ(set_(0, &other, 10), 1);
    Reload();
    EXPECT_EQ(Get(1).retryCount, 11u);
    EXPECT_EQ(Get(1).tx2RxDelayCount, 2u);
    EXPECT_EQ(Get(1).tx2RxDelay[0], 999u);
    // Entry 2 lies beyond the count of 2 and still keeps its value through the reload.
    EXPECT_EQ(Get(1).tx2RxDelay[2], 260u);
    EXPECT_EQ(Get(10).retryCount, 22u);
    EXPECT_EQ(Get(10).rxDelay, 40u);
    EXPECT_EQ(SettingsStore::LocalMachine().ReadNumber("Software\\Kelvra VMQ\\WINNT\\Kelvra Cadet (10)\\Serial",
                                                       "RetryCount"),
              22u);
}

TEST_F(CommProfileExportsTest, SetRefusesWhatDoesNotFitTheTable) {
    KxCommProfile profile = Get(7);
    profile.retryCount = 1;
    EXPECT_EQ(set_(0, nullptr, 7), 0);
    EXPECT_EQ(set_(0, &profile, 0), 0);
    EXPECT_EQ(set_(0, &profile, 15), 0);
    profile.portKind = 2;
    EXPECT_EQ(set_(0, &profile, 7), 0);
    EXPECT_EQ(Get(7).retryCount, 3u);
    // The refused calls must leave the store empty as well as the table unchanged.
    EXPECT_TRUE(SettingsStore::LocalMachine().Read().Empty());

    // A delay count beyond the list is held at the list's length.
    profile = Get(7);
    profile.tx2RxDelayCount = 0xFFFF;
    ASSERT_EQ(set_(0, &profile, 7), 1);
    EXPECT_EQ(Get(7).tx2RxDelayCount, 127u);
}

TEST_F(CommProfileExportsTest, RestoreBringsBackTheDefaultsAndLeavesTheStoreAlone) {
    KxCommProfile profile = Get(12);
    const KxCommProfile defaults = profile;
    profile.rxDelay = 77;
    ASSERT_EQ(set_(0, &profile, 12), 1);

    ASSERT_EQ(restore_(0, 12, 1, 0), 1);
    const KxCommProfile restored = Get(12);
    // Compares every byte, reserved fields included.
    EXPECT_EQ(std::memcmp(&restored, &defaults, sizeof restored), 0);
    // The store still holds 77, so the restore changed the table alone.
    EXPECT_EQ(
        SettingsStore::LocalMachine().ReadNumber("Software\\Kelvra VMQ\\WINNT\\Savant Pocket (12)\\Serial", "RxDelay"),
        77u);

    EXPECT_EQ(restore_(0, 15, 1, 0), 0);
    EXPECT_EQ(restore_(0, 12, 2, 0), 0);
}

} // namespace
