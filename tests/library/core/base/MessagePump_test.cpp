/*
 * Checks that PumpMessages yields to the clock and returns the hook's result, or 0 without a hook.
 */
#include "core/base/MessagePump.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

int hookCalls = 0;

int32_t QuitHook() {
    ++hookCalls;
    return 5;
}

TEST(MessagePump, YieldsAndRunsTheProgramsHookWhenThereIsOne) {
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);

    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_EQ(clock.Yields(), 1u);

    EXPECT_EQ(SetMessagePumpHook(&QuitHook), nullptr);
    EXPECT_EQ(PumpMessages(), 5);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(clock.Yields(), 2u);
    // Installing a hook hands back the one it replaces, and null takes QuitHook out again, so
    // hookCalls stays at 1.
    EXPECT_EQ(SetMessagePumpHook(nullptr), &QuitHook);
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_EQ(hookCalls, 1);
}

} // namespace
} // namespace kx
