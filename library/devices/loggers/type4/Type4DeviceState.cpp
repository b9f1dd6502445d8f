#include "devices/loggers/type4/Type4DeviceState.h"

#include "core/channels/Channel.h"

// Stand-in until this file is written: the state keeps nothing.
namespace kx {

Type4DeviceState::Type4DeviceState(ConnectionRecord* owner) : DeviceState(owner) {}
Type4DeviceState::~Type4DeviceState() = default;
uint32_t Type4DeviceState::Reset() {
    return DeviceState::Reset();
}
void Type4DeviceState::Clear() {
    DeviceState::Clear();
}
void Type4DeviceState::ClearFlags() {
    DeviceState::ClearFlags();
}
void* Type4DeviceState::GetOwned(uint32_t) {
    return nullptr;
}
void Type4DeviceState::SetOwned(uint32_t, void*) {}
bool Type4DeviceState::SetPassword(const char*, int32_t) {
    return false;
}

} // namespace kx
