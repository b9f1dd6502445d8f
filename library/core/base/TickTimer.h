#pragma once

#include <cstdint>

// A blocking delay on the caller's thread, timed by the monotonic millisecond clock (platform/Clock.h).
// It sleeps between readings of the clock, so it never spins a core, and a wrap of a tick counter cannot
// cut it short or prolong it.
namespace kx {

class TickTimer {
public:
    // Returns once the given number of milliseconds has passed; 0 returns at once.
    static void Delay(uint32_t milliseconds);
};

} // namespace kx
