#include "devices/loggers/type3/Type3DeviceState.h"

#include "core/channels/Channel.h"
#include "devices/loggers/LoggerPasswords.h"

namespace kx {

Type3DeviceState::Type3DeviceState(ConnectionRecord* owner) : DeviceState(owner) {}

Type3DeviceState::~Type3DeviceState() = default;

uint32_t Type3DeviceState::Reset() {
    // The base runs Clear and ClearFlags, then zeroes the block, the status word and the flag word.
    DeviceState::Reset();
    password_[0] = '\0';
    return 0;
}

void Type3DeviceState::Clear() {
    ClearFlags();
}

void Type3DeviceState::ClearFlags() {
    for (std::unique_ptr<Channel>& object : owned_) {
        object.reset();
    }
    word_ = 0;
}

void* Type3DeviceState::GetOwned(uint32_t index) {
    return ChannelAt(index);
}

void Type3DeviceState::SetOwned(uint32_t index, void* object) {
    if (index >= kOwnedSlots) {
        return;
    }
    // Handing back the object already held keeps it: releasing it first would delete what is taken.
    if (owned_[index].get() != object) {
        owned_[index].reset(static_cast<Channel*>(object));
    }
}

bool Type3DeviceState::SetPassword(const char* text, int32_t length) {
    static_assert(sizeof password_ == kPasswordCapacity);
    return logger_passwords::KeepPassword(password_, text, length);
}

} // namespace kx
