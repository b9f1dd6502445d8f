#include "devices/loggers/type4/Type4Device.h"

#include "devices/loggers/type4/Type4DeviceState.h"
#include "devices/loggers/type4/Type4Model.h"

#include <memory>

// Stand-in until this file is written: every operation answers as the stand-in device does.
namespace kx {

Type4Device::Type4Device(ConnectionRecord* connection) : StandInDevice(connection, kDeviceType) {
    InstallState(std::make_unique<Type4DeviceState>(connection));
}
Type4Device::~Type4Device() = default;
int32_t Type4Device::CreateInfoObject() {
    return StandInDevice::CreateInfoObject();
}
int32_t Type4Device::QueueStartCommand(const void* settings) {
    return StandInDevice::QueueStartCommand(settings);
}
int32_t Type4Device::GetCurrentReadings(void* out, uint32_t* mask) {
    return StandInDevice::GetCurrentReadings(out, mask);
}
int32_t Type4Device::GetPassword(char* text, uint16_t level, uint32_t capacity, uint32_t flags) {
    return StandInDevice::GetPassword(text, level, capacity, flags);
}
int32_t Type4Device::GetReadings(uint32_t kind, void* record, uint32_t channel, uint32_t first, uint32_t last,
                                 uint32_t count, uint32_t arg) {
    return StandInDevice::GetReadings(kind, record, channel, first, last, count, arg);
}
int32_t Type4Device::RunOperation(ByteBuffer* reply, uint32_t arg) {
    return StandInDevice::RunOperation(reply, arg);
}
int32_t Type4Device::SetPassword(const char* text, int32_t length, uint32_t which, uint32_t level) {
    return StandInDevice::SetPassword(text, length, which, level);
}
int32_t Type4Device::AddBlockToBuffers(ByteBuffer& block, uint32_t readSideToo) {
    return StandInDevice::AddBlockToBuffers(block, readSideToo);
}
uint16_t Type4Device::GetChecksumType() {
    return StandInDevice::GetChecksumType();
}
int32_t Type4Device::ReadModelBlocks(ByteBuffer* out, uint32_t arg) {
    return StandInDevice::ReadModelBlocks(out, arg);
}
int32_t Type4Device::AppendChecksumIf(ByteBuffer& buffer, uint32_t flag) {
    return StandInDevice::AppendChecksumIf(buffer, flag);
}
void Type4Device::AfterReplyTrimmed(ByteBuffer& reply) {
    StandInDevice::AfterReplyTrimmed(reply);
}
Type4Model* Type4Device::LoggerModel() const {
    return nullptr;
}
Type4DeviceState* Type4Device::LoggerState() const {
    return nullptr;
}

} // namespace kx
