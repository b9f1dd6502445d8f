#include "devices/loggers/type1/Type1DeviceState.h"

#include "core/channels/Channel.h"

// Stand-in until this file is written: every operation fails.
namespace kx {

Type1DeviceState::Type1DeviceState(ConnectionRecord* owner) : DeviceState(owner) {}
Type1DeviceState::~Type1DeviceState() = default;
uint32_t Type1DeviceState::Reset() {
    return DeviceState::Reset();
}
void Type1DeviceState::Clear() {}
void Type1DeviceState::ClearFlags() {
    DeviceState::ClearFlags();
}
void* Type1DeviceState::GetOwned(uint32_t) {
    return nullptr;
}
void Type1DeviceState::SetOwned(uint32_t, void*) {}
bool Type1DeviceState::SetPassword(const char*, int32_t) {
    return false;
}

} // namespace kx
