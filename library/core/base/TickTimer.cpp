/*
 * Blocks the calling thread until the platform clock shows that the requested time has passed.
 */
#include "core/base/TickTimer.h"

#include "platform/Clock.h"

namespace kx {

void TickTimer::Delay(uint32_t milliseconds) {
    platform::Clock& clock = platform::CurrentClock();
    const uint64_t start = clock.NowMilliseconds();
    // A sleep that ends early is followed by another for the rest: after 30 of 100 ms, 70 more.
    for (uint64_t elapsed = 0; elapsed < milliseconds; elapsed = clock.NowMilliseconds() - start) {
        clock.SleepMilliseconds(static_cast<uint32_t>(milliseconds - elapsed));
    }
}

} // namespace kx
