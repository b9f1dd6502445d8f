#include "devices/loggers/type1/Type1DeviceState.h"

#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "tests/support/ScopedConnection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kx {
namespace {

using test::ScopedConnection;

std::unique_ptr<Channel> Temperature(ConnectionRecord* connection) {
    return ChannelFactory(connection, 8, 12);
}

TEST(Type1DeviceState, ChannelSlotsOwnWhatTheyTakeAndOnlyTwo) {
    ScopedConnection connection;
    Type1DeviceState state(connection.get());
    Channel* first = Temperature(connection.get()).release();
    ASSERT_NE(first, nullptr);
    state.SetOwned(0, first);
    EXPECT_EQ(state.GetOwned(0), first);
    EXPECT_EQ(state.ChannelAt(0), first);
    // Handing the held object in again keeps it (it is not deleted under the caller).
    state.SetOwned(0, first);
    EXPECT_EQ(state.ChannelAt(0), first);
    // A new object replaces the held one, which goes (the sanitizer sees a leak or a double delete).
    Channel* second = Temperature(connection.get()).release();
    state.SetOwned(0, second);
    EXPECT_EQ(state.ChannelAt(0), second);

    // Above index 1 nothing is taken: the object stays with the caller.
    std::unique_ptr<Channel> third = Temperature(connection.get());
    state.SetOwned(2, third.get());
    EXPECT_EQ(state.GetOwned(2), nullptr);
    EXPECT_EQ(state.ChannelAt(2), nullptr);

    state.SetOwned(1, Temperature(connection.get()).release());
    state.SetChannelCount(2);
    state.SetWord(7);
    state.SetFlags(0x25);
    state.ClearFlags();
    EXPECT_EQ(state.GetOwned(0), nullptr);
    EXPECT_EQ(state.GetOwned(1), nullptr);
    EXPECT_EQ(state.ChannelCount(), 0);
    EXPECT_EQ(state.Word(), 0);
    // The flag word stays: it is the decode's.
    EXPECT_EQ(state.Flags(), 0x25u);

    state.SetChannelCount(5);
    EXPECT_EQ(state.ChannelCount(), 2);
}

// The state of a device built from a data file holds up to four channels, until it is reset.
TEST(Type1DeviceState, AFileDevicesStateHoldsFourChannelsUntilReset) {
    ScopedConnection connection;
    Type1DeviceState state(connection.get());
    state.HoldFileChannels();
    Channel* channels[4] = {};
    for (uint32_t i = 0; i < 4; ++i) {
        channels[i] = Temperature(connection.get()).release();
        state.SetOwned(i, channels[i]);
        EXPECT_EQ(state.GetOwned(i), channels[i]) << i;
    }
    std::unique_ptr<Channel> fifth = Temperature(connection.get());
    state.SetOwned(4, fifth.get());
    EXPECT_EQ(state.GetOwned(4), nullptr);
    state.SetChannelCount(5);
    EXPECT_EQ(state.ChannelCount(), 4);

    state.Reset();
    EXPECT_FALSE(state.HoldsFileChannels());
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(state.GetOwned(i), nullptr) << i;
    }
    std::unique_ptr<Channel> third = Temperature(connection.get());
    state.SetOwned(2, third.get());
    EXPECT_EQ(state.GetOwned(2), nullptr);
}

TEST(Type1DeviceState, ResetEmptiesEverything) {
    ScopedConnection connection;
    Type1DeviceState state(connection.get());
    state.SetOwned(1, Temperature(connection.get()).release());
    state.SetChannelCount(2);
    state.SetChannelMask(3);
    state.SetYear(2024);
    state.SetFlags(0x2F);
    state.SetStatusBits(0x80030001u);
    state.SetBlockWord(0, 9);
    state.SetBlockHalf(4);
    ASSERT_TRUE(state.SetPassword("1234", -1));
    EXPECT_EQ(state.Reset(), 0u);
    EXPECT_EQ(state.GetOwned(1), nullptr);
    EXPECT_EQ(state.ChannelCount(), 0);
    EXPECT_EQ(state.ChannelMask(), 0);
    EXPECT_EQ(state.Year(), 0);
    EXPECT_EQ(state.Flags(), 0u);
    EXPECT_EQ(state.StatusBits(), 0u);
    EXPECT_EQ(state.BlockWord(0), 0u);
    EXPECT_EQ(state.BlockHalf(), 0);
    EXPECT_STREQ(state.Password(), "");
}

TEST(Type1DeviceState, ThePasswordFieldNeverOverflows) {
    ScopedConnection connection;
    Type1DeviceState state(connection.get());
    const std::string longest(31, '7');
    ASSERT_TRUE(state.SetPassword(longest.c_str(), -1));
    EXPECT_EQ(std::string(state.Password()), longest);

    // 32 characters, by length or to the terminator, do not fit: refused, the text kept.
    const std::string over(32, '8');
    EXPECT_FALSE(state.SetPassword(over.c_str(), -1));
    EXPECT_FALSE(state.SetPassword(over.c_str(), 32));
    EXPECT_EQ(std::string(state.Password()), longest);

    // A length takes that many characters; none or 0 empties it.
    ASSERT_TRUE(state.SetPassword("123456", 3));
    EXPECT_STREQ(state.Password(), "123");
    ASSERT_TRUE(state.SetPassword(nullptr, 5));
    EXPECT_STREQ(state.Password(), "");
}

} // namespace
} // namespace kx
