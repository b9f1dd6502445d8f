#pragma once

#include "core/models/DeviceModel.h"
#include "core/models/FrameFormat.h"
#include "link/DeviceBase.h"

#include <cstdint>
#include <memory>

// The three factories that map a device type to its classes: the device object, its model and its frame
// format. Each takes the connection record the new object will use and reports a failure into it:
//   - no connection record: null, nothing recorded;
//   - a device type without classes (0, 6, 8, 12, 15 to 0xEFFF, above 0xF000): 0x20000035 ("device type
//     not supported"), extended value 0, no context text. Types 6 and 12 are numbers the library knows
//     but has no classes for; they are refused with the same code, so that a caller (identification
//     above all) never reads 0 or a code left from before and simply goes on with the next type;
//   - memory that cannot be had: 0x20000041 with the size of the object as extended value;
//   - the data file opened as a device (0xF000) has a device object and neither model nor frame format:
//     the model and frame-format factories answer null for it with nothing recorded.
// The caller owns the result.
namespace kx {

constexpr uint32_t kFileDeviceType = 0xF000;

// The device object of the type, handed the model factory so that its CreateModel can make the model.
std::unique_ptr<DeviceBase> DeviceBaseFactory(ConnectionRecord* connection, uint32_t deviceType);

// The model of the type, made with identity words 0 and then given the family's own initialisation
// (the type-5 series initialisation for types 5, 9 and 11; the type-14 one for type 14).
std::unique_ptr<DeviceModel> DeviceModelFactory(ConnectionRecord* connection, uint32_t deviceType);

// The frame format of the type.
std::unique_ptr<FrameFormat> PacketFormatFactory(ConnectionRecord* connection, uint32_t deviceType);

} // namespace kx
