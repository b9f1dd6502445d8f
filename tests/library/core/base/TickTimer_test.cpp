#include "core/base/TickTimer.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// A clock whose sleeps come back early, as real sleeps may after a signal: the delay must go on sleeping
// until the whole time has passed.
class ShortSleepClock : public platform::Clock {
public:
    uint64_t NowMilliseconds() override { return now_; }
    void SleepMilliseconds(uint32_t milliseconds) override {
        ++sleeps_;
        now_ += milliseconds < 7 ? milliseconds : 7;
    }
    void Yield() override {}
    uint64_t now_ = 5000;
    int sleeps_ = 0;
};

TEST(TickTimer, SleepsUntilTheWholeDelayHasPassed) {
    platform::FakeClock fake;
    {
        platform::ScopedClock use(fake);
        TickTimer::Delay(0);
        EXPECT_EQ(fake.SleptMilliseconds(), 0u);
        TickTimer::Delay(250);
        EXPECT_EQ(fake.SleptMilliseconds(), 250u);
        EXPECT_EQ(fake.Yields(), 0u);
    }
    ShortSleepClock shortSleeps;
    platform::ScopedClock use(shortSleeps);
    TickTimer::Delay(20);
    EXPECT_EQ(shortSleeps.now_, 5020u);
    EXPECT_EQ(shortSleeps.sleeps_, 3);
}

TEST(TickTimer, RealDelayTakesAtLeastItsTime) {
    platform::Clock& clock = platform::SystemClock();
    const uint64_t start = clock.NowMilliseconds();
    TickTimer::Delay(15);
    EXPECT_GE(clock.NowMilliseconds() - start, 15u);
}

} // namespace
} // namespace kx
