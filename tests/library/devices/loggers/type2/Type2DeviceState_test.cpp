#include "core/base/ConnectionRecord.h"
#include "core/channels/ChannelFactory.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "tests/support/ScopedConnection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// What a type-2 device handle keeps between calls, and what a reset leaves of it.
namespace kx {
namespace {

using test::ScopedConnection;

TEST(Type2DeviceState, ResetDropsTheChannelsAndThePasswordAndKeepsTheSecondSwitch) {
    ScopedConnection record;
    Type2DeviceState state(record.get());
    EXPECT_EQ(state.FirstFixedWord(), 112);
    EXPECT_EQ(state.SecondFixedWord(), 2);

    for (uint32_t n = 0; n < 3; ++n) {
        state.SetOwned(n, ChannelFactory(record.get(), 8, 1).release());
    }
    state.SetChannelTypeCode(1, 17);
    state.SetChannelCount(3);
    state.SetPassword("Freezer");
    state.SetStatusBits(kType2PasswordFirst | kType2PasswordPending);
    state.SetBatteryItem(1, 500);
    state.SetBatteryItem(4, 9000);
    state.SetMemoryCount(70000);
    state.SetReadPosition(12);
    state.SetItemValue(1, 77);
    state.SetTag21Byte(0, 5);

    state.Reset();
    EXPECT_EQ(state.ChannelCount(), 0);
    for (uint32_t n = 0; n < Type2DeviceState::kChannelSlots; ++n) {
        EXPECT_EQ(state.GetOwned(n), nullptr);
        EXPECT_EQ(state.ChannelTypeCode(n), 0);
    }
    EXPECT_STREQ(state.Password(), "");
    EXPECT_EQ(state.StatusBits(), kType2PasswordSecond);
    EXPECT_EQ(state.BatteryItem(1), 0);
    EXPECT_EQ(state.BatteryItem(4), 0);
    EXPECT_EQ(state.MemoryCount(), 0u);
    EXPECT_EQ(state.ReadPosition(), 0u);
    EXPECT_EQ(state.ItemValue(1), 0u);
    EXPECT_EQ(state.Tag21Byte(0), 0);
    EXPECT_EQ(state.FirstFixedWord(), 112) << "kept through a reset";
}

TEST(Type2DeviceState, SixteenChannelPlacesEachOwningItsObject) {
    ScopedConnection record;
    Type2DeviceState state(record.get());
    Channel* first = ChannelFactory(record.get(), 8, 1).release();
    state.SetOwned(15, first);
    state.SetChannelTypeCode(15, 24);
    EXPECT_EQ(state.GetOwned(15), first);
    EXPECT_EQ(state.ChannelTypeCode(15), 24);
    // The object held, handed in again, stays with its type code (the sanitizer sees a use after free).
    state.SetOwned(15, first);
    EXPECT_EQ(state.GetOwned(15), first);
    EXPECT_EQ(state.ChannelTypeCode(15), 24);
    // A new object in the place deletes the old one and its type code.
    Channel* second = ChannelFactory(record.get(), 8, 1).release();
    state.SetOwned(15, second);
    EXPECT_EQ(state.GetOwned(15), second);
    EXPECT_EQ(state.ChannelTypeCode(15), 0);
    // An empty place takes no type code.
    state.SetChannelTypeCode(3, 16);
    EXPECT_EQ(state.ChannelTypeCode(3), 0);
    // There is no place 16: the object stays with the caller.
    std::unique_ptr<Channel> outside = ChannelFactory(record.get(), 8, 1);
    state.SetOwned(16, outside.get());
    EXPECT_EQ(state.GetOwned(16), nullptr);
    state.SetChannelCount(40);
    EXPECT_EQ(state.ChannelCount(), 16);
    state.ClearFlags();
    EXPECT_EQ(state.GetOwned(15), nullptr);
    EXPECT_EQ(state.ChannelCount(), 0);
}

TEST(Type2DeviceState, APasswordIsCutToItsField) {
    ScopedConnection record;
    Type2DeviceState state(record.get());
    const std::string text(40, 'p');
    state.SetPassword(text.c_str());
    EXPECT_EQ(std::string(state.Password()), std::string(Type2DeviceState::kPasswordCapacity - 1, 'p'));
    state.SetPassword(nullptr);
    EXPECT_STREQ(state.Password(), "");
}

} // namespace
} // namespace kx
