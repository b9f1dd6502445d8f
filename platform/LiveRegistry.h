#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

// A set of live objects, standing in for the pointer-validity probes of the original platform: a pointer
// is usable only while it is registered. Each registration gets a serial number that is never reused, so
// an object freed and another allocated at the same address are told apart.
namespace kx::platform {

class LiveRegistry {
public:
    // Registers the object and returns its serial number (never 0).
    uint64_t Add(const void* object);
    void Remove(const void* object);
    bool Contains(const void* object) const;
    // True when the object is registered under this serial number.
    bool Contains(const void* object, uint64_t serial) const;
    // The object's serial number, 0 when it is not registered.
    uint64_t SerialOf(const void* object) const;
    size_t Size() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<const void*, uint64_t> objects_;
    uint64_t nextSerial_ = 1;
};

} // namespace kx::platform
