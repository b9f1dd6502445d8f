/*
 * Resets a logger handle's state and counts its channel objects, which caps how many channel
 * records the encoder takes.
 */
#include "devices/loggers/type10/Type10DeviceState.h"

namespace kx {

Type10DeviceState::Type10DeviceState(ConnectionRecord* owner) : LoggerChannelState(owner, kOwnedSlots) {}

Type10DeviceState::~Type10DeviceState() = default;

uint32_t Type10DeviceState::Reset() {
    LoggerChannelState::Reset();
    for (uint16_t& word : words_) {
        word = 0;
    }
    return 0;
}

uint16_t Type10DeviceState::ChannelCount() const {
    uint16_t count = 0;
    // With only slots 0 and 2 filled this gives 1, as the gap ends the count.
    while (count < kOwnedSlots && ChannelAt(count) != nullptr) {
        ++count;
    }
    return count;
}

} // namespace kx
