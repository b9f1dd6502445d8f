/*
 * Spaces out the reopening of serial ports: Release stamps the time a port was closed, and the
 * next Acquire for that port sleeps for whatever is left of the gap. Both share one table, which
 * gains an entry the first time a port is seen.
 */
#include "link/PortRegistry.h"

#include "platform/Clock.h"

#include <algorithm>

namespace kx {

PortRegistry& PortRegistry::Instance() {
    static PortRegistry registry;
    return registry;
}

void PortRegistry::Acquire(uint32_t port, uint32_t gapMilliseconds) {
    platform::Clock& clock = platform::CurrentClock();
    uint64_t rested = 0;
    {
        std::lock_guard lock(mutex_);
        auto entry = std::find_if(entries_.begin(), entries_.end(), [port](const Entry& e) { return e.port == port; });
        if (entry == entries_.end()) {
            entries_.push_back({port, 0, false});
            return;
        }
        // An entry without a release counts as no rest at all, so the full gap is waited.
        rested = entry->releaseValid ? clock.NowMilliseconds() - entry->releaseTick : 0;
    }
    // With a gap of 200 ms and a release 150 ms ago, the sleep is 50 ms.
    if (rested < gapMilliseconds) {
        clock.SleepMilliseconds(static_cast<uint32_t>(gapMilliseconds - rested));
    }
}

void PortRegistry::Release(uint32_t port) {
    const uint64_t now = platform::CurrentClock().NowMilliseconds();
    std::lock_guard lock(mutex_);
    auto entry = std::find_if(entries_.begin(), entries_.end(), [port](const Entry& e) { return e.port == port; });
    if (entry == entries_.end()) {
        entries_.push_back({port, now, true});
    } else {
        entry->releaseTick = now;
        entry->releaseValid = true;
    }
}

} // namespace kx
