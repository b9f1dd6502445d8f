/*
 * Supplies the process-wide clock behind waits: a monotonic system clock by default, or whichever
 * one was installed through an atomic pointer that holds no ownership.
 */
#include "platform/Clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <sched.h>

namespace kx::platform {

namespace {

class MonotonicClock final : public Clock {
public:
    uint64_t NowMilliseconds() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // Both parts round down to whole milliseconds: 12 s and 345678901 ns give 12000 + 345 =
        // 12345.
        return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    }

    void SleepMilliseconds(uint32_t milliseconds) override {
        if (milliseconds == 0) {
            sched_yield();
            return;
        }
        timespec request{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
        timespec remaining{};
        // A signal can end nanosleep early; sleeping again for the remainder keeps the wait at its
        // full length. Other errors end the loop.
        while (nanosleep(&request, &remaining) != 0 && errno == EINTR) {
            request = remaining;
        }
    }

    void Yield() override { sched_yield(); }
};

std::atomic<Clock*> installedClock{nullptr};

} // namespace

Clock& SystemClock() {
    static MonotonicClock clock;
    return clock;
}

Clock& CurrentClock() {
    Clock* clock = installedClock.load(std::memory_order_acquire);
    return clock ? *clock : SystemClock();
}

Clock* SetCurrentClock(Clock* clock) {
    // The exchange hands back the raw previous pointer, null included, so passing it in again
    // restores the earlier state exactly.
    return installedClock.exchange(clock, std::memory_order_acq_rel);
}

void FakeClock::SleepMilliseconds(uint32_t milliseconds) {
    now_ += milliseconds;
    slept_ += milliseconds;
}

} // namespace kx::platform
