#include "devices/loggers/type4/Type4DeviceState.h"

#include "core/channels/Channel.h"
#include "devices/loggers/LoggerPasswords.h"

#include <cstring>

namespace kx {

Type4DeviceState::Type4DeviceState(ConnectionRecord* owner) : DeviceState(owner) {}

Type4DeviceState::~Type4DeviceState() = default;

uint32_t Type4DeviceState::Reset() {
    // The base runs Clear and ClearFlags, then zeroes the identification block, the status word and the
    // first word.
    DeviceState::Reset();
    words_[0] = 0;
    words_[1] = 0;
    password_[0] = '\0';
    return 0;
}

void Type4DeviceState::Clear() {
    ClearFlags();
}

void Type4DeviceState::ClearFlags() {
    for (std::unique_ptr<Channel>& object : owned_) {
        object.reset();
    }
    word_ = 0;
}

void* Type4DeviceState::GetOwned(uint32_t index) {
    return ChannelAt(index);
}

void Type4DeviceState::SetOwned(uint32_t index, void* object) {
    if (index >= kOwnedSlots) {
        return;
    }
    // Handing back the object already held keeps it: releasing it first would delete what is taken.
    if (owned_[index].get() != object) {
        owned_[index].reset(static_cast<Channel*>(object));
    }
}

bool Type4DeviceState::SetPassword(const char* text, int32_t length) {
    static_assert(sizeof password_ == kPasswordCapacity);
    return logger_passwords::KeepPassword(password_, text, length);
}

} // namespace kx
