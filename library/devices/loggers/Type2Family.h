#pragma once

#include "devices/StandIns.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "devices/loggers/type2/Type2Model.h"

// The logger families of types 2 and 4. Type 2 has its model and its device state (loggers/type2/); its
// device is still a stand-in that makes its frame format and model and answers every instrument operation
// with "not supported" (devices/StandIns.h). When built, the type-2 device overrides GetInfo, the reply
// trims, VerifyChecksum, PrepareReply, AppendChecksum, AppendChecksumIf, AddToReadBuffer and the cache step
// of the block engine (FindCachedReply). Type 4 is a stand-in throughout.
namespace kx {

class Type4DeviceState final : public DeviceState {
public:
    using DeviceState::DeviceState;
};

class Type2Device final : public StandInDevice {
public:
    explicit Type2Device(ConnectionRecord* connection);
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
