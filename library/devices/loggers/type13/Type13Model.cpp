// The type-13/14 model: identity, capabilities, the version check, the saved state, the logger's time and the
// model name. (Being built: these answer "not supported" for now.)
#include "devices/loggers/type13/Type13Model.h"

#include "core/base/ErrorCodes.h"
#include "devices/loggers/type13/Type13State.h"

namespace kx {

Type13Model::Type13Model(ConnectionRecord* connection) : DeviceModel(connection) {}

Type13Model::~Type13Model() = default;

bool Type13Model::Init14() {
    timeMode_ = 0;
    referenceTime_ = DateTimeValue{};
    clockOffset_ = 0;
    variant_ = 0;
    controlBits_ = 0;
    identityChecked_ = 0;
    statusByte_ = 0;
    return true;
}

bool Type13Model::GetVersionText(char* buffer, uint32_t capacity) {
    return DeviceModel::GetVersionText(buffer, capacity);
}
uint32_t Type13Model::GetTypeCode() {
    return 0x10000u | GetFamilyCode();
}
bool Type13Model::QueryCapability(uint32_t id, void* out) {
    return DeviceModel::QueryCapability(id, out);
}
bool Type13Model::ReadFrom(FileStream& stream) {
    return DeviceModel::ReadFrom(stream);
}
bool Type13Model::WriteTo(FileStream& stream) {
    return DeviceModel::WriteTo(stream);
}
uint32_t Type13Model::GetFamilyCode() {
    return variant_ != 0 ? 14 : 13;
}
bool Type13Model::FormatFirmwareVersion(void*) {
    Fail(kErrorNotSupported);
    return false;
}
uint32_t Type13Model::FamilyQuery(uint32_t) {
    return kFamilyConstant;
}
bool Type13Model::GetLoggerTime(DateTimeValue*) {
    Fail(kErrorNotSupported);
    return false;
}
bool Type13Model::GetModelName(char*, uint32_t, const Type13State*) {
    Fail(kErrorNotSupported);
    return false;
}
bool Type13Model::GetModelName(char*, uint32_t) {
    Fail(kErrorNotSupported);
    return false;
}

} // namespace kx
