#pragma once

#include "tools/skeleton/CalendarDate.h"

#include <cstdint>
#include <optional>

// An instrument's clock: it runs with real time from the value it was last set to. Times of the real
// world are monotonic milliseconds (the clock of platform/Clock.h), passed in so that the owner decides
// when "now" is (a request counts from when its last byte came).
namespace kx::tools {

class RunningClock {
public:
    // Starts at the date at nowMs; with no date, at the computer's UTC time.
    RunningClock(const std::optional<CalendarDate>& start, uint64_t nowMs);

    // CalendarSeconds of the clock at nowMs; whole seconds passed since the clock was set are added.
    int64_t Seconds(uint64_t nowMs) const;
    CalendarDate Date(uint64_t nowMs) const { return CalendarDateOf(Seconds(nowMs)); }
    // The clock reads `seconds` at nowMs and runs on from there.
    void Set(int64_t seconds, uint64_t nowMs);

private:
    int64_t seconds_;
    uint64_t setMs_;
};

} // namespace kx::tools
