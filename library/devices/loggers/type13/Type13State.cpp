#include "devices/loggers/type13/Type13State.h"

#include "core/channels/Channel.h"

namespace kx {

Type13State::Type13State(ConnectionRecord* owner) : DeviceState(owner) {}

Type13State::~Type13State() = default;

uint32_t Type13State::Reset() {
    Clear();
    capacityBits = 0;
    markBits = 0;
    channelFlag = 0;
    extractionHigh = 0;
    flagWord = 0;
    endBits = 0;
    useCount = 0;
    passwordText[0] = '\0';
    return 0;
}

void Type13State::Clear() {
    ClearFlags();
}

void Type13State::ClearFlags() {
    channel_.reset();
    channelCount = 0;
}

void* Type13State::GetOwned(uint32_t index) {
    return index == 0 ? channel_.get() : nullptr;
}

void Type13State::SetOwned(uint32_t index, void* object) {
    if (index != 0) {
        return;
    }
    // Handing back the object already held keeps it: releasing it first would delete what is taken.
    if (channel_.get() != object) {
        channel_.reset(static_cast<Channel*>(object));
    }
}

} // namespace kx
