#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

// The serial ports this process has used. A port that was just closed rests a short time before it is
// opened again, so that the line and the instrument settle. Its mutex is the library's only lock: it is
// held only while the table is searched or changed, never while waiting.
namespace kx {

class PortRegistry {
public:
    static PortRegistry& Instance();

    // Called before a port is opened: waits, without holding the lock, until the gap has passed since the
    // port was last released. A port used for the first time never waits.
    void Acquire(uint32_t port, uint32_t gapMilliseconds);
    // Called when a port has been closed.
    void Release(uint32_t port);

private:
    struct Entry {
        uint32_t port;
        uint64_t releaseTick;
        bool releaseValid;
    };

    std::mutex mutex_;
    std::vector<Entry> entries_;
};

} // namespace kx
