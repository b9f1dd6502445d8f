/*
 * Answers for device types that have no family code behind them. Apart from CreateInfoObject,
 * which gets a real frame format from the factory, each method records an error through
 * NotSupported or Fail and gives 0 or false. None of these refusals looks at its arguments, so
 * null pointers are harmless here and output buffers stay as they were.
 */
#include "devices/StandIns.h"

#include "core/base/ErrorCodes.h"
#include "devices/DeviceFactories.h"

namespace kx {

int32_t StandInDevice::CreateInfoObject() {
    // Releasing the old format first means a factory that gives null leaves no format held, and
    // the answer is then 0.
    frameFormat_.reset();
    frameFormat_ = PacketFormatFactory(connection_, deviceType_);
    return frameFormat_ ? 1 : 0;
}

int32_t StandInDevice::QueueStartCommand(const void*) {
    return NotSupported();
}

int32_t StandInDevice::GetCurrentReadings(void*, uint32_t*) {
    return NotSupported();
}

int32_t StandInDevice::GetReadings(uint32_t, void*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return NotSupported();
}

int32_t StandInDevice::RunOperation(ByteBuffer*, uint32_t) {
    return NotSupported();
}

int32_t StandInDevice::GetVersionInfo(void*, uint32_t) {
    // This code differs from the other refusals: IsFinalProbeError does not list it, so a search
    // goes on to the next type.
    return Fail(kErrorDeviceTypeNotSupported);
}

uint16_t StandInDevice::GetChecksumType() {
    NotSupported();
    return 0;
}

int32_t StandInDevice::ReadModelBlocks(ByteBuffer*, uint32_t) {
    return NotSupported();
}

int32_t StandInDevice::SetPassword(const char*, int32_t, uint32_t, uint32_t) {
    return NotSupported();
}

bool StandInModel::SetCapability(uint32_t, const void*) {
    Fail(kErrorNotSupported);
    return false;
}

bool StandInModel::FormatFirmwareVersion(void*) {
    Fail(kErrorNotSupported);
    return false;
}

bool StandInModel::DecodeImage(void*, DeviceMemory&) {
    Fail(kErrorNotSupported);
    return false;
}

bool StandInModel::BuildReadList(BlockListSet&, void*) {
    Fail(kErrorNotSupported);
    return false;
}

bool StandInModel::EncodeConfiguration(BlockListSet&, void*, DeviceMemory&) {
    Fail(kErrorNotSupported);
    return false;
}

bool StandInModel::TakeIdentity(ByteBuffer&) {
    Fail(kErrorNotSupported);
    return false;
}

bool StandInModel::CompleteIdentity(ByteBuffer&) {
    Fail(kErrorNotSupported);
    return false;
}

bool StandInModel::GetItem(InfoItem&, uint32_t, uint32_t) {
    Fail(kErrorNotSupported);
    return false;
}

} // namespace kx
