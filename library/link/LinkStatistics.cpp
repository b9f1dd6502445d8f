/*
 * Resets a statistics record to its default values and keeps the process-wide debug flags in a
 * relaxed atomic, which orders no other data.
 */
#include "link/LinkStatistics.h"

#include <atomic>

namespace kx {

namespace {
std::atomic<uint8_t> debugFlags{0};
}

void LinkStatistics::Reset() {
    *this = LinkStatistics{};
}

uint8_t LinkDebugFlags() {
    return debugFlags.load(std::memory_order_relaxed);
}

void SetLinkDebugFlags(uint8_t flags) {
    debugFlags.store(flags, std::memory_order_relaxed);
}

} // namespace kx
