// The type-13/14 device. (Being built: until its model reads the logger, it answers as a type not yet
// supported, so that identification moves on.)
#include "devices/loggers/type13/Type13Device.h"

#include "core/base/ErrorCodes.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type13/Type13Model.h"
#include "devices/loggers/type13/Type13State.h"

#include <memory>

namespace kx {

Type13Device::Type13Device(ConnectionRecord* connection, uint32_t deviceType)
    : DeviceBase(connection, 0), deviceType_(static_cast<uint16_t>(deviceType)) {
    InstallState(std::make_unique<Type13State>(connection));
}

Type13Device::~Type13Device() = default;

int32_t Type13Device::CreateInfoObject() {
    frameFormat_.reset();
    frameFormat_ = PacketFormatFactory(connection_, deviceType_);
    return frameFormat_ ? 1 : 0;
}
int32_t Type13Device::CreateModel() {
    return DeviceBase::CreateModel();
}
int32_t Type13Device::GetCurrentReadings(void*, uint32_t*) {
    return NotSupported();
}
int32_t Type13Device::GetPassword(char*, uint16_t, uint32_t, uint32_t) {
    return NotSupported();
}
int32_t Type13Device::RunOperation(ByteBuffer*, uint32_t) {
    return Fail(kErrorDeviceTypeNotSupported);
}
int32_t Type13Device::SetPassword(const char*, int32_t, uint32_t, uint32_t) {
    return NotSupported();
}
uint16_t Type13Device::GetChecksumType() {
    return Type13Model::kChecksumType;
}
int32_t Type13Device::ReadModelBlocks(ByteBuffer*, uint32_t) {
    return NotSupported();
}
uint32_t Type13Device::GetStateFlags() {
    return 0;
}
int32_t Type13Device::AppendChecksum(ByteBuffer& buffer) {
    return AppendChecksumIf(buffer, 1);
}
int32_t Type13Device::AppendChecksumIf(ByteBuffer&, uint32_t) {
    return NotSupported();
}
Type13Model* Type13Device::LoggerModel() const {
    return nullptr;
}
Type13State* Type13Device::LoggerState() const {
    return nullptr;
}

} // namespace kx
