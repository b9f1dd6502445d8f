// The type-13/14 model's requests and replies. (Being built: nothing is queued yet.)
#include "core/base/ErrorCodes.h"
#include "devices/loggers/type13/Type13Model.h"

namespace kx {

uint32_t Type13Model::AddReadRequest(BlockListSet&, uint32_t, uint32_t, uint32_t, uint16_t) {
    Fail(kErrorNotSupported);
    return 0;
}
uint32_t Type13Model::AddWriteRequest(BlockListSet&, uint32_t, uint32_t, const uint8_t*, uint32_t, uint16_t,
                                      uint32_t) {
    Fail(kErrorNotSupported);
    return 0;
}
uint32_t Type13Model::WriteBlockLength(uint32_t address) {
    return address % kWritePage < 8 ? 8 : kWritePage - address % kWritePage;
}
bool Type13Model::BuildOperationList(DeviceRequest&, uint32_t, uint32_t) {
    Fail(kErrorNotSupported);
    return false;
}
bool Type13Model::BuildReadList(BlockListSet&, void*) {
    Fail(kErrorNotSupported);
    return false;
}
bool Type13Model::OnReply(ByteBuffer&, const SystemTime*) {
    return true;
}
bool Type13Model::PrepareRequest(ByteBuffer&) {
    return true;
}
bool Type13Model::TakeIdentity(ByteBuffer&) {
    Fail(kErrorNotSupported);
    return false;
}
bool Type13Model::CompleteIdentity(ByteBuffer&) {
    Fail(kErrorNotSupported);
    return false;
}

} // namespace kx
