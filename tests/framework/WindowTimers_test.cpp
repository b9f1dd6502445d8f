// What the framework says about the window timers it runs, and the switch that makes it refuse new ones.
#include "framework/Application.h"
#include "framework/Windows.h"

#include <gtest/gtest.h>

namespace kx::fw {
namespace {

class WindowTimersTest : public ::testing::Test {
protected:
    WindowTimersTest() {
        window = AllocateHWnd([this](Message& m) {
            if (m.Msg == WM_TIMER) {
                ++ticks;
            }
        });
    }
    ~WindowTimersTest() override {
        SetTimersRefused(false);
        DeallocateHWnd(window);
    }

    WindowHandle window = 0;
    int ticks = 0;
};

TEST_F(WindowTimersTest, TheQueriesFollowSetAndKill) {
    EXPECT_FALSE(TimerRuns(window, 1));
    EXPECT_EQ(TimerInterval(window, 1), 0u);

    ASSERT_TRUE(SetTimer(window, 1, 100));
    EXPECT_TRUE(TimerRuns(window, 1));
    EXPECT_EQ(TimerInterval(window, 1), 100u);
    EXPECT_FALSE(TimerRuns(window, 2));

    // Setting the same id again restarts it at the new interval.
    ASSERT_TRUE(SetTimer(window, 1, 250));
    EXPECT_EQ(TimerInterval(window, 1), 250u);

    // Intervals are held within the framework's limits.
    ASSERT_TRUE(SetTimer(window, 1, 1));
    EXPECT_EQ(TimerInterval(window, 1), 10u);
    ASSERT_TRUE(SetTimer(window, 1, 0xFFFFFFFFu));
    EXPECT_EQ(TimerInterval(window, 1), 0x7FFFFFFFu);

    EXPECT_TRUE(KillTimer(window, 1));
    EXPECT_FALSE(TimerRuns(window, 1));
    EXPECT_EQ(TimerInterval(window, 1), 0u);

    // A timer ends with its window; a dead handle runs none.
    ASSERT_TRUE(SetTimer(window, 1, 100));
    DeallocateHWnd(window);
    EXPECT_FALSE(TimerRuns(window, 1));
    EXPECT_EQ(TimerInterval(window, 1), 0u);
}

TEST_F(WindowTimersTest, RefusedTimersAreNotStartedWhileRunningOnesGoOn) {
    ASSERT_TRUE(SetTimer(window, 1, 20));
    EXPECT_FALSE(SetTimersRefused(true));
    EXPECT_FALSE(SetTimer(window, 2, 20));
    EXPECT_FALSE(TimerRuns(window, 2));
    EXPECT_TRUE(TimerRuns(window, 1));

    // The timer that was running still ticks.
    const uint32_t start = GetTickCount();
    while (ticks == 0 && GetTickCount() - start < 5000) {
        ProcessMessages();
    }
    EXPECT_GT(ticks, 0);

    EXPECT_TRUE(SetTimersRefused(false));
    EXPECT_TRUE(SetTimer(window, 2, 20));
    EXPECT_TRUE(TimerRuns(window, 2));
}

} // namespace
} // namespace kx::fw
