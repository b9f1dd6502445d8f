#pragma once

#include <cstdint>

// Monotonic millisecond time, sleeps and yields. Waits call through the current clock so that tests can
// put a fake one in its place; no wait spins a core.
namespace kx::platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual uint64_t NowMilliseconds() = 0;
    virtual void SleepMilliseconds(uint32_t milliseconds) = 0;
    virtual void Yield() = 0;
};

// The real clock: CLOCK_MONOTONIC, nanosleep and sched_yield.
Clock& SystemClock();

// The clock that waits use: the system clock unless a test installed another one.
Clock& CurrentClock();

// Installs a clock for this process; nullptr restores the system clock. Returns the previous one.
Clock* SetCurrentClock(Clock* clock);

// A clock that only moves when told to or when slept on; for tests of waits and time-outs.
class FakeClock : public Clock {
public:
    explicit FakeClock(uint64_t start = 1000) : now_(start) {}
    uint64_t NowMilliseconds() override { return now_; }
    void SleepMilliseconds(uint32_t milliseconds) override;
    void Yield() override { ++yields_; }
    void Advance(uint64_t milliseconds) { now_ += milliseconds; }
    uint64_t SleptMilliseconds() const { return slept_; }
    uint64_t Yields() const { return yields_; }

private:
    uint64_t now_;
    uint64_t slept_ = 0;
    uint64_t yields_ = 0;
};

// Installs a clock for the lifetime of the guard.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) : previous_(SetCurrentClock(&clock)) {}
    ~ScopedClock() { SetCurrentClock(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

} // namespace kx::platform
