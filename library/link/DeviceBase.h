#pragma once

#include <cstdint>

// The device object behind a handle. Only what the call frame needs of it stands here yet; the device
// families derive from it.
//
// Every progress callback may reset the device, replace the connection or close the handle, and each of
// these deletes the device object while its operation is still running. So an operation touches none of
// its members (and no record it took from the connection) after a callback returns: it answers at once
// with what it holds in locals, and the call frame finds out from the handle what is left.
namespace kx {

class DeviceBase {
public:
    virtual ~DeviceBase() = default;

    // Fills a version-information record (u32 size first, u16 device type at byte 4); with no record it
    // only checks that the device still answers. Non-zero on success; a failure is recorded in the
    // device's connection.
    virtual int32_t GetVersionInfo(void* record) = 0;
};

} // namespace kx
