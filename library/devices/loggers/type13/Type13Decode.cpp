// The type-13/14 decode. (Being built: not supported yet.)
#include "core/base/ErrorCodes.h"
#include "devices/loggers/type13/Type13Model.h"

namespace kx {

bool Type13Model::DecodeImage(void*, DeviceMemory&) {
    Fail(kErrorNotSupported);
    return false;
}
bool Type13Model::DecodeBlocks(InformationRequest&, const BlockList&) {
    Fail(kErrorNotSupported);
    return false;
}

} // namespace kx
