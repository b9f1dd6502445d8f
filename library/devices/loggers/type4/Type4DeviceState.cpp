/*
 * Sets up and clears a logger's kept state, base class part first.
 */
#include "devices/loggers/type4/Type4DeviceState.h"

namespace kx {

Type4DeviceState::Type4DeviceState(ConnectionRecord* owner) : LoggerChannelState(owner, kOwnedSlots) {}

Type4DeviceState::~Type4DeviceState() = default;

uint32_t Type4DeviceState::Reset() {
    LoggerChannelState::Reset();
    // With base year 0, the encoder's year offset starts from 0.
    words_[0] = 0;
    words_[1] = 0;
    return 0;
}

} // namespace kx
