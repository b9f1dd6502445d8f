// The type-10 model's decoding of the memory image into the caller's records.
#include "core/base/BlockList.h"
#include "core/base/ErrorCodes.h"
#include "devices/loggers/type10/Type10Model.h"
#include "link/DeviceBase.h"

namespace kx {

bool Type10Model::DecodeImage(void*, DeviceMemory&) {
    Fail(kErrorNotSupported);
    return false;
}

bool Type10Model::DecodeBlocks(InformationRequest&, const BlockList&) {
    Fail(kErrorNotSupported);
    return false;
}

} // namespace kx
