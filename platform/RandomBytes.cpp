#include "platform/RandomBytes.h"

#include <sys/random.h>

#include <cerrno>

namespace kx::platform {

bool FillRandomBytes(std::span<uint8_t> bytes) {
    size_t filled = 0;
    while (filled < bytes.size()) {
        // Large requests may come back short, and a signal may interrupt the wait for the pool at boot.
        const ssize_t result = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        filled += static_cast<size_t>(result);
    }
    return true;
}

std::optional<std::vector<uint8_t>> RandomBytes(size_t count) {
    std::vector<uint8_t> bytes(count);
    if (!FillRandomBytes(bytes)) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace kx::platform
