/*
 * Sets up and clears a type-1 logger's channel state; both clearing methods run the base's
 * clearing first, then zero their own words.
 */
#include "devices/loggers/type1/Type1DeviceState.h"

namespace kx {

Type1DeviceState::Type1DeviceState(ConnectionRecord* owner) : LoggerChannelState(owner, kChannelSlots) {}

Type1DeviceState::~Type1DeviceState() = default;

uint32_t Type1DeviceState::Reset() {
    LoggerChannelState::Reset();
    channelMask_ = 0;
    year_ = 0;
    fileChannels_ = false;
    // Ends HoldFileChannels' four slots: a later SetChannelCount(3) stores 2.
    SetChannelSlots(kChannelSlots);
    return 0;
}

void Type1DeviceState::ClearFlags() {
    LoggerChannelState::ClearFlags();
    channelCount_ = 0;
}

} // namespace kx
