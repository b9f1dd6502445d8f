#include "core/ChannelDefaults.h"

#include <mutex>

namespace kx {

namespace {

std::mutex defaultsMutex;
ChannelDefaults defaults;

} // namespace

ChannelDefaults GetChannelDefaults() {
    std::lock_guard lock(defaultsMutex);
    return defaults;
}

void SetChannelDefaults(const ChannelDefaults& newDefaults) {
    std::lock_guard lock(defaultsMutex);
    defaults = newDefaults;
}

} // namespace kx
