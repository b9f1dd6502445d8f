#pragma once

#include "devices/StandIns.h"
#include "devices/loggers/type2/Type2Device.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "devices/loggers/type2/Type2Model.h"

// The logger families of types 2 and 4. Type 2 has its device, model and device state (loggers/type2/).
// Type 4 is a stand-in throughout: it makes its frame format and model and answers every instrument
// operation with "not supported" (devices/StandIns.h).
namespace kx {

class Type4DeviceState final : public DeviceState {
public:
    using DeviceState::DeviceState;
};

class Type4Device final : public StandInDevice {
public:
    explicit Type4Device(ConnectionRecord* connection);
};

class Type4Model final : public StandInModel {
public:
    explicit Type4Model(ConnectionRecord* connection) : StandInModel(connection, 4) {}
};

} // namespace kx
