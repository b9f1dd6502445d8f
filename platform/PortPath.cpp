/*
 * The COM name made from the port number doubles as the lookup key, and the fallback counts from
 * zero, so port 3 without an entry gives /dev/ttyS2.
 */
#include "platform/PortPath.h"

namespace kx::platform {

std::string PortName(uint32_t port) {
    return "COM" + std::to_string(port);
}

std::string PortDevicePath(uint32_t port, const PortLookup& lookup) {
    if (port == 0) {
        return {};
    }
    if (lookup) {
        std::optional<std::string> configured = lookup(PortName(port));
        if (configured && !configured->empty()) {
            return *configured;
        }
    }
    return "/dev/ttyS" + std::to_string(port - 1);
}

} // namespace kx::platform
