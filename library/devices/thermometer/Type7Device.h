#pragma once

#include "devices/StandIns.h"

// The handheld thermometer's device object (device type 7). A stand-in for now: it makes its frame format
// and model and answers every instrument operation with "not supported" (devices/StandIns.h). Its device
// flag word has bits 0 and 1 set: the block engine reports the block count and each block's progress.
namespace kx {

class Type7DeviceState final : public DeviceState {
public:
    using DeviceState::DeviceState;
};

class Type7Device final : public StandInDevice {
public:
    explicit Type7Device(ConnectionRecord* connection);
};

} // namespace kx
