#include "devices/loggers/type1/Type1Device.h"

#include "devices/DeviceFactories.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"

#include <memory>

// Stand-in until this file is written: every operation fails.
namespace kx {

Type1Device::Type1Device(ConnectionRecord* connection)
    : DeviceBase(connection, 3u | kDeviceLineAnswersOnly | kDeviceUtcExchangeTimes) {
    InstallState(std::make_unique<Type1DeviceState>(connection));
}
Type1Device::~Type1Device() = default;
int32_t Type1Device::CreateInfoObject() {
    frameFormat_ = PacketFormatFactory(connection_, kDeviceType);
    return frameFormat_ ? 1 : 0;
}
int32_t Type1Device::QueueStartCommand(const void*) {
    return NotSupported();
}
int32_t Type1Device::GetCurrentReadings(void*, uint32_t*) {
    return NotSupported();
}
int32_t Type1Device::GetPassword(char*, uint16_t, uint32_t, uint32_t) {
    return NotSupported();
}
int32_t Type1Device::RunOperation(ByteBuffer*, uint32_t) {
    return NotSupported();
}
int32_t Type1Device::SetPassword(const char*, int32_t, uint32_t, uint32_t) {
    return NotSupported();
}
int32_t Type1Device::AddBlockToBuffers(ByteBuffer& block, uint32_t readSideToo) {
    return DeviceBase::AddBlockToBuffers(block, readSideToo);
}
int32_t Type1Device::ReadModelBlocks(ByteBuffer*, uint32_t) {
    return NotSupported();
}
uint32_t Type1Device::GetStateFlags() {
    return 0;
}
int32_t Type1Device::AppendChecksum(ByteBuffer& buffer) {
    return DeviceBase::AppendChecksum(buffer);
}
int32_t Type1Device::AppendChecksumIf(ByteBuffer& buffer, uint32_t flag) {
    return DeviceBase::AppendChecksumIf(buffer, flag);
}
void Type1Device::AfterReplyTrimmed(ByteBuffer&) {}
Type1Model* Type1Device::LoggerModel() const {
    return nullptr;
}
Type1DeviceState* Type1Device::LoggerState() const {
    return nullptr;
}

} // namespace kx
