// The type-13/14 encode. (Being built: not supported yet.)
#include "core/base/ErrorCodes.h"
#include "devices/loggers/type13/Type13Model.h"

namespace kx {

bool Type13Model::EncodeConfiguration(BlockListSet&, void*, DeviceMemory&) {
    Fail(kErrorNotSupported);
    return false;
}

} // namespace kx
