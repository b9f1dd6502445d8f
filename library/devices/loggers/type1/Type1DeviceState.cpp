#include "devices/loggers/type1/Type1DeviceState.h"

#include "core/channels/Channel.h"
#include "devices/loggers/LoggerPasswords.h"

#include <cstring>

namespace kx {

Type1DeviceState::Type1DeviceState(ConnectionRecord* owner) : DeviceState(owner) {}

Type1DeviceState::~Type1DeviceState() = default;

uint32_t Type1DeviceState::Reset() {
    // The base runs Clear and ClearFlags, then zeroes the block, the status word and the flag word.
    DeviceState::Reset();
    channelMask_ = 0;
    year_ = 0;
    fileChannels_ = false;
    password_[0] = '\0';
    return 0;
}

void Type1DeviceState::Clear() {
    ClearFlags();
}

void Type1DeviceState::ClearFlags() {
    for (std::unique_ptr<Channel>& channel : channels_) {
        channel.reset();
    }
    word_ = 0;
    channelCount_ = 0;
}

void* Type1DeviceState::GetOwned(uint32_t index) {
    return ChannelAt(index);
}

void Type1DeviceState::SetOwned(uint32_t index, void* object) {
    if (index >= ChannelSlots()) {
        return;
    }
    // Handing back the object already held keeps it: releasing it first would delete what is taken.
    if (channels_[index].get() != object) {
        channels_[index].reset(static_cast<Channel*>(object));
    }
}

bool Type1DeviceState::SetPassword(const char* text, int32_t length) {
    static_assert(sizeof password_ == kPasswordCapacity);
    return logger_passwords::KeepPassword(password_, text, length);
}

} // namespace kx
