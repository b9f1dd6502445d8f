// Waiting for the next message: a pending message ends the wait at once, a quiet wait lasts about its
// timeout while the process sleeps, and a message posted from a timer ends the wait early.
#include "framework/Application.h"
#include "framework/Windows.h"

#include <chrono>
#include <gtest/gtest.h>
#include <time.h>

namespace kx::fw {
namespace {

constexpr uint32_t kPing = WM_USER + 1;
constexpr uintptr_t kTimerId = 7;

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A hidden window that counts pings and, on its timer, posts itself a ping once.
class WaitMessageTest : public ::testing::Test {
protected:
    WaitMessageTest() {
        window = AllocateHWnd([this](Message& message) {
            if (message.Msg == kPing) {
                ++pings;
            } else if (message.Msg == WM_TIMER && message.WParam == kTimerId) {
                KillTimer(window, kTimerId);
                PostMessage(window, kPing, 0, 0);
            }
        });
        ProcessMessages();
    }
    ~WaitMessageTest() override { DeallocateHWnd(window); }

    WindowHandle window = 0;
    int pings = 0;
};

TEST_F(WaitMessageTest, AMessageAlreadyPostedEndsTheWaitAtOnce) {
    ASSERT_TRUE(PostMessage(window, kPing, 0, 0));
    const double start = WallSeconds();
    EXPECT_TRUE(WaitMessage(10000));
    EXPECT_LT(WallSeconds() - start, 5.0);
    ProcessMessages();
    EXPECT_EQ(pings, 1);
}

TEST_F(WaitMessageTest, AQuietWaitLastsItsTimeoutAndSleeps) {
    const double wallStart = WallSeconds();
    const double cpuStart = CpuSeconds();
    EXPECT_FALSE(WaitMessage(300));
    const double cpu = CpuSeconds() - cpuStart;
    const double wall = WallSeconds() - wallStart;
    EXPECT_GE(wall, 0.29);
    EXPECT_LT(wall, 10.0);
    // A spinning wait would use about as much processor time as it took.
    EXPECT_LT(cpu, wall / 4);
    EXPECT_EQ(pings, 0);
}

TEST_F(WaitMessageTest, AZeroTimeoutOnlyLooks) {
    EXPECT_FALSE(WaitMessage(0));
    ASSERT_TRUE(PostMessage(window, kPing, 0, 0));
    EXPECT_TRUE(WaitMessage(0));
}

TEST_F(WaitMessageTest, AMessagePostedFromATimerEndsTheWaitEarly) {
    ASSERT_TRUE(SetTimer(window, kTimerId, 50));
    const double start = WallSeconds();
    bool woke = false;
    // The timer itself wakes the first wait; its posted ping may come in the same pass or the next.
    for (int i = 0; i < 3 && pings == 0; ++i) {
        woke = WaitMessage(20000);
        EXPECT_TRUE(woke);
    }
    ProcessMessages();
    EXPECT_EQ(pings, 1);
    EXPECT_LT(WallSeconds() - start, 10.0);
}

} // namespace
} // namespace kx::fw
