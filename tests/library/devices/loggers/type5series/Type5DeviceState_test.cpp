#include "devices/loggers/type5series/Type5DeviceState.h"
#include "tests/support/ScopedConnection.h"

#include <gtest/gtest.h>

#include <cstring>

// The state a type-5 or type-9 handle keeps: a reset clears the words and keeps the password the user gave.
namespace kx {
namespace {

using test::ScopedConnection;

void Fill(Type5DeviceState& state) {
    std::strcpy(state.passwordText, "secret");
    state.SetFlags(0x1234);
    state.SetBlockWord(0, 1);
    state.SetBlockWord(1, 2);
    state.SetBlockWord(2, 3);
    state.SetBlockHalf(4);
    state.SetWord(5);
    state.SetStatusBits(kType5PasswordSet | kType5PasswordPending);
}

TEST(Type5DeviceState, ResetClearsTheWordsAndKeepsThePassword) {
    ScopedConnection record;
    Type5DeviceState state(record.get());
    EXPECT_EQ(state.Owner(), record.get());
    EXPECT_STREQ(state.passwordText, "");
    static_assert(sizeof state.passwordText == 32, "31 characters and the terminator");
    Fill(state);
    EXPECT_EQ(state.Reset(), 0u);
    EXPECT_EQ(state.Flags(), 0u);
    EXPECT_EQ(state.BlockWord(0), 0u);
    EXPECT_EQ(state.BlockWord(1), 0u);
    EXPECT_EQ(state.BlockWord(2), 0u);
    EXPECT_EQ(state.BlockHalf(), 0);
    EXPECT_EQ(state.Word(), 0);
    EXPECT_EQ(state.StatusBits(), 0u);
    EXPECT_STREQ(state.passwordText, "secret");
}

TEST(Type5DeviceState, ClearZeroesOnlyTheFlagWordAndNothingIsOwned) {
    ScopedConnection record;
    Type5DeviceState state(record.get());
    Fill(state);
    state.Clear();
    EXPECT_EQ(state.Word(), 0);
    EXPECT_EQ(state.Flags(), 0x1234u);
    EXPECT_EQ(state.StatusBits(), kType5PasswordSet | kType5PasswordPending);
    EXPECT_EQ(state.BlockWord(2), 3u);
    state.SetWord(9);
    state.ClearFlags();
    EXPECT_EQ(state.Word(), 0);
    EXPECT_STREQ(state.passwordText, "secret");

    // Handed an object, the state keeps nothing: it stays the caller's (a stack object here, never freed).
    int object = 0;
    state.SetOwned(0, &object);
    EXPECT_EQ(state.GetOwned(0), nullptr);
    EXPECT_EQ(state.GetOwned(1), nullptr);
    DeviceState& base = state;
    EXPECT_EQ(base.Reset(), 0u) << "through the base";
    EXPECT_STREQ(state.passwordText, "secret");
}

} // namespace
} // namespace kx
