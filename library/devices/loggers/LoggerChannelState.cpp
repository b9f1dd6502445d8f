#include "devices/loggers/LoggerChannelState.h"

#include "core/channels/Channel.h"
#include "devices/loggers/LoggerPasswords.h"

#include <algorithm>

namespace kx {

LoggerChannelState::LoggerChannelState(ConnectionRecord* owner, uint32_t slots)
    : DeviceState(owner), slots_(std::min(slots, kMostSlots)) {}

LoggerChannelState::~LoggerChannelState() = default;

void LoggerChannelState::SetChannelSlots(uint32_t slots) {
    slots_ = std::min(slots, kMostSlots);
}

uint32_t LoggerChannelState::Reset() {
    // The base runs Clear and ClearFlags, then zeroes the block, the status word and the flag word.
    DeviceState::Reset();
    password_[0] = '\0';
    return 0;
}

void LoggerChannelState::Clear() {
    ClearFlags();
}

void LoggerChannelState::ClearFlags() {
    for (std::unique_ptr<Channel>& object : owned_) {
        object.reset();
    }
    word_ = 0;
}

void* LoggerChannelState::GetOwned(uint32_t index) {
    return ChannelAt(index);
}

void LoggerChannelState::SetOwned(uint32_t index, void* object) {
    if (index >= slots_) {
        return;
    }
    // Handing back the object already held keeps it: releasing it first would delete what is taken.
    if (owned_[index].get() != object) {
        owned_[index].reset(static_cast<Channel*>(object));
    }
}

bool LoggerChannelState::SetPassword(const char* text, int32_t length) {
    static_assert(sizeof password_ == kPasswordCapacity);
    return logger_passwords::KeepPassword(password_, text, length);
}

} // namespace kx
