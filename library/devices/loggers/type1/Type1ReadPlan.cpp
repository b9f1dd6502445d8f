#include "devices/loggers/type1/Type1Model.h"

// Stand-in until this file is written: every operation fails.
namespace kx {

bool Type1Model::PutAddress(ByteBuffer&, uint32_t) const {
    return false;
}
bool Type1Model::ApplyBlockLimit(ByteBuffer&) {
    return false;
}
bool Type1Model::BuildOperationList(DeviceRequest&, uint32_t, uint32_t) {
    return false;
}
bool Type1Model::AddRequest(BlockListSet&, ByteBuffer&) {
    return false;
}
bool Type1Model::AddMemoryRead(BlockListSet&, uint32_t, uint32_t, uint32_t) {
    return false;
}
bool Type1Model::BuildReadList(BlockListSet&, void*) {
    return false;
}

} // namespace kx
