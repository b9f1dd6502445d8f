#include "devices/loggers/type4/Type4Model.h"

#include "core/base/ErrorCodes.h"
#include "devices/loggers/type4/Type4DeviceState.h"

// Stand-in until this file is written: every operation fails as the stand-in model did.
namespace kx {

bool Type4Model::PutAddress(ByteBuffer&, uint32_t) const {
    return false;
}
uint32_t Type4Model::WriteLimit(uint32_t) const {
    return 0;
}
bool Type4Model::MakeReadRequest(ByteBuffer&) {
    return false;
}
bool Type4Model::MakeWriteRequest(ByteBuffer&, const uint8_t*, uint32_t) {
    return false;
}
bool Type4Model::MakeCommand(BlockListSet&, uint8_t, const uint8_t*, uint32_t, int16_t) {
    return false;
}
bool Type4Model::AddReadBlock(BlockListSet&, ByteBuffer&) {
    return false;
}
bool Type4Model::BuildOperationList(DeviceRequest& transfer, uint32_t operation, uint32_t unused) {
    return DeviceModel::BuildOperationList(transfer, operation, unused);
}
bool Type4Model::BuildReadList(BlockListSet&, void*) {
    Fail(kErrorNotSupported);
    return false;
}
bool Type4Model::OnReply(ByteBuffer& block, const SystemTime* time) {
    return DeviceModel::OnReply(block, time);
}
bool Type4Model::PrepareRequest(ByteBuffer& block) {
    return DeviceModel::PrepareRequest(block);
}
bool Type4Model::TakeIdentity(ByteBuffer&) {
    Fail(kErrorNotSupported);
    return false;
}
bool Type4Model::CompleteIdentity(ByteBuffer&) {
    Fail(kErrorNotSupported);
    return false;
}
bool Type4Model::GetDeviceTime(DateTimeValue*, uint16_t) {
    return false;
}
bool Type4Model::GetIntervalSeconds(uint32_t*, ByteBuffer&) {
    return false;
}
bool Type4Model::BuildChannels(Type4DeviceState*, const BlockList&) {
    return false;
}
bool Type4Model::GetModelName(char* buffer, uint32_t, const Type4DeviceState*) {
    if (buffer != nullptr) {
        buffer[0] = '\0';
    }
    return true;
}
bool Type4Model::GetModelName(char* buffer, uint32_t) {
    if (buffer != nullptr) {
        buffer[0] = '\0';
    }
    return true;
}
bool Type4Model::ReadFrom(FileStream& stream) {
    return DeviceModel::ReadFrom(stream);
}
bool Type4Model::WriteTo(FileStream& stream) {
    return DeviceModel::WriteTo(stream);
}

} // namespace kx
