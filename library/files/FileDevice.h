#pragma once

#include "devices/StandIns.h"

// The device object of a data file opened as a device (device type 0xF000): it has no frame format and
// no model of its own, so making either succeeds with nothing made. A stand-in for now: every other
// operation that a data file would answer is "not supported" (devices/StandIns.h).
namespace kx {

class FileDeviceState final : public DeviceState {
public:
    using DeviceState::DeviceState;
};

class FileDevice final : public StandInDevice {
public:
    explicit FileDevice(ConnectionRecord* connection);

    // Nothing to create: 1.
    int32_t CreateInfoObject() override;
    int32_t CreateModel() override;
};

} // namespace kx
