/*
 * Supplies the defaults for instrument families: flipping all bits of a reply's last byte, and no
 * idle handling.
 */
#include "tools/skeleton/SimulatedLogger.h"

namespace kx::tools {

void SimulatedLogger::SpoilChecksum(Bytes& reply) const {
    if (!reply.empty()) {
        reply.back() ^= 0xFF;
    }
}

void SimulatedLogger::CheckIdle(uint64_t) {}

} // namespace kx::tools
