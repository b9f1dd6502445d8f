#pragma once

#include "devices/StandIns.h"
#include "devices/loggers/Type5Family.h"
#include "devices/loggers/type1/Type1Device.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"

#include <cstdint>

// The logger families of types 1, 3 and 11. Type 1 lives in its own folder (type1/). Types 3 and 11 are
// stand-ins for now: the devices make their frame format and model and answer every instrument operation
// with "not supported" (devices/StandIns.h). When built, type 11 overrides GetDataGroup, HasPassword,
// ClearStatusWord and OnReply.
namespace kx {

class Type3DeviceState final : public DeviceState {
public:
    using DeviceState::DeviceState;
};

class Type11DeviceState final : public DeviceState {
public:
    using DeviceState::DeviceState;
};

class Type3Device final : public StandInDevice {
public:
    explicit Type3Device(ConnectionRecord* connection);
};

class Type11Device final : public StandInDevice {
public:
    explicit Type11Device(ConnectionRecord* connection);
};

class Type3Model final : public StandInModel {
public:
    explicit Type3Model(ConnectionRecord* connection) : StandInModel(connection, 3) {}
};

// A model of the type-5 series that knows its family code and accepts no version yet.
class Type11Model final : public Type5SeriesModel {
public:
    explicit Type11Model(ConnectionRecord* connection) : Type5SeriesModel(connection) {}

    uint32_t GetFamilyCode() override { return 11; }
    // Not supported yet: 0x20000036.
    bool FormatFirmwareVersion(void* record) override;
    // No name yet: an empty text.
    bool GetModelName(char* buffer, uint32_t) override {
        if (buffer != nullptr) {
            buffer[0] = '\0';
        }
        return true;
    }
};

} // namespace kx
