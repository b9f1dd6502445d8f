#pragma once

#include "devices/StandIns.h"

// The logger families of types 2 and 4. Stand-ins for now: the devices make their frame format and model
// and answer every instrument operation with "not supported" (devices/StandIns.h). When built, type 2
// overrides GetInfo, the reply trims, VerifyChecksum, PrepareReply, AppendChecksum, AppendChecksumIf,
// AddToReadBuffer and the cache step of the block engine (FindCachedReply).
namespace kx {

class Type2DeviceState final : public DeviceState {
public:
    using DeviceState::DeviceState;
};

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

class Type2Model final : public StandInModel {
public:
    explicit Type2Model(ConnectionRecord* connection) : StandInModel(connection, 2) {}
};

class Type4Model final : public StandInModel {
public:
    explicit Type4Model(ConnectionRecord* connection) : StandInModel(connection, 4) {}
};

} // namespace kx
