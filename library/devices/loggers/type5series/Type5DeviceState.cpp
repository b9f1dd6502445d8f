#include "devices/loggers/type5series/Type5DeviceState.h"

namespace kx {

Type5DeviceState::Type5DeviceState(ConnectionRecord* owner) : DeviceState(owner) {}

Type5DeviceState::~Type5DeviceState() = default;

uint32_t Type5DeviceState::Reset() {
    // The base runs Clear (and through it ClearFlags), then zeroes the identification block, the state word
    // and the first word. The password text is kept: it is what the user gave for this handle.
    DeviceState::Reset();
    return 0;
}

void Type5DeviceState::Clear() {
    ClearFlags();
}

void Type5DeviceState::ClearFlags() {
    word_ = 0;
}

void* Type5DeviceState::GetOwned(uint32_t) {
    return nullptr;
}

void Type5DeviceState::SetOwned(uint32_t, void*) {}

} // namespace kx
