#include "devices/loggers/type10/Type10DeviceState.h"

#include "core/channels/Channel.h"
#include "devices/loggers/LoggerPasswords.h"

#include <cstring>

namespace kx {

Type10DeviceState::Type10DeviceState(ConnectionRecord* owner) : DeviceState(owner) {}

Type10DeviceState::~Type10DeviceState() = default;

uint32_t Type10DeviceState::Reset() {
    // The base runs Clear and ClearFlags, then zeroes the identification block, the status word and the
    // first word.
    DeviceState::Reset();
    for (uint16_t& word : words_) {
        word = 0;
    }
    password_[0] = '\0';
    return 0;
}

void Type10DeviceState::Clear() {
    ClearFlags();
}

void Type10DeviceState::ClearFlags() {
    for (std::unique_ptr<Channel>& object : owned_) {
        object.reset();
    }
    word_ = 0;
}

void* Type10DeviceState::GetOwned(uint32_t index) {
    return ChannelAt(index);
}

void Type10DeviceState::SetOwned(uint32_t index, void* object) {
    if (index >= kOwnedSlots) {
        return;
    }
    // Handing back the object already held keeps it: releasing it first would delete what is taken.
    if (owned_[index].get() != object) {
        owned_[index].reset(static_cast<Channel*>(object));
    }
}

uint16_t Type10DeviceState::ChannelCount() const {
    uint16_t count = 0;
    while (count < kOwnedSlots && owned_[count] != nullptr) {
        ++count;
    }
    return count;
}

bool Type10DeviceState::SetPassword(const char* text, int32_t length) {
    static_assert(sizeof password_ == kPasswordCapacity);
    return logger_passwords::KeepPassword(password_, text, length);
}

} // namespace kx
