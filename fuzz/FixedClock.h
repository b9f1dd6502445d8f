#pragma once

#include "tools/skeleton/CalendarDate.h"

// A scenario with no clock of its own starts at the computer's time, read as each instrument is made: two
// instruments made a second apart would differ in their clocks (and whatever follows them) however alike their
// scenarios. The scenario targets compare instruments made from a fixed moment instead.
namespace kx::fuzz {

template <typename Scenario> Scenario WithFixedClock(Scenario scenario) {
    if (!scenario.clock) {
        scenario.clock = tools::CalendarDate{2026, 6, 15, 12, 0, 0};
    }
    return scenario;
}

} // namespace kx::fuzz
