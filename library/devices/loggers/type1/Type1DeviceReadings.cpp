#include "devices/loggers/type1/Type1Device.h"

// Stand-in until this file is written: every operation fails.
namespace kx {

int32_t Type1Device::GetReadings(uint32_t, void*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return NotSupported();
}

} // namespace kx
