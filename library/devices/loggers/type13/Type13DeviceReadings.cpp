// The type-13/14 readings download. (Being built: not supported yet.)
#include "devices/loggers/type13/Type13Device.h"

namespace kx {

int32_t Type13Device::GetReadings(uint32_t, void*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return NotSupported();
}

} // namespace kx
