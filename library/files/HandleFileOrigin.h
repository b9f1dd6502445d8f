#pragma once

#include "core/base/SystemTime.h"
#include "kxapi32a.h"

#include <cstdint>

// What a device handle keeps of the data file it was loaded from, so that saving it again passes them
// on: the file-item record (its L bytes: the items and their checksum) and the file's creation time, zone
// bias and daylight state. The data files reach the handle only through these calls; the handle's own
// code (api) implements them.
namespace kx {

struct HandleFileOrigin {
    uint32_t itemLength = 0;
    const uint8_t* items = nullptr;           // the handle's copy; null when it holds none
    const SystemTime* creationTime = nullptr; // null when it holds none
    int32_t creationTimeZone = 0;
    uint16_t creationDaylightState = 0;
};

// The handle's file origin; false for a null handle.
bool GetHandleFileOrigin(const DeviceHandle* handle, HandleFileOrigin& origin);
// Replaces the handle's copy of the file items (length 0 removes it). Throws std::bad_alloc.
void SetHandleFileItems(DeviceHandle* handle, const uint8_t* items, uint32_t length);
// Stores the creation time (allocated on first use), zone bias and daylight state. Throws std::bad_alloc.
void SetHandleCreationTime(DeviceHandle* handle, const SystemTime& time, int32_t zone, uint16_t daylightState);
// Lets go of the items and creation time the handle holds: they belong to the file it was loaded from.
void ForgetHandleFileOrigin(DeviceHandle* handle);

} // namespace kx
