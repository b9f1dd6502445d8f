#include "devices/loggers/type1/Type1Model.h"

#include "core/base/ErrorCodes.h"

// Stand-in until this file is written: every operation fails.
namespace kx {

Type1Model::Type1Model(ConnectionRecord* connection) : DeviceModel(connection), extraHeader_(connection) {}
Type1Model::~Type1Model() = default;
uint8_t Type1Model::GetRevisionLetter() {
    return 0;
}
bool Type1Model::GetVersionText(char*, uint32_t) {
    return false;
}
bool Type1Model::QueryCapability(uint32_t id, void* out) {
    return DeviceModel::QueryCapability(id, out);
}
bool Type1Model::SetCapability(uint32_t, const void*) {
    return false;
}
bool Type1Model::ReadFrom(FileStream&) {
    return false;
}
bool Type1Model::WriteTo(FileStream&) {
    return false;
}
bool Type1Model::FormatFirmwareVersion(void*) {
    return false;
}
bool Type1Model::TakeIdentity(ByteBuffer&) {
    return false;
}
bool Type1Model::CompleteIdentity(ByteBuffer&) {
    return false;
}
bool Type1Model::OnReply(ByteBuffer&, const SystemTime*) {
    return true;
}
bool Type1Model::PrepareReply(ByteBuffer&) {
    return true;
}
bool Type1Model::PrepareRequest(ByteBuffer&) {
    return true;
}
bool Type1Model::PrepareExpected(ByteBuffer& block) {
    return PrepareReply(block);
}
uint32_t Type1Model::FamilyQuery(uint32_t) {
    return 1;
}
bool Type1Model::GetModelName(char*, uint32_t) {
    return false;
}
void Type1Model::FillInfoDefaults(InformationRequest&) {}
bool Type1Model::GetModelName(char*, uint32_t, const Type1DeviceState&, uint16_t) {
    return false;
}
uint32_t Type1Model::MemorySize() const {
    return 0;
}
void Type1Model::UpdateDataAreaStart() {}
void Type1Model::Init() {}
bool Type1Model::IsKnownGeneration() const {
    return false;
}
uint32_t Type1Model::ConfigAreaSize() const {
    return 0;
}

} // namespace kx
