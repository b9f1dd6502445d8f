#pragma once

#include "devices/loggers/type5series/Type5SeriesDevice.h"

#include <cstdint>

// The device object of the type-11 collector, a device of the type-5 series framed with the lead byte 0xAB.
// Its readings live in the data groups: each group is handed out (GetDataGroup) as a type-3 device object
// that serves the stored logger's information and readings.
namespace kx {

class Type11Device : public Type5SeriesDevice {
public:
    static constexpr uint32_t kDeviceType = 11;

    explicit Type11Device(ConnectionRecord* connection);

    // No readings of its own: 0x20000036.
    int32_t GetReadings(uint32_t layout, void* record, uint32_t flags, uint32_t first, uint32_t last, uint32_t count,
                        uint32_t arg) override;

protected:
    // Every group holds a type-3 logger's memory and is parsed as one: a group whose record names another
    // device type (its u32 at byte 4, when set) is refused with 0x20000030, never handed out as that type.
    uint32_t GroupDeviceType(const uint8_t* record) override;
};

} // namespace kx
