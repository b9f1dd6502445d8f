#pragma once

#include "devices/StandIns.h"

#include <cstdint>

// The type-3 logger: a stand-in for now. The device makes its frame format and model and answers every
// instrument operation with "not supported" (devices/StandIns.h).
namespace kx {

class Type3DeviceState final : public DeviceState {
public:
    using DeviceState::DeviceState;
};

class Type3Device final : public StandInDevice {
public:
    explicit Type3Device(ConnectionRecord* connection);
};

class Type3Model final : public StandInModel {
public:
    explicit Type3Model(ConnectionRecord* connection) : StandInModel(connection, 3) {}
};

} // namespace kx
