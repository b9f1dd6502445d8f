#pragma once

#include <cstdint>

// A template carries, after its common records, an extra block of the device type's own (u32 size
// first, the content the family's). Only these types have one; 0 means none.
namespace kx {

constexpr uint32_t TemplateExtraBlockSize(uint32_t deviceType) {
    switch (deviceType) {
    case 2:
        return 38;
    case 4:
    case 7:
        return 6;
    case 5:
        return 24;
    default:
        return 0;
    }
}

} // namespace kx
