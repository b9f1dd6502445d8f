#include "devices/loggers/type4/Type4Model.h"

#include "core/base/ErrorCodes.h"

// Stand-in until this file is written: every operation fails as the stand-in model did.
namespace kx {

Type4Model::Type4Model(ConnectionRecord* connection) : DeviceModel(connection) {}
Type4Model::~Type4Model() = default;
uint8_t Type4Model::GetRevisionLetter() {
    return DeviceModel::GetRevisionLetter();
}
bool Type4Model::GetVersionText(char* buffer, uint32_t capacity) {
    return DeviceModel::GetVersionText(buffer, capacity);
}
bool Type4Model::QueryCapability(uint32_t id, void* out) {
    return DeviceModel::QueryCapability(id, out);
}
bool Type4Model::SetCapability(uint32_t, const void*) {
    Fail(kErrorNotSupported);
    return false;
}
uint32_t Type4Model::GetFamilyCode() {
    return variantCode_ != 0 ? kVariantFamily : kDeviceType;
}
bool Type4Model::FormatFirmwareVersion(void*) {
    Fail(kErrorNotSupported);
    return false;
}
uint32_t Type4Model::MemorySizeBytes() const {
    return 0;
}
bool Type4Model::SetReadingsCapacity(uint32_t) {
    readingsCapacity_ = 0;
    return false;
}
uint32_t Type4Model::ReadingsLength() const {
    return 0;
}
uint32_t Type4Model::ConfigLength() const {
    return 0;
}
bool Type4Model::IsKnownVersion() const {
    return false;
}
uint32_t Type4Model::FormatItem(char*, ByteBuffer&, uint32_t, uint32_t) {
    return 0;
}
uint32_t Type4Model::StoreItem(ByteBuffer&, const void*, uint32_t, uint32_t) {
    return 0;
}
uint32_t Type4Model::FlagOption(uint32_t, uint32_t) const {
    return 0;
}
uint32_t Type4Model::SetOption(uint32_t, uint32_t) {
    return 0;
}

} // namespace kx
