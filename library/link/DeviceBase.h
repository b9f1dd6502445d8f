#pragma once

#include <cstdint>

// The device object behind a handle. Only what the call frame needs of it stands here yet; the device
// families derive from it.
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
