#pragma once

#include "devices/StandIns.h"
#include "devices/loggers/Type5Family.h"

#include <cstdint>

// The logger families of types 1, 3 and 11. Stand-ins for now: the devices make their frame format and
// model and answer every instrument operation with "not supported" (devices/StandIns.h). When built, type
// 11 overrides GetDataGroup, HasPassword, ClearStatusWord and OnReply, and type 1 GetStateFlags.
namespace kx {

class Type1DeviceState final : public DeviceState {
public:
    using DeviceState::DeviceState;
};

class Type3DeviceState final : public DeviceState {
public:
    using DeviceState::DeviceState;
};

class Type11DeviceState final : public DeviceState {
public:
    using DeviceState::DeviceState;
};

class Type1Device final : public StandInDevice {
public:
    explicit Type1Device(ConnectionRecord* connection);
};

class Type3Device final : public StandInDevice {
public:
    explicit Type3Device(ConnectionRecord* connection);
};

class Type11Device final : public StandInDevice {
public:
    explicit Type11Device(ConnectionRecord* connection);
};

// Holds a further identity beside its own two, made on the same connection with words 0.
class Type1Model final : public StandInModel {
public:
    explicit Type1Model(ConnectionRecord* connection) : StandInModel(connection, 1), extraHeader_(connection) {}

    DeviceModelHeader& ExtraHeader() { return extraHeader_; }

private:
    DeviceModelHeader extraHeader_;
};

class Type3Model final : public StandInModel {
public:
    explicit Type3Model(ConnectionRecord* connection) : StandInModel(connection, 3) {}
};

// A model of the type-5 series.
class Type11Model final : public Type5SeriesModel {
public:
    explicit Type11Model(ConnectionRecord* connection) : Type5SeriesModel(connection, 11) {}
};

} // namespace kx
