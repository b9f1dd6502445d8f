#pragma once

#include "core/channels/ChannelRawCount.h"

// The type K thermocouple channel (type 16): a raw-count channel whose counts are EMFs, full scale being
// the EMF of its top temperature (the high value, setting 7, held on the display scale). Its unit is a
// temperature scale; changing the scale converts the low and high values with it.
//
// Settings of its own: 11 the thermocouple setting (u16, 0xFFFF when new; read only). Every other
// number is the raw-count channel's.
namespace kx {

class ThermocoupleChannel : public RawCountChannel {
public:
    explicit ThermocoupleChannel(ConnectionRecord* connection);

    bool ReadValue(uint16_t* status, double* value, uint32_t raw, const ChannelCompanion* companion) override;
    bool ConvertToUnit(double& value, uint16_t unit) override;
    bool BuildDisplayTable(uint8_t* buffer, uint32_t& size, uint16_t selector) override;
    bool ValueToCount(uint16_t* count, uint16_t* roundedCount, double value, uint16_t scale, bool useTable) override;
    bool GetChannelRange(double* low, double* high, uint16_t scale) override;
    uint16_t GetChannelType() const override { return kChannelThermocouple; }
    bool SupportsUnit(uint16_t unit) const override;
    bool SetUnit(uint16_t unit) override;
    uint32_t GetSetting(uint32_t number, void* out) const override;
    bool PutSetting(uint32_t number, const void* value) override;
    SettingType TypeOfSetting(uint32_t number) const override {
        return number == 11 ? SettingType::kU16 : RawCountChannel::TypeOfSetting(number);
    }

    // "K" and the top temperature in whole degrees Celsius ("K1200", "K1372").
    bool GetProbeName(char* buffer, uint32_t capacity) const;

    // The temperature of a count (no offset or shift applied), on the display scale, in whole degrees.
    // Flags: bit 0 over range (the value is then the top temperature), bit 15 a negative or unusable EMF
    // (the value is then 0).
    bool TemperatureOfCount(uint16_t* flags, double& value, uint64_t count) const;

    // The top temperature in Celsius and its EMF; false when the top is not above 0 °C.
    bool TopEmf(double& emf) const;

private:
    uint16_t thermocoupleSetting_ = 0xFFFF;
};

// The temperature of a raw value: count = first index + (raw shifted left by the shift), EMF = count x
// top EMF / full scale, then the inverse function of its range.
bool ThermocoupleToTemperature(const ThermocoupleChannel& channel, uint16_t* flags, double& value, uint32_t raw);

// The count of a temperature on a scale: full scale (by the selector: with or without the table) x its
// EMF / the top EMF, truncated (first) and rounded (second). False for a temperature below 0 °C, a scale
// that is not a temperature, or a top not above 0 °C.
bool ScaleThermocoupleCount(const ThermocoupleChannel& channel, uint16_t* first, uint16_t* second, double temperature,
                            uint16_t scale, bool useTable);

} // namespace kx
