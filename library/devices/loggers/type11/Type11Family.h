#pragma once

#include "devices/StandIns.h"
#include "devices/loggers/type5series/Type5SeriesModel.h"

#include <cstdint>

// The type-11 collector: a stand-in device for now, on the type-5 series model. The device makes its frame
// format and model and answers every instrument operation with "not supported" (devices/StandIns.h).
namespace kx {

class Type11DeviceState final : public DeviceState {
public:
    using DeviceState::DeviceState;
};

class Type11Device final : public StandInDevice {
public:
    explicit Type11Device(ConnectionRecord* connection);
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
