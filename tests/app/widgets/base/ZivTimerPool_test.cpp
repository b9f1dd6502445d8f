// The timer pool: triggers over one window timer, its resolution, the firing pass on a replaced clock
// (also where the tick counter passes 2^31 and wraps at 2^32), events that change the pool while it fires,
// errors, and a few ticks of the real timer.
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/base/ZivTimerPool.h"
#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/Windows.h"
#include "platform/Clock.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

constexpr uint64_t k2Pow31 = uint64_t{1} << 31;
constexpr uint64_t k2Pow32 = uint64_t{1} << 32;

struct Firing {
    std::string by;
    fw::Object* sender;
    int32_t handle;
    uint32_t interval;
    int32_t elapsed;
};

// Event handlers that log every firing into one shared list and may run an action inside the event.
struct Handler {
    std::string name;
    std::vector<Firing>* log;
    std::function<void(int32_t handle)> action;

    void OnTrigger(fw::Object* sender, int32_t handle, uint32_t interval, int32_t elapsed) {
        log->push_back({name, sender, handle, interval, elapsed});
        if (action) {
            action(handle);
        }
    }
    void OnOther(fw::Object* sender, int32_t handle, uint32_t interval, int32_t elapsed) {
        log->push_back({name + "-other", sender, handle, interval, elapsed});
    }
    TTriggerEvent Event() { return TTriggerEvent::Of<&Handler::OnTrigger>(this); }
    TTriggerEvent OtherEvent() { return TTriggerEvent::Of<&Handler::OnOther>(this); }
};

std::vector<int32_t> handlesOf(const std::vector<Firing>& log) {
    std::vector<int32_t> out;
    for (const Firing& f : log) {
        out.push_back(f.handle);
    }
    return out;
}

class TimerPoolTest : public ::testing::Test {
protected:
    explicit TimerPoolTest(uint64_t start = 1000) : clock(start), installed(clock) {}
    ~TimerPoolTest() override { fw::SetTimersRefused(false); }

    Handler NewHandler(const std::string& name) { return Handler{name, &log, {}}; }
    // The interval the framework runs the pool's timer at, 0 when it does not run it.
    uint32_t TimerInterval() const { return fw::TimerInterval(pool->Handle(), TZivTimerPool::kTimerId); }
    bool TimerRuns() const { return fw::TimerRuns(pool->Handle(), TZivTimerPool::kTimerId); }

    platform::FakeClock clock;
    platform::ScopedClock installed;
    std::vector<Firing> log;
    std::unique_ptr<TZivTimerPool> pool = std::make_unique<TZivTimerPool>(nullptr);
};

// ---- Resolution ----

struct AddStep {
    uint64_t advanceBefore;
    uint32_t interval;
    bool enabled = true;
};

struct ResolutionCase {
    const char* name;
    std::vector<AddStep> steps;
    uint32_t resolution;
};

void PrintTo(const ResolutionCase& c, std::ostream* os) {
    *os << c.name;
}

class TimerPoolResolutionTest : public TimerPoolTest, public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(TimerPoolResolutionTest, TheTimerRunsAtTheCoarsestResolutionThatServesEveryTrigger) {
    Handler handler = NewHandler("h");
    for (const AddStep& step : GetParam().steps) {
        clock.Advance(step.advanceBefore);
        const int32_t handle = pool->Add(handler.Event(), step.interval);
        if (!step.enabled) {
            pool->SetTriggerEnabled(handle, false);
        }
    }
    EXPECT_EQ(TimerInterval(), GetParam().resolution);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimerPoolResolutionTest,
    ::testing::Values(ResolutionCase{"OneTriggerRunsAtItsInterval", {{0, 1000}}, 1000},
                      // 100 is lowered by 150 mod 100 to 50, below the floor.
                      ResolutionCase{"Of100And150Is55", {{0, 100}, {0, 150}}, 55},
                      ResolutionCase{"Of200And300Is100", {{0, 200}, {0, 300}}, 100},
                      ResolutionCase{"AShortIntervalIsRaisedTo55", {{0, 10}}, 55},
                      ResolutionCase{"AZeroIntervalIsRaisedTo55", {{0, 0}}, 55},
                      // A disabled trigger's interval still has to be divided.
                      ResolutionCase{"DisabledIntervalsCount", {{0, 200}, {0, 300, false}}, 100},
                      // The second trigger comes 300 ms later: the first has 700 ms left, and 700 -> 400 -> 200.
                      ResolutionCase{"TheTimeLeftLimitsIt", {{0, 1000}, {300, 1000}}, 200},
                      // The longest interval there is: the framework runs its timer at its own limit.
                      ResolutionCase{"TheLongestIntervalHitsTheFrameworkLimit", {{0, 0xFFFFFFFFu}}, 0x7FFFFFFFu},
                      ResolutionCase{"NoEnabledTriggerNoTimer", {{0, 100, false}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimerPoolTest, TheTimerRunsExactlyWhileAnEnabledTriggerExists) {
    Handler handler = NewHandler("h");
    EXPECT_FALSE(TimerRuns());
    const int32_t a = pool->Add(handler.Event(), 200);
    EXPECT_TRUE(TimerRuns());
    pool->SetTriggerEnabled(a, false);
    EXPECT_FALSE(TimerRuns());
    pool->SetTriggerEnabled(a, true);
    EXPECT_TRUE(TimerRuns());

    const int32_t b = pool->Add(handler.Event(), 300);
    EXPECT_EQ(TimerInterval(), 100u);
    pool->SetTriggerEnabled(a, false);
    EXPECT_TRUE(TimerRuns());
    // Removing the last enabled trigger stops the timer, though a disabled one remains.
    pool->Remove(b);
    EXPECT_FALSE(TimerRuns());
    EXPECT_EQ(pool->GetTriggerCount(), 1);

    pool->SetTriggerEnabled(a, true);
    pool->Add(handler.Event(), 500);
    EXPECT_TRUE(TimerRuns());
    pool->RemoveAll();
    EXPECT_FALSE(TimerRuns());
    EXPECT_EQ(pool->GetTriggerCount(), 0);

    pool->Add(handler.Event(), 500);
    const fw::WindowHandle window = pool->Handle();
    pool.reset();
    EXPECT_FALSE(fw::TimerRuns(window, TZivTimerPool::kTimerId));
    EXPECT_FALSE(fw::IsWindow(window));
}

TEST_F(TimerPoolTest, IntervalsKeepTheirFloorOnlyWhenAdded) {
    Handler handler = NewHandler("h");
    const int32_t a = pool->Add(handler.Event(), 10);
    EXPECT_EQ(pool->GetTriggerInterval(a), 55u);
    pool->SetTriggerInterval(a, 10);
    EXPECT_EQ(pool->GetTriggerInterval(a), 10u);
    EXPECT_EQ(TimerInterval(), 55u);
    pool->SetTriggerInterval(a, 0);
    EXPECT_EQ(pool->GetTriggerInterval(a), 0u);
    EXPECT_EQ(TimerInterval(), 55u);
    pool->SetTriggerInterval(a, 400);
    EXPECT_EQ(TimerInterval(), 400u);
}

// ---- Firing and elapsed time, where the tick counter starts ----

struct StartCase {
    const char* name;
    uint64_t start;
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class TimerPoolFiringTest : public TimerPoolTest, public ::testing::WithParamInterface<StartCase> {
protected:
    TimerPoolFiringTest() : TimerPoolTest(GetParam().start) {}
};

TEST_P(TimerPoolFiringTest, ATriggerFiresUpTo27msEarlyAndCountsItsElapsedTime) {
    Handler handler = NewHandler("h");
    const int32_t a = pool->Add(handler.Event(), 1000);

    clock.Advance(972);
    pool->DoTriggerNotification();
    EXPECT_TRUE(log.empty());
    clock.Advance(1);
    pool->DoTriggerNotification();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].sender, pool.get());
    EXPECT_EQ(log[0].handle, a);
    EXPECT_EQ(log[0].interval, 1000u);
    EXPECT_EQ(log[0].elapsed, 973);

    // Measured from the last firing, not from the start.
    clock.Advance(972);
    pool->DoTriggerNotification();
    EXPECT_EQ(log.size(), 1u);
    clock.Advance(28);
    pool->DoTriggerNotification();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].elapsed, 973 + 1000);

    // The query answers the time since the start, exactly, also across the counter's boundaries.
    clock.Advance(26);
    EXPECT_EQ(pool->GetElapsedTriggerTime(a), 1999);
    EXPECT_EQ(pool->GetElapsedTriggerTimeSec(a), 1);
    pool->ResetElapsedTime(a);
    clock.Advance(5);
    EXPECT_EQ(pool->GetElapsedTriggerTime(a), 5);
    EXPECT_EQ(pool->GetElapsedTriggerTimeSec(a), 0);
}

TEST_P(TimerPoolFiringTest, TheResolutionCountsTheTimeLeftAcrossTheBoundary) {
    Handler handler = NewHandler("h");
    pool->Add(handler.Event(), 1000);
    clock.Advance(600);
    // 400 left of the first trigger: 400 -> 200 divides both.
    pool->Add(handler.Event(), 1000);
    EXPECT_EQ(TimerInterval(), 200u);
}

INSTANTIATE_TEST_SUITE_P(Starts, TimerPoolFiringTest,
                         ::testing::Values(StartCase{"NearZero", 1000}, StartCase{"JustBefore2Pow31", k2Pow31 - 500},
                                           StartCase{"JustBefore2Pow32", k2Pow32 - 500}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimerPoolTest, ElapsedTimeStopsAtTheLargestValue) {
    Handler handler = NewHandler("h");
    const int32_t a = pool->Add(handler.Event(), 1000);
    clock.Advance(k2Pow31 + 10);
    EXPECT_EQ(pool->GetElapsedTriggerTime(a), std::numeric_limits<int32_t>::max());
    // Once there, it stays, even after a reset.
    pool->ResetElapsedTime(a);
    clock.Advance(5);
    EXPECT_EQ(pool->GetElapsedTriggerTime(a), std::numeric_limits<int32_t>::max());

    // The firing pass saturates too.
    const int32_t b = pool->Add(handler.Event(), 1000);
    clock.Advance(k2Pow31 - 100);
    pool->DoTriggerNotification();
    clock.Advance(1000);
    pool->DoTriggerNotification();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().handle, b);
    EXPECT_EQ(log.back().elapsed, std::numeric_limits<int32_t>::max());
}

TEST_F(TimerPoolTest, EachTriggerHasItsOwnScheduleAndThePoolEventFollowsEach) {
    Handler fast = NewHandler("fast");
    Handler slow = NewHandler("slow");
    Handler all = NewHandler("all");
    const int32_t s = pool->Add(slow.Event(), 300);
    const int32_t f = pool->Add(fast.Event(), 100);
    const int32_t off = pool->Add(fast.Event(), 100);
    pool->SetTriggerEnabled(off, false);
    pool->SetOnAllTriggers(all.Event());

    for (int step = 0; step < 6; ++step) {
        clock.Advance(100);
        pool->DoTriggerNotification();
    }
    std::vector<std::string> order;
    for (const Firing& firing : log) {
        order.push_back(firing.by + std::to_string(firing.handle));
    }
    const std::string F = std::to_string(f);
    const std::string S = std::to_string(s);
    // Sorted by interval, the fast trigger comes first; the pool's event follows each firing.
    EXPECT_EQ(order, (std::vector<std::string>{"fast" + F, "all" + F, "fast" + F, "all" + F, "fast" + F, "all" + F,
                                               "slow" + S, "all" + S, "fast" + F, "all" + F, "fast" + F, "all" + F,
                                               "fast" + F, "all" + F, "slow" + S, "all" + S}));
}

// ---- One-time triggers, one-shots and handles ----

TEST_F(TimerPoolTest, HandlesFollowTheLargestAndOneTimeTriggersFireOnce) {
    Handler handler = NewHandler("h");
    EXPECT_EQ(pool->Add(handler.Event(), 100), 0);
    EXPECT_EQ(pool->Add(handler.Event(), 100), 1);
    const int32_t once = pool->AddOneTime(handler.Event(), 100);
    EXPECT_EQ(once, 2);
    pool->Remove(0);
    EXPECT_EQ(pool->Add(handler.Event(), 100), 3);
    pool->Remove(3);
    EXPECT_EQ(pool->Add(handler.Event(), 100), 3);
    pool->Remove(3);

    clock.Advance(100);
    pool->DoTriggerNotification();
    EXPECT_EQ(handlesOf(log), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(pool->GetTriggerCount(), 1);
    EXPECT_THROW(pool->GetTriggerEnabled(once), EInvalidTriggerHandle);
    clock.Advance(100);
    pool->DoTriggerNotification();
    EXPECT_EQ(handlesOf(log), (std::vector<int32_t>{1, 2, 1}));

    pool->RemoveAll();
    EXPECT_EQ(pool->Add(handler.Event(), 100), 0);

    // The last one-time trigger fired: no trigger left, no timer.
    pool->RemoveAll();
    pool->AddOneTime(handler.Event(), 100);
    EXPECT_TRUE(TimerRuns());
    clock.Advance(100);
    pool->DoTriggerNotification();
    EXPECT_EQ(pool->GetTriggerCount(), 0);
    EXPECT_FALSE(TimerRuns());
}

TEST_F(TimerPoolTest, OneShotsKeepOnePendingTriggerPerHandlerRoutine) {
    Handler first = NewHandler("first");
    Handler second = NewHandler("second");
    pool->AddOneShot(first.Event(), 100);
    pool->AddOneShot(first.Event(), 200);
    EXPECT_EQ(pool->GetTriggerCount(), 1);
    // The routine decides, not the object it is bound to.
    const int32_t last = pool->AddOneShot(second.Event(), 300);
    EXPECT_EQ(pool->GetTriggerCount(), 1);
    EXPECT_EQ(pool->GetTriggerInterval(last), 300u);
    // Another routine of the same object is another one-shot.
    pool->AddOneShot(second.OtherEvent(), 100);
    EXPECT_EQ(pool->GetTriggerCount(), 2);
    // Without an event nothing is replaced.
    pool->AddOneShot({}, 100);
    pool->AddOneShot({}, 100);
    EXPECT_EQ(pool->GetTriggerCount(), 4);

    clock.Advance(300);
    pool->DoTriggerNotification();
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(pool->GetTriggerCount(), 0);
}

// ---- Events that change the pool while it fires ----

TEST_F(TimerPoolTest, EventsMayAddAndRemoveTriggersDuringThePass) {
    Handler a = NewHandler("a");
    Handler b = NewHandler("b");
    Handler c = NewHandler("c");
    Handler d = NewHandler("d");
    Handler added = NewHandler("added");
    const int32_t ha = pool->Add(a.Event(), 100);
    const int32_t hb = pool->Add(b.Event(), 100);
    const int32_t hc = pool->Add(c.Event(), 100);
    const int32_t hd = pool->Add(d.Event(), 200);
    int32_t hadded = -1;
    // A removes itself: B and C, behind it in the list, still fire.
    a.action = [&](int32_t handle) { pool->Remove(handle); };
    // B adds a short trigger, which sorts before it and waits for the next pass.
    b.action = [&](int32_t) {
        if (hadded < 0) {
            hadded = pool->Add(added.Event(), 55);
        }
    };
    // C removes D, which was due after it: D does not fire.
    c.action = [&](int32_t) { pool->Remove(hd); };

    clock.Advance(200);
    pool->DoTriggerNotification();
    EXPECT_EQ(handlesOf(log), (std::vector<int32_t>{ha, hb, hc}));
    EXPECT_EQ(pool->GetTriggerCount(), 3);

    log.clear();
    clock.Advance(100);
    pool->DoTriggerNotification();
    EXPECT_EQ(handlesOf(log), (std::vector<int32_t>{hadded, hb, hc}));
}

// An event that waits in a nested message loop (a message box, say) lets the next tick run a pass of its
// own. When the outer pass goes on, what the inner pass fired or added is served and must not fire again,
// although its last firing lies after the moment the outer pass began.
TEST_F(TimerPoolTest, ATickThatArrivesWhileAnEventRunsFiresNothingTwice) {
    Handler nesting = NewHandler("nesting");
    Handler other = NewHandler("other");
    Handler added = NewHandler("added");
    bool nested = false;
    nesting.action = [&](int32_t) {
        if (nested) {
            return;
        }
        nested = true;
        clock.Advance(100);
        pool->DoTriggerNotification();
        pool->Add(added.Event(), 55);
    };
    other.action = [&](int32_t) {
        if (nested && log.size() == 3) {
            pool->Add(added.Event(), 100);
        }
    };
    const int32_t hn = pool->Add(nesting.Event(), 100);
    const int32_t ho = pool->Add(other.Event(), 100);

    clock.Advance(100);
    pool->DoTriggerNotification();
    // The outer pass fires the first trigger; the inner one fires both again 100 ms later (and the second adds
    // a trigger); back in the outer pass nothing fires any more.
    EXPECT_EQ(handlesOf(log), (std::vector<int32_t>{hn, hn, ho}));
    EXPECT_EQ(pool->GetTriggerCount(), 4);

    // The next tick, 100 ms after the inner pass, serves everything once.
    log.clear();
    clock.Advance(100);
    pool->DoTriggerNotification();
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(TimerPoolTest, ARaisingEventGoesToTheExceptionHandlerAndTheNextTickRuns) {
    std::vector<std::pair<fw::Object*, std::string>> failures;
    const fw::ExceptionHandler previous = fw::SetExceptionHandler([&](fw::Object* sender, const std::exception& error) {
        failures.push_back({sender, error.what()});
    });
    Handler failing = NewHandler("failing");
    Handler other = NewHandler("other");
    bool fail = true;
    failing.action = [&](int32_t) {
        if (fail) {
            throw fw::Exception("handler failed");
        }
    };
    pool->Add(failing.Event(), 100);
    pool->Add(other.Event(), 200);

    clock.Advance(200);
    fw::SendMessage(pool->Handle(), fw::WM_TIMER, TZivTimerPool::kTimerId, 0);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].first, pool.get());
    EXPECT_EQ(failures[0].second, "handler failed");
    EXPECT_EQ(log.size(), 1u);
    EXPECT_TRUE(TimerRuns());

    fail = false;
    clock.Advance(100);
    fw::SendMessage(pool->Handle(), fw::WM_TIMER, TZivTimerPool::kTimerId, 0);
    EXPECT_EQ(failures.size(), 1u);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].by, "failing");
    EXPECT_EQ(log[2].by, "other");
    fw::SetExceptionHandler(previous);
}

TEST_F(TimerPoolTest, AnEventMayFreeThePool) {
    Handler freeing = NewHandler("freeing");
    Handler next = NewHandler("next");
    freeing.action = [&](int32_t) { pool.reset(); };
    pool->Add(freeing.Event(), 100);
    pool->Add(next.Event(), 100);
    clock.Advance(100);
    fw::SendMessage(pool->Handle(), fw::WM_TIMER, TZivTimerPool::kTimerId, 0);
    EXPECT_EQ(pool, nullptr);
    EXPECT_EQ(handlesOf(log), (std::vector<int32_t>{0}));
}

// ---- Errors ----

TEST_F(TimerPoolTest, UnknownHandlesAreRefusedAndLeaveThePoolAsItWas) {
    Handler handler = NewHandler("h");
    const int32_t a = pool->Add(handler.Event(), 200);
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"GetTriggerEnabled", [&] { pool->GetTriggerEnabled(a + 1); }},
        {"SetTriggerEnabled", [&] { pool->SetTriggerEnabled(-1, false); }},
        {"GetTriggerInterval", [&] { pool->GetTriggerInterval(a + 1); }},
        {"SetTriggerInterval", [&] { pool->SetTriggerInterval(a + 1, 100); }},
        {"GetOnTrigger", [&] { pool->GetOnTrigger(a + 1); }},
        {"SetOnTrigger", [&] { pool->SetOnTrigger(a + 1, {}); }},
        {"ResetElapsedTime", [&] { pool->ResetElapsedTime(a + 1); }},
        {"GetElapsedTriggerTime", [&] { pool->GetElapsedTriggerTime(a + 1); }},
        {"GetElapsedTriggerTimeSec", [&] { pool->GetElapsedTriggerTimeSec(a + 1); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        try {
            operation();
            ADD_FAILURE() << "no exception";
        } catch (const EInvalidTriggerHandle& error) {
            EXPECT_EQ(error.Message(), "Invalid trigger handle");
        }
        EXPECT_EQ(pool->GetTriggerCount(), 1);
        EXPECT_EQ(TimerInterval(), 200u);
    }
    pool->Remove(a + 1);
    pool->Remove(-1);
    EXPECT_EQ(pool->GetTriggerCount(), 1);
    EXPECT_TRUE(pool->GetTriggerEnabled(a));
}

TEST_F(TimerPoolTest, ARefusedTimerRaisesAndTheTriggerListKeepsTheChange) {
    Handler handler = NewHandler("h");
    fw::SetTimersRefused(true);
    try {
        pool->AddOneTime(handler.Event(), 200);
        ADD_FAILURE() << "no exception";
    } catch (const ENoTimersAvailable& error) {
        EXPECT_EQ(error.Message(), "No Window's timers are available");
    }
    EXPECT_EQ(pool->GetTriggerCount(), 1);
    EXPECT_FALSE(TimerRuns());
    EXPECT_THROW(pool->Add(handler.Event(), 300), ENoTimersAvailable);
    EXPECT_EQ(pool->GetTriggerCount(), 2);
    EXPECT_FALSE(TimerRuns());

    // The next update that succeeds starts the timer.
    fw::SetTimersRefused(false);
    pool->SetTriggerInterval(1, 400);
    EXPECT_EQ(TimerInterval(), 200u);

    // The kept trigger is still a one-time one.
    clock.Advance(200);
    pool->DoTriggerNotification();
    EXPECT_EQ(handlesOf(log), (std::vector<int32_t>{0}));
    EXPECT_EQ(pool->GetTriggerCount(), 1);
}

TEST_F(TimerPoolTest, AboutIsFixed) {
    EXPECT_EQ(pool->About(), "v3.08");
    pool->SetAbout("v9");
    EXPECT_EQ(pool->About(), "v3.08");
}

// ---- The real timer ----

TEST(TimerPoolRealTimerTest, TheWindowTimerDrivesThePass) {
    std::vector<Firing> log;
    Handler handler{"h", &log, {}};
    Handler once{"once", &log, {}};
    TZivTimerPool pool(nullptr);
    pool.Add(handler.Event(), 60);
    pool.AddOneTime(once.Event(), 60);

    const uint32_t start = fw::GetTickCount();
    while (log.size() < 4 && fw::GetTickCount() - start < 10000) {
        fw::ProcessMessages();
    }
    ASSERT_GE(log.size(), 4u);
    int onceCount = 0;
    for (const Firing& firing : log) {
        EXPECT_EQ(firing.sender, &pool);
        onceCount += firing.by == "once" ? 1 : 0;
    }
    EXPECT_EQ(onceCount, 1);
    EXPECT_EQ(pool.GetTriggerCount(), 1);

    pool.RemoveAll();
    EXPECT_FALSE(fw::TimerRuns(pool.Handle(), TZivTimerPool::kTimerId));
}

} // namespace
} // namespace kx::widgets
