// The timer component over the message loop: it ticks from ProcessMessages and WaitMessage, even at 1 ms,
// keeps quiet while disabled, without a handler, at interval 0 or while designed, and survives a handler
// that frees the timer or its owner.
#include "framework/Application.h"
#include "framework/Component.h"
#include "framework/Timer.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// Runs the message loop until Done says so or two seconds have passed; true when Done said so.
bool PumpUntil(const std::function<bool()>& done, bool wait = false) {
    const uint32_t start = GetTickCount();
    while (!done()) {
        // The unsigned subtraction stays right when the tick count wraps: from 4294967290 to 10 it
        // gives 16.
        if (GetTickCount() - start > 2000) {
            return false;
        }
        if (wait) {
            // In this mode the loop runs through WaitMessage alone, so ticks seen here were
            // delivered by it and not by ProcessMessages.
            WaitMessage(50);
        } else {
            ProcessMessages();
        }
    }
    return true;
}

// Runs the message loop for Ms milliseconds.
void PumpFor(uint32_t ms) {
    const uint32_t start = GetTickCount();
    while (GetTickCount() - start < ms) {
        WaitMessage(5);
    }
}

class TimerTest : public ::testing::Test {
protected:
    // Owns the timers that the tests make with Create and do not delete themselves.
    Component owner{nullptr};
    int ticks = 0;
};

TEST_F(TimerTest, StartsEnabledAtOneSecond) {
    Timer* timer = Create<Timer>(&owner);
    EXPECT_TRUE(timer->Enabled());
    EXPECT_EQ(timer->Interval(), 1000u);
}

TEST_F(TimerTest, TicksRepeatedlyAtOneMillisecondFromBothLoops) {
    Timer* timer = Create<Timer>(&owner);
    timer->SetInterval(1);
    timer->OnTimer = [&](Object* sender) {
        EXPECT_EQ(sender, timer);
        ++ticks;
    };
    EXPECT_TRUE(PumpUntil([&] { return ticks >= 5; })) << "ticks through ProcessMessages: " << ticks;
    // Counting starts again so that the next five ticks must come through WaitMessage.
    ticks = 0;
    EXPECT_TRUE(PumpUntil([&] { return ticks >= 5; }, true)) << "ticks through WaitMessage: " << ticks;
}

TEST_F(TimerTest, StopsWhenDisabledAndStartsAgainWhenEnabled) {
    Timer* timer = Create<Timer>(&owner);
    timer->SetInterval(1);
    timer->OnTimer = [&](Object*) {
        // The timer is switched off from inside its own third tick; a tick that slipped through in
        // the 50 ms afterwards would raise the count above 3.
        if (++ticks == 3) {
            timer->SetEnabled(false);
        }
    };
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }));
    PumpFor(50);
    EXPECT_EQ(ticks, 3);

    timer->SetEnabled(true);
    // The count goes on from 3, so this waits for two new ticks.
    EXPECT_TRUE(PumpUntil([&] { return ticks >= 5; }));
}

TEST_F(TimerTest, QuietWithoutHandlerAtIntervalZeroAndWhileDesigned) {
    struct Case {
        std::string name;
        std::function<void(Timer&, NotifyEvent)> setUp;
    };
    // The cases that test something other than the interval set it to 1 ms. At the default of one
    // second, a timer would stay quiet for the 40 ms watched here whatever its state.
    const std::vector<Case> cases = {
        {"no handler", [](Timer& t, NotifyEvent) { t.SetInterval(1); }},
        {"interval 0",
         [](Timer& t, NotifyEvent handler) {
             t.SetInterval(0);
             t.OnTimer = std::move(handler);
         }},
        {"disabled before it could tick",
         [](Timer& t, NotifyEvent handler) {
             t.SetInterval(1);
             t.OnTimer = std::move(handler);
             t.SetEnabled(false);
         }},
        {"owner designed",
         [this](Timer& t, NotifyEvent handler) {
             // The flag is set on the owner, not on the timer, and only after the timer was made.
             owner.SetDesigning(true);
             t.SetInterval(1);
             t.OnTimer = std::move(handler);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ticks = 0;
        auto timer = std::make_unique<Timer>(&owner);
        c.setUp(*timer, [this](Object*) { ++ticks; });
        PumpFor(40);
        EXPECT_EQ(ticks, 0);
        timer.reset();
        // Undone after each case, or a later one would be quiet for the wrong reason.
        owner.SetDesigning(false);
    }
}

TEST_F(TimerTest, AHandlerMayFreeTheTimerOrItsOwner) {
    {
        SCOPED_TRACE("the timer frees itself");
        Timer* timer = Create<Timer>(&owner);
        timer->SetInterval(1);
        timer->OnTimer = [&](Object* sender) {
            // Counted before the delete: OnTimer is a member of the timer, so the handler touches
            // none of its captures once the timer is gone.
            ++ticks;
            delete static_cast<Timer*>(sender);
        };
        ASSERT_TRUE(PumpUntil([&] { return ticks >= 1; }));
        PumpFor(30);
        EXPECT_EQ(ticks, 1);
        // The freed timer has left its owner's list, so the owner will not free it a second time.
        EXPECT_EQ(owner.ComponentCount(), 0);
    }
    {
        SCOPED_TRACE("the handler frees the timer's owner");
        ticks = 0;
        // Made on the heap because the handler deletes it; the fixture's owner is a member and
        // could not be deleted.
        auto* form = new Component(nullptr);
        Timer* timer = Create<Timer>(form);
        timer->SetInterval(1);
        timer->OnTimer = [&](Object*) {
            ++ticks;
            delete form;
        };
        ASSERT_TRUE(PumpUntil([&] { return ticks >= 1; }));
        PumpFor(30);
        // A timer that outlived its owner would go on ticking during the 30 ms.
        EXPECT_EQ(ticks, 1);
    }
}

TEST_F(TimerTest, ANewIntervalRestartsTheWait) {
    Timer* timer = Create<Timer>(&owner);
    timer->SetInterval(60000);
    timer->OnTimer = [&](Object*) { ++ticks; };
    PumpFor(30);
    EXPECT_EQ(ticks, 0);
    // The new interval must replace the minute already running; if it applied only after that
    // wait, PumpUntil would give up after two seconds.
    timer->SetInterval(5);
    EXPECT_TRUE(PumpUntil([&] { return ticks >= 2; }));
}

} // namespace
} // namespace kx::fw
