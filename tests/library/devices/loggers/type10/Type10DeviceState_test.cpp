/*
 * Checks the in-memory state of a type-10 device without any line traffic, each test building a
 * fresh state on its own scoped connection. Channels are made on the heap and handed over as raw
 * pointers, so the slots must free them when they are replaced, emptied, cleared or destroyed. The
 * first test separates what ClearFlags drops from what it leaves, the second shows that Reset
 * drops the rest too, and the third covers the length limits of the password.
 */
#include "devices/loggers/type10/Type10DeviceState.h"

#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "tests/support/ScopedConnection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The type-10 device state: three owned channel slots, four 16-bit words, the password text, reset.
namespace kx {
namespace {

using test::ScopedConnection;

// The caller owns the result: release() hands it to a slot for good, while get() only lends it.
std::unique_ptr<Channel> Temperature(ConnectionRecord* connection) {
    return ChannelFactory(connection, 8, 10);
}

TEST(Type10DeviceState, ThreeOwnedSlotsAndClearFlags) {
    ScopedConnection connection;
    Type10DeviceState state(connection.get());
    EXPECT_EQ(state.ChannelCount(), 0);
    Channel* first = Temperature(connection.get()).release();
    ASSERT_NE(first, nullptr);
    state.SetOwned(0, first);
    EXPECT_EQ(state.GetOwned(0), first);
    // The object held, handed in again, stays; a new one replaces it (the sanitizer sees a leak or a double
    // delete).
    state.SetOwned(0, first);
    EXPECT_EQ(state.ChannelAt(0), first);
    // The new channel is built before SetOwned runs, while the old one is still alive, so the two
    // addresses cannot coincide and the comparison below is reliable.
    state.SetOwned(0, Temperature(connection.get()).release());
    EXPECT_NE(state.ChannelAt(0), first);
    state.SetOwned(2, Temperature(connection.get()).release());
    EXPECT_NE(state.GetOwned(2), nullptr);
    // Slots 0 and 2 are filled here but slot 1 is not, so the count stops at 1; filling slot 1
    // closes the gap and gives 3.
    EXPECT_EQ(state.ChannelCount(), 1) << "counted up to the first empty slot";
    state.SetOwned(1, Temperature(connection.get()).release());
    EXPECT_EQ(state.ChannelCount(), 3);
    state.SetOwned(1, nullptr);
    EXPECT_EQ(state.GetOwned(1), nullptr) << "emptied";

    // Index 3 and above: nothing taken, the object stays with the caller.
    std::unique_ptr<Channel> fourth = Temperature(connection.get());
    // Passed with get(), not release(): the refused index takes no ownership, so the unique_ptr
    // must still delete the object.
    state.SetOwned(3, fourth.get());
    EXPECT_EQ(state.GetOwned(3), nullptr);
    EXPECT_EQ(state.ChannelAt(3), nullptr);

    // The qualified call reaches the base class's single word, which is separate from the indexed
    // words: ClearFlags zeroes this 7 but keeps the 5 stored below.
    state.DeviceState::SetWord(7);
    state.SetWord(kType10WordAlarmDelay, 5);
    state.SetFlags(0x21);
    state.ClearFlags();
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(state.GetOwned(i), nullptr) << i;
    }
    EXPECT_EQ(state.ChannelCount(), 0);
    EXPECT_EQ(state.DeviceState::Word(), 0) << "the word after the identification block";
    EXPECT_EQ(state.Word(kType10WordAlarmDelay), 5) << "the state's own words stay";
    EXPECT_EQ(state.Flags(), 0x21u) << "the first word stays";

    state.SetOwned(0, Temperature(connection.get()).release());
    state.Clear();
    EXPECT_EQ(state.GetOwned(0), nullptr) << "Clear clears the flags";
}

TEST(Type10DeviceState, ResetClearsEverything) {
    ScopedConnection connection;
    Type10DeviceState state(connection.get());
    // With slot 0 empty ChannelCount would stop at 0 whatever slot 1 holds, so the check after
    // Reset asks for the slot itself.
    state.SetOwned(1, Temperature(connection.get()).release());
    state.SetFlags(1);
    state.SetStatusBits(kType10PasswordPending | kType10PasswordItem15 | kType10StateDisplay);
    state.SetStartPosition(800);
    state.SetRegionBits(32000);
    state.SetEndPosition(808);
    state.SetBlockHalf(3);
    for (uint32_t i = 0; i < Type10DeviceState::kWordCount; ++i) {
        // The values run from 9 upwards, so none is zero beforehand and a word that Reset missed
        // would show.
        state.SetWord(i, static_cast<uint16_t>(i + 9));
    }
    ASSERT_TRUE(state.SetPassword("secret", -1));
    EXPECT_EQ(state.Reset(), 0u);
    EXPECT_EQ(state.GetOwned(1), nullptr);
    EXPECT_EQ(state.Flags(), 0u);
    EXPECT_EQ(state.StatusBits(), 0u);
    EXPECT_EQ(state.StartPosition(), 0u);
    EXPECT_EQ(state.RegionBits(), 0u);
    EXPECT_EQ(state.EndPosition(), 0u);
    EXPECT_EQ(state.BlockHalf(), 0);
    for (uint32_t i = 0; i < Type10DeviceState::kWordCount; ++i) {
        EXPECT_EQ(state.Word(i), 0) << i;
    }
    EXPECT_STREQ(state.Password(), "");
    state.SetWord(4, 1);
    EXPECT_EQ(state.Word(4), 0) << "four words only";
}

TEST(Type10DeviceState, PasswordHoldsAtMost31Characters) {
    ScopedConnection connection;
    Type10DeviceState state(connection.get());
    ASSERT_TRUE(state.SetPassword("0042", 4));
    EXPECT_STREQ(state.Password(), "0042");
    // A length of zero or more takes that many characters, here the first 2 of 5; -1 takes the
    // text up to its terminator.
    ASSERT_TRUE(state.SetPassword("98765", 2));
    EXPECT_STREQ(state.Password(), "98");
    const std::string longest(31, '7');
    ASSERT_TRUE(state.SetPassword(longest.c_str(), -1));
    EXPECT_EQ(state.Password(), longest);
    const std::string tooLong(32, '8');
    EXPECT_FALSE(state.SetPassword(tooLong.c_str(), -1));
    // The limit holds for a length given outright as well as for one measured from the text.
    EXPECT_FALSE(state.SetPassword(tooLong.c_str(), 32));
    EXPECT_EQ(state.Password(), longest) << "refused: nothing changed";
    // A null text with length 0 is accepted and empties the password.
    ASSERT_TRUE(state.SetPassword(nullptr, 0));
    EXPECT_STREQ(state.Password(), "");
}

} // namespace
} // namespace kx
