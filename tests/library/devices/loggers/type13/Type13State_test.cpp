#include "devices/loggers/type13/Type13State.h"

#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "tests/support/ScopedConnection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

// The type-13/14 device state: the one owned channel, reset and clear.
namespace kx {
namespace {

using test::ScopedConnection;

Channel* NewChannel(ConnectionRecord* connection) {
    return ChannelFactory(connection, kChannelTemperature, 12).release();
}

TEST(Type13State, OneOwnedChannel) {
    ScopedConnection connection;
    Type13State state(connection.get());
    EXPECT_EQ(state.GetOwned(0), nullptr);
    Channel* first = NewChannel(connection.get());
    ASSERT_NE(first, nullptr);
    state.SetOwned(0, first);
    state.channelCount = 1;
    EXPECT_EQ(state.GetOwned(0), first);
    EXPECT_EQ(state.GetChannel(), first);
    // The object held, handed in again, stays; a new one replaces it (the sanitizer sees a leak or a double
    // delete).
    state.SetOwned(0, first);
    EXPECT_EQ(state.GetChannel(), first);
    state.SetOwned(0, NewChannel(connection.get()));
    EXPECT_NE(state.GetChannel(), first);
    EXPECT_NE(state.GetChannel(), nullptr);

    // Other indexes: nothing taken, nothing given; the object stays with the caller.
    std::unique_ptr<Channel> second(NewChannel(connection.get()));
    state.SetOwned(1, second.get());
    EXPECT_EQ(state.GetOwned(1), nullptr);
    EXPECT_NE(state.GetOwned(0), second.get());

    // Clear and ClearFlags let the channel go and count none; the rest of the state stays.
    state.endBits = 8000;
    state.flagWord = kType13UsesLimited;
    state.Clear();
    EXPECT_EQ(state.GetOwned(0), nullptr);
    EXPECT_EQ(state.channelCount, 0);
    EXPECT_EQ(state.endBits, 8000u);
    EXPECT_EQ(state.flagWord, kType13UsesLimited);
    state.SetOwned(0, NewChannel(connection.get()));
    state.channelCount = 1;
    state.ClearFlags();
    EXPECT_EQ(state.GetChannel(), nullptr);
    EXPECT_EQ(state.channelCount, 0);
    state.SetOwned(0, nullptr);
    EXPECT_EQ(state.GetOwned(0), nullptr);
}

TEST(Type13State, ResetClearsEveryField) {
    ScopedConnection connection;
    Type13State state(connection.get());
    state.SetOwned(0, NewChannel(connection.get()));
    state.channelCount = 1;
    state.endBits = 1000 * 8;
    state.capacityBits = Type13State::kCapacityBits;
    state.markBits = 180 * 8;
    state.channelFlag = 1;
    state.extractionHigh = 3;
    state.flagWord = kType13UsesLimited | kType13PasswordItem5 | kType13PasswordPending;
    state.useCount = 12;
    std::strcpy(state.passwordText, "1234");
    EXPECT_EQ(state.Reset(), 0u);
    EXPECT_EQ(state.GetChannel(), nullptr);
    EXPECT_EQ(state.channelCount, 0);
    EXPECT_EQ(state.endBits, 0u);
    EXPECT_EQ(state.capacityBits, 0u);
    EXPECT_EQ(state.markBits, 0);
    EXPECT_EQ(state.channelFlag, 0);
    EXPECT_EQ(state.extractionHigh, 0);
    EXPECT_EQ(state.flagWord, 0u);
    EXPECT_EQ(state.useCount, 0);
    EXPECT_STREQ(state.passwordText, "");
    EXPECT_EQ(Type13State::kCapacityBits, 14944u);
    EXPECT_EQ(Type13State::kPasswordCapacity, 34u);
}

} // namespace
} // namespace kx
