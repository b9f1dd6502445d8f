#include "devices/loggers/type4/Type4Model.h"

#include "core/base/ErrorCodes.h"

// Stand-in until this file is written: every operation fails as the stand-in model did.
namespace kx {

bool Type4Model::EncodeConfiguration(BlockListSet&, void*, DeviceMemory&) {
    Fail(kErrorNotSupported);
    return false;
}

} // namespace kx
