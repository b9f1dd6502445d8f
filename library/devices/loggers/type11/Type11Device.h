#pragma once

#include "devices/loggers/type5series/Type5SeriesDevice.h"

#include <cstdint>

// The device object of the type-11 collector, a device of the type-5 series framed with the lead byte 0xAB.
// Its readings live in the data groups: each group is handed out (GetDataGroup) as a type-3 device object
// that serves the stored logger's information and readings. Like the type-5 and type-9 loggers it has no
// readings of its own (GetReadings answers 0 with no code) and no current readings (0x20000036).
namespace kx {

class Type11Device : public Type5SeriesDevice {
public:
    static constexpr uint32_t kDeviceType = 11;

    explicit Type11Device(ConnectionRecord* connection);

protected:
    // Every group holds a type-3 logger's memory and is parsed as one: a group whose record names another
    // device type (its u32 at byte 4, when set) is refused with 0x20000030, never handed out as that type.
    uint32_t GroupDeviceType(const uint8_t* record) override;
};

} // namespace kx
