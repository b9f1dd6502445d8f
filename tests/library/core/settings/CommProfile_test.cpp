/*
 * Checks the serial communication profiles of the 14 models: their compiled defaults, the
 * in-memory table, and the loading and saving of that table's entries through the settings store.
 * Most tests write raw values under a model's key, call a load and read the result back from the
 * table with Stored. The table is reached through free functions and does not belong to the
 * fixture, so its content outlives a test. A test that depends on an entry therefore loads or
 * stores it first. Profiles are mostly compared byte for byte.
 */
#include "core/settings/CommProfile.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScratchSettings.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace {

using kx::CommProfile;
using kx::platform::SettingsStore;

// CommProfileKey gives only the part below the product's key; for model 1 the whole is
// Software\Kelvra VMQ\WINNT\Kelvra Cadet (1)\Serial.
std::string StoredKey(uint32_t modelId) {
    return "Software\\Kelvra VMQ\\" + kx::CommProfileKey(modelId);
}

// Compares the whole object, so delays beyond the count and any padding must agree too. Both sides
// have to be filled the same way, not just field by field.
bool SameBytes(const CommProfile& a, const CommProfile& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Returns a copy of the table entry. EXPECT is used because ASSERT cannot leave a function that
// returns a value, so after a failed lookup the caller goes on with the profile it got.
CommProfile Stored(uint32_t modelId) {
    CommProfile profile;
    EXPECT_TRUE(kx::GetStoredCommProfile(profile, modelId, kx::kPortKindSerial));
    return profile;
}

// Each test runs in a fixture object of its own and so starts with its own settings_. The profile
// table is not a member and is not reset between tests.
class CommProfileTest : public testing::Test {
protected:
    // Writes one raw number, bypassing SaveCommProfile, so a test can store values a save would
    // not produce. A failed ASSERT leaves only this helper, not the calling test.
    static void StoreNumber(uint32_t modelId, const char* name, uint32_t value) {
        ASSERT_TRUE(SettingsStore::LocalMachine().WriteValue(StoredKey(modelId), name, value));
    }

    kx::test::ScratchSettings settings_;
};

// Compares every model with a row of expected values. The last columns sum up the delay list: its
// count, its first and last counted entry, and the value that fills the entries after them. Model
// 1 has 10 delays from 750 to 950, and entries 10 and 126 hold 250.
TEST_F(CommProfileTest, CompiledDefaultsOfEveryModel) {
    const struct {
        uint16_t retryCount, txMultiplier, rxDelay, rxMultiplier, postMessageDelay, retryDelay, wakeUpDelay;
        uint32_t rxMaxIdlePeriod, baudRate;
        uint16_t delayCount, firstDelay, lastDelay, fill;
    } expected[14] = {
        {6, 16, 35, 25, 50, 0, 0, 200, 1200, 10, 750, 950, 250}, // 1
        {3, 3, 30, 3, 40, 3, 1, 120, 4800, 44, 140, 2, 2},       // 2
        {6, 16, 35, 25, 50, 0, 0, 200, 1200, 10, 260, 260, 260}, // 3
        {6, 16, 35, 25, 50, 0, 0, 200, 1200, 10, 260, 260, 260}, // 4
        {3, 2, 30, 2, 25, 3, 0, 40, 9600, 14, 200, 200, 0},      // 5
        {0, 0, 0, 0, 0, 0, 0, 0, 4800, 0, 0, 0, 0},              // 6
        {3, 2, 30, 2, 25, 3, 0, 40, 9600, 25, 350, 350, 0},      // 7
        {3, 3, 30, 3, 40, 3, 0, 120, 9600, 0, 0, 0, 0},          // 8
        {3, 2, 30, 2, 25, 3, 0, 40, 9600, 14, 200, 200, 0},      // 9
        {4, 2, 40, 4, 25, 4, 25, 300, 9600, 8, 400, 400, 0},     // 10
        {3, 2, 30, 2, 25, 3, 0, 40, 9600, 14, 200, 200, 0},      // 11
        {6, 3, 35, 4, 50, 0, 500, 200, 2400, 3, 100, 100, 0},    // 12
        {6, 3, 35, 4, 50, 0, 500, 200, 2400, 3, 100, 100, 0},    // 13
        {6, 3, 35, 4, 50, 0, 500, 200, 2400, 3, 100, 100, 0},    // 14
    };
    for (uint32_t modelId = 1; modelId <= 14; ++modelId) {
        SCOPED_TRACE("model " + std::to_string(modelId));
        const auto& row = expected[modelId - 1];
        CommProfile profile;
        ASSERT_TRUE(kx::DefaultCommProfile(profile, modelId, kx::kPortKindSerial));
        EXPECT_EQ(profile.portKind, 1u);
        EXPECT_EQ(profile.retryCount, row.retryCount);
        EXPECT_EQ(profile.txMultiplier, row.txMultiplier);
        EXPECT_EQ(profile.rxDelay, row.rxDelay);
        EXPECT_EQ(profile.rxMultiplier, row.rxMultiplier);
        EXPECT_EQ(profile.postMessageDelay, row.postMessageDelay);
        EXPECT_EQ(profile.retryDelay, row.retryDelay);
        EXPECT_EQ(profile.wakeUpDelay, row.wakeUpDelay);
        EXPECT_EQ(profile.rxMaxIdlePeriod, row.rxMaxIdlePeriod);
        EXPECT_EQ(profile.baudRate, row.baudRate);
        EXPECT_EQ(profile.tx2RxDelayCount, row.delayCount);
        // Models 6 and 8 have no delays; without this check the last entry would be looked up at
        // index -1.
        if (row.delayCount > 0) {
            EXPECT_EQ(profile.tx2RxDelay[0], row.firstDelay);
            EXPECT_EQ(profile.tx2RxDelay[row.delayCount - 1], row.lastDelay);
        }
        // The count is also the index of the first entry after the list. The largest count here is
        // 44, so it stays within the 127 entries, of which 126 is the last index.
        EXPECT_EQ(profile.tx2RxDelay[row.delayCount], row.fill);
        EXPECT_EQ(profile.tx2RxDelay[126], row.fill);
        EXPECT_EQ(profile.txMsgConstant, 0u);
        EXPECT_EQ(profile.preMessageDelay, 0u);
        EXPECT_EQ(profile.startupDelay, 30u);
        EXPECT_EQ(profile.byteSize, 8u);
        // No load has run for this model in the loop: DefaultCommProfile itself puts the defaults
        // into the table as well as into its argument.
        EXPECT_TRUE(SameBytes(profile, Stored(modelId))) << "the defaults are stored in the table";
    }
    // The lists with more than one value in them, whole.
    CommProfile profile;
    kx::DefaultCommProfile(profile, 2, 1);
    // Model 2 has 44 delays: fourteen of 140, then these 30, which start at index 14 and end at
    // index 43.
    const uint16_t model2Tail[] = {160, 100, 2, 2, 2, 2, 120, 2,   2, 2, 2, 120, 2, 2, 2,
                                   2,   2,   2, 2, 2, 2, 2,   120, 2, 2, 2, 120, 2, 2, 2};
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(profile.tx2RxDelay[i], 140u) << i;
    }
    EXPECT_TRUE(std::equal(std::begin(model2Tail), std::end(model2Tail), profile.tx2RxDelay + 14));
    kx::DefaultCommProfile(profile, 1, 1);
    const uint16_t model1[] = {750, 260, 260, 360, 360, 950, 260, 360, 360, 950};
    EXPECT_TRUE(std::equal(std::begin(model1), std::end(model1), profile.tx2RxDelay));
    kx::DefaultCommProfile(profile, 3, 1);
    const uint16_t model3[] = {260, 260, 260, 360, 360, 750, 260, 360, 360, 260};
    EXPECT_TRUE(std::equal(std::begin(model3), std::end(model3), profile.tx2RxDelay));
    kx::DefaultCommProfile(profile, 7, 1);
    // Entry 9 differs from its neighbours, which the check of first and last entry above cannot
    // see, as both are 350.
    EXPECT_EQ(profile.tx2RxDelay[8], 350u);
    EXPECT_EQ(profile.tx2RxDelay[9], 400u);
    EXPECT_EQ(profile.tx2RxDelay[10], 350u);
    kx::DefaultCommProfile(profile, 12, 1);
    // Model 12 has three delays, and the row above covers only the two outer ones, both 100.
    EXPECT_EQ(profile.tx2RxDelay[1], 200u);
}

// The table takes models 1 to 14 and the serial port kind only. The pairs try a model just below
// and just above that range, then a valid model with two other port kinds.
TEST_F(CommProfileTest, OutsideTheTableNothingIsStored) {
    CommProfile profile;
    // A pattern other than zero, so that the first lookup must clear the profile itself, although
    // it fails, for the comparison to hold.
    std::memset(&profile, 0x55, sizeof profile);
    for (const auto& [modelId, portKind] : {std::pair{0u, 1u}, {15u, 1u}, {7u, 2u}, {7u, 0u}}) {
        EXPECT_FALSE(kx::GetStoredCommProfile(profile, modelId, portKind));
        EXPECT_TRUE(SameBytes(profile, CommProfile{})) << "zero-filled";
        EXPECT_FALSE(kx::StoreCommProfile(profile, modelId, portKind));
        EXPECT_FALSE(kx::DefaultCommProfile(profile, modelId, portKind));
        EXPECT_FALSE(kx::LoadCommProfile(modelId, portKind));
        EXPECT_EQ(kx::GetDefaultBaudRate(modelId, portKind), 0u);
    }
    // SaveCommProfile has no port kind argument and goes by the one in the profile, so it refuses
    // this one although model 7 exists.
    profile.portKind = 2;
    EXPECT_FALSE(kx::SaveCommProfile(profile, 7));
    EXPECT_TRUE(SettingsStore::LocalMachine().Read().Empty());
}

// Loading succeeds with nothing stored, and every model then has its compiled defaults.
TEST_F(CommProfileTest, AnEmptyStoreGivesTheDefaults) {
    ASSERT_TRUE(kx::LoadAllCommProfiles());
    for (uint32_t modelId = 1; modelId <= 14; ++modelId) {
        // The copy must be taken before DefaultCommProfile, which overwrites the table entry; the
        // other way round the defaults would be compared with themselves.
        const CommProfile loaded = Stored(modelId);
        CommProfile defaults;
        kx::DefaultCommProfile(defaults, modelId, 1);
        EXPECT_TRUE(SameBytes(loaded, defaults)) << modelId;
    }
}

TEST_F(CommProfileTest, StoredValuesOverrideTheDefaultsWithinTheirRange) {
    StoreNumber(1, "StartupDelay", 100);
    StoreNumber(1, "Tx2RxDelayCount", 3);
    // Five delays are stored but the count is 3, so entries 3 and 4 must be left at model 1's
    // default of 360.
    for (uint32_t i = 0; i < 5; ++i) {
        StoreNumber(1, ("Tx2RxDelay" + std::to_string(i)).c_str(), 1000 + i);
    }
    // Too large for the 16-bit retry count, which ends up as 70000 - 65536 = 4464. The same number
    // fits the 32-bit idle period below and is kept whole.
    StoreNumber(1, "RetryCount", 70000);
    StoreNumber(1, "RxMaxIdlePeriod", 70000);
    // Stored as text where a number is expected, so the default of 16 stays.
    ASSERT_TRUE(SettingsStore::LocalMachine().WriteValue(StoredKey(1), "TxDelay", std::string("99")));
    ASSERT_TRUE(kx::LoadCommProfile(1, 1));

    const CommProfile profile = Stored(1);
    EXPECT_EQ(profile.startupDelay, 30u) << "always 30 once loaded";
    EXPECT_EQ(profile.tx2RxDelayCount, 3u);
    EXPECT_EQ(profile.tx2RxDelay[0], 1000u);
    EXPECT_EQ(profile.tx2RxDelay[2], 1002u);
    EXPECT_EQ(profile.tx2RxDelay[3], 360u) << "entries beyond the count keep their defaults";
    EXPECT_EQ(profile.tx2RxDelay[4], 360u);
    EXPECT_EQ(profile.retryCount, 70000u & 0xFFFF) << "a 16-bit field keeps the low 16 bits of the number";
    EXPECT_EQ(profile.rxMaxIdlePeriod, 70000u);
    EXPECT_EQ(profile.txDelay, 16u) << "a value of another type is not used";
    EXPECT_EQ(profile.baudRate, 1200u);
}

// The count limits how many entries a load fills, so one of 5000 has to be cut to the 127 that
// exist. Index 126 is then the last one read, and the value stored for 127 must not land in the
// fields behind the list.
TEST_F(CommProfileTest, ADelayCountBeyondTheListIsHeldAt127) {
    StoreNumber(7, "Tx2RxDelayCount", 5000);
    StoreNumber(7, "Tx2RxDelay126", 126);
    StoreNumber(7, "Tx2RxDelay127", 127);
    ASSERT_TRUE(kx::LoadCommProfile(7, 1));
    CommProfile profile = Stored(7);
    EXPECT_EQ(profile.tx2RxDelayCount, 127u);
    EXPECT_EQ(profile.tx2RxDelay[126], 126u);
    EXPECT_EQ(profile.baudRate, 9600u) << "the fields after the list are intact";

    // Neither the table nor the store takes a longer list.
    profile.tx2RxDelayCount = 300;
    ASSERT_TRUE(kx::StoreCommProfile(profile, 7, 1));
    EXPECT_EQ(Stored(7).tx2RxDelayCount, 127u);
    // Saved under model 8, whose key is still empty. Model 7's key already holds the Tx2RxDelay127
    // written above, so the check that no such value is saved would fail there.
    ASSERT_TRUE(kx::SaveCommProfile(profile, 8));
    const auto tree = SettingsStore::LocalMachine().Read();
    EXPECT_EQ(std::get<uint32_t>(*tree.FindValue(StoredKey(8), "Tx2RxDelayCount")), 127u);
    EXPECT_NE(tree.FindValue(StoredKey(8), "Tx2RxDelay126"), nullptr);
    EXPECT_EQ(tree.FindValue(StoredKey(8), "Tx2RxDelay127"), nullptr);
    // 144 values in all: 127 delays, their count and 16 other single values.
    EXPECT_EQ(tree.ValueNames(StoredKey(8)).size(), 10u + 1u + 127u + 5u + 1u);
}

// Saves all 14 models before loading any, so a key shared by two models would make the later save
// overwrite the earlier one.
TEST_F(CommProfileTest, EveryModelRoundTripsThroughTheStoreUnderItsOwnKey) {
    std::set<std::string> keys;
    CommProfile saved[14];
    for (uint32_t modelId = 1; modelId <= 14; ++modelId) {
        keys.insert(kx::CommProfileKey(modelId));
        CommProfile& profile = saved[modelId - 1];
        // Starting from the defaults gives the fields that are never stored the values a load will
        // give them.
        kx::DefaultCommProfile(profile, modelId, 1);
        // Values of its own for every stored field, so that any mix-up between models shows.
        const uint16_t base = static_cast<uint16_t>(modelId * 100);
        // Model 3, for example, gets 301 here and 302 as its txDelay, while its delays start at
        // 320.
        profile.retryCount = base + 1;
        profile.txDelay = base + 2;
        profile.txIncrement = base + 3;
        profile.txMultiplier = base + 4;
        profile.txMsgConstant = base + 5;
        profile.txMsgIncrement = base + 6;
        profile.rxDelay = base + 7;
        profile.rxIncrement = base + 8;
        profile.rxMultiplier = base + 9;
        profile.rxMsgIncrement = base + 10;
        // Counts run from 9 to 126, so each stays within the limit and leaves at least one entry
        // that is not stored.
        profile.tx2RxDelayCount = static_cast<uint16_t>(modelId * 9);
        for (int i = 0; i < kx::kMaxTx2RxDelays; ++i) {
            profile.tx2RxDelay[i] = static_cast<uint16_t>(base + 20 + i);
        }
        profile.preMessageDelay = base + 11;
        profile.postMessageDelay = base + 12;
        profile.retryDelay = base + 13;
        profile.retryIncrement = base + 14;
        // Above 65535, so a value cut to 16 bits on the way would show.
        profile.rxMaxIdlePeriod = 100000u + modelId;
        ASSERT_TRUE(kx::SaveCommProfile(profile, modelId)) << modelId;
    }
    // The set drops duplicates, so 14 entries mean 14 different keys. Models 1 and 10 have the
    // same name and differ only by the number in brackets.
    EXPECT_EQ(keys.size(), 14u) << "models that share a name keep apart";
    EXPECT_EQ(kx::CommProfileKey(1), "WINNT\\Kelvra Cadet (1)\\Serial");
    EXPECT_EQ(kx::CommProfileKey(10), "WINNT\\Kelvra Cadet (10)\\Serial");

    // What a load gives: the saved values, except the delays beyond the count (not stored: they keep
    // their defaults) and the fields that are never stored.
    CommProfile expected[14];
    for (uint32_t modelId = 1; modelId <= 14; ++modelId) {
        CommProfile defaults;
        // This also resets the model's table entry to its defaults, so the saved values seen after
        // LoadAllCommProfiles can only come from the store. The loop must therefore run before
        // that load.
        kx::DefaultCommProfile(defaults, modelId, 1);
        expected[modelId - 1] = saved[modelId - 1];
        CommProfile& profile = expected[modelId - 1];
        // Model 1 has a count of 9: entries 0 to 8 stay as saved, and 9 to 126 are taken from the
        // defaults.
        std::copy(defaults.tx2RxDelay + profile.tx2RxDelayCount, defaults.tx2RxDelay + kx::kMaxTx2RxDelays,
                  profile.tx2RxDelay + profile.tx2RxDelayCount);
    }

    ASSERT_TRUE(kx::LoadAllCommProfiles());
    for (uint32_t modelId = 1; modelId <= 14; ++modelId) {
        EXPECT_TRUE(SameBytes(Stored(modelId), expected[modelId - 1])) << "model " << modelId;
    }
}

// A link copying a profile on one thread while another thread stores one sees the old or the new profile
// whole, never a mix of the two.
TEST_F(CommProfileTest, CopiesInAndOutOfTheTableAreWhole) {
    CommProfile first;
    std::memset(&first, 0x11, sizeof first);
    // The fill pattern would make the count 0x1111, which is 4369. The table would cut that to
    // 127, and the stored copy would no longer equal this one.
    first.tx2RxDelayCount = 5;
    CommProfile second;
    std::memset(&second, 0x22, sizeof second);
    second.tx2RxDelayCount = 6;
    // The entry must hold one of the two profiles before the reading starts, or the first copies
    // could still show the earlier content and count as mixed.
    ASSERT_TRUE(kx::StoreCommProfile(first, 3, kx::kPortKindSerial));

    std::atomic<bool> reading{true};
    std::thread writer([&] {
        for (int i = 0; reading.load(); ++i) {
            // Starts with second, as first is already in the table, and then alternates so that
            // nearly all bytes change with every store.
            kx::StoreCommProfile(i % 2 == 0 ? second : first, 3, kx::kPortKindSerial);
        }
    });
    int mixed = 0;
    for (int i = 0; i < 100000; ++i) {
        const CommProfile seen = Stored(3);
        // The two comparisons are joined before the ?: applies, so 1 is added only when the copy
        // equals neither profile.
        mixed += SameBytes(seen, first) || SameBytes(seen, second) ? 0 : 1;
    }
    // Must come before the join, since the writer loops until it sees this flag cleared.
    reading = false;
    writer.join();
    EXPECT_EQ(mixed, 0);
    // Called for its effect on the table: model 3 gets its defaults back for whatever runs next in
    // this process.
    kx::DefaultCommProfile(first, 3, kx::kPortKindSerial);
}

} // namespace
