/*
 * Maps each registered address to its serial number, with one mutex guarding both the map and the
 * counter. Numbers start at 1, which leaves 0 free to mean "not registered".
 */
#include "platform/LiveRegistry.h"

namespace kx::platform {

uint64_t LiveRegistry::Add(const void* object) {
    std::lock_guard lock(mutex_);
    const uint64_t serial = nextSerial_++;
    // Registering an address again replaces its number, so the earlier serial no longer matches.
    objects_[object] = serial;
    return serial;
}

void LiveRegistry::Remove(const void* object) {
    std::lock_guard lock(mutex_);
    objects_.erase(object);
}

bool LiveRegistry::Contains(const void* object) const {
    if (object == nullptr) {
        return false;
    }
    std::lock_guard lock(mutex_);
    return objects_.count(object) != 0;
}

bool LiveRegistry::Contains(const void* object, uint64_t serial) const {
    if (object == nullptr || serial == 0) {
        return false;
    }
    std::lock_guard lock(mutex_);
    auto it = objects_.find(object);
    // Both must agree: a reused address is found, but under a newer serial.
    return it != objects_.end() && it->second == serial;
}

uint64_t LiveRegistry::SerialOf(const void* object) const {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(object);
    return it == objects_.end() ? 0 : it->second;
}

size_t LiveRegistry::Size() const {
    std::lock_guard lock(mutex_);
    return objects_.size();
}

} // namespace kx::platform
