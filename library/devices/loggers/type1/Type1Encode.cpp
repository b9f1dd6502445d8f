#include "devices/loggers/type1/Type1Model.h"

// Stand-in until this file is written: every operation fails.
namespace kx {

bool Type1Model::EncodeConfiguration(BlockListSet&, void*, DeviceMemory&) {
    return false;
}

} // namespace kx
