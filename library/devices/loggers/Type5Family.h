#pragma once

#include "devices/StandIns.h"
#include "devices/loggers/type10/Type10Device.h"
#include "devices/loggers/type10/Type10DeviceState.h"
#include "devices/loggers/type10/Type10Model.h"
#include "devices/loggers/type13/Type13Device.h"
#include "devices/loggers/type13/Type13Model.h"
#include "devices/loggers/type13/Type13State.h"

#include <cstdint>

// The logger families of types 5, 9, 10, 13 and 14, and the model base that types 5, 9 and 11 share. Types
// 10, 13 and 14 are built (type10/, type13/). The others are stand-ins for now: the devices make their frame
// format and model and answer every instrument operation with "not supported" (devices/StandIns.h). When
// built, types 5 and 9 override GetDataGroup, HasPassword, ClearStatusWord and OnReply.
namespace kx {

class Type5DeviceState final : public DeviceState {
public:
    using DeviceState::DeviceState;
};

class Type9DeviceState final : public DeviceState {
public:
    using DeviceState::DeviceState;
};

class Type5Device final : public StandInDevice {
public:
    explicit Type5Device(ConnectionRecord* connection);
};

class Type9Device final : public StandInDevice {
public:
    explicit Type9Device(ConnectionRecord* connection);
};

// The model base of types 5, 9 and 11: made with identity words 0, then Init.
class Type5SeriesModel : public StandInModel {
public:
    Type5SeriesModel(ConnectionRecord* connection, uint32_t familyCode) : StandInModel(connection, familyCode) {}

    // The series' own initialisation, run once after construction.
    bool Init();
    bool Initialised() const { return initialised_; }

private:
    bool initialised_ = false;
};

class Type5Model final : public Type5SeriesModel {
public:
    explicit Type5Model(ConnectionRecord* connection) : Type5SeriesModel(connection, 5) {}
};

class Type9Model final : public Type5SeriesModel {
public:
    explicit Type9Model(ConnectionRecord* connection) : Type5SeriesModel(connection, 9) {}
};

} // namespace kx
