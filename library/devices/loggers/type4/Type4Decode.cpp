#include "devices/loggers/type4/Type4Model.h"

#include "core/base/ErrorCodes.h"

// Stand-in until this file is written: every operation fails as the stand-in model did.
namespace kx {

uint32_t Type4Model::FamilyQuery(uint32_t argument) {
    return DeviceModel::FamilyQuery(argument);
}
bool Type4Model::FillInfoDefaults(InformationRequest&) {
    return false;
}
bool Type4Model::DecodeImage(void*, DeviceMemory&) {
    Fail(kErrorNotSupported);
    return false;
}
bool Type4Model::DecodeConfiguration(InformationRequest&, const BlockList&) {
    return false;
}

} // namespace kx
