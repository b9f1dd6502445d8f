#pragma once

#include "core/base/InfoRecord.h"
#include "core/base/SystemTime.h"
#include "kxapi32a.h"

#include <cstddef>
#include <cstdint>

namespace kx {
struct ConnectionRecord;
class DeviceBase;
} // namespace kx

// The record behind a caller's handle. Handles are made and freed only through the functions below,
// which keep the registry of live handles that stands in for a probe of the handle's memory.
struct DeviceHandle {
    static constexpr uint32_t kSize = 44;
    static constexpr uint32_t kVersion = 1;

    uint32_t size;
    uint32_t version;
    uint16_t deviceType;
    uint16_t stateFlags;
    void* userPointer;
    kx::ConnectionRecord* connection;
    kx::DeviceBase* device;
    uint32_t fileItemLength;
    uint8_t* fileItemData;        // new[]
    kx::SystemTime* creationTime; // new
    int32_t creationTimeZone;
    uint16_t creationDaylightState;
};

// The handle is a plain record: its fields keep their order and natural 64-bit places.
static_assert(offsetof(DeviceHandle, version) == 4);
static_assert(offsetof(DeviceHandle, deviceType) == 8);
static_assert(offsetof(DeviceHandle, stateFlags) == 10);
static_assert(offsetof(DeviceHandle, userPointer) == 16);
static_assert(offsetof(DeviceHandle, connection) == 24);
static_assert(offsetof(DeviceHandle, device) == 32);
static_assert(sizeof(DeviceHandle) == 72);

namespace kx {

enum : uint16_t {
    kHandleStateFromFile = 0x0001, // contents loaded from a data file
    kHandleStateTemplate = 0x0002, // holds a template
    kHandleStateLimit = 4,         // a state of 4 or more makes the handle invalid
};

// A new registered handle (size 44, version 1, everything else zero). Throws std::bad_alloc.
DeviceHandle* NewDeviceHandle(void* userPointer);

// Frees what the handle owns (file item, creation time, device object, connection record) and the
// handle itself. Invalid handles are ignored.
void DeleteDeviceHandle(DeviceHandle* handle);

// True unless the pointer is a live handle with size 44, version 1 and a state below 4.
bool IsBadDeviceHandle(const DeviceHandle* handle);

// The registry serial of a live handle (0 when not live); IsLiveHandle tells whether that same handle
// still exists and is valid.
uint64_t HandleSerial(const DeviceHandle* handle);
bool IsLiveHandle(const DeviceHandle* handle, uint64_t serial);

// Replaces the handle's connection record with a new, empty one (kind 0). A non-null user pointer is
// stored in the handle first. Throws std::bad_alloc; the old record is gone either way.
void CreateConnection(DeviceHandle* handle, void* userPointer);

// Makes an empty connection record when the handle has none.
void EnsureConnection(DeviceHandle* handle);

// An information record of the device type for this handle (its own device type when the type is -1),
// made in the handle's connection record, which is created when missing. As AllocInfoRecord otherwise.
// Throws std::bad_alloc when the connection record cannot be made.
bool AllocInfoRecord(DeviceHandle* handle, InfoRecordPtr& record, int32_t deviceType);

// Deletes the device object and sets the device type to 0, so that the next device call identifies
// the device again. The items and creation time of a file the handle was loaded from go with it.
void ForgetDevice(DeviceHandle* handle);

// The handle's connection record when it passes IsInvalidContext, else null.
ConnectionRecord* ValidConnection(const DeviceHandle* handle);

} // namespace kx
