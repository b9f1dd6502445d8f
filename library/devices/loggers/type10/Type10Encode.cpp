// The type-10 model's encoding of a new configuration into memory writes, tag writes and the restart.
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "devices/loggers/type10/Type10Model.h"

namespace kx {

bool Type10Model::EncodeConfiguration(BlockListSet&, void*, DeviceMemory&) {
    Fail(kErrorNotSupported);
    return false;
}

} // namespace kx
