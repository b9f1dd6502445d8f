#pragma once

#include "core/channels/Channel.h"

// The simple one-byte temperature channel (type 8, the probe-table kinds): a raw byte is half degrees
// Celsius from -44 °C (encoding 1) or whole degrees Fahrenheit from -48 °F (encoding 2). The instrument
// shows it through one of two fixed curves (GetSimpleChannelCurve).
//
// Setting 7 is its encoding word (u16, 0xFFFF when new): only 1 or 2 can be written.
namespace kx {

class SimpleChannel : public Channel {
public:
    explicit SimpleChannel(ConnectionRecord* connection);

    bool ReadValue(uint16_t* status, double* value, uint32_t raw, const ChannelCompanion* companion) override;
    bool ConvertToUnit(double& value, uint16_t unit) override;
    bool BuildDisplayTable(uint8_t* buffer, uint32_t& size, uint16_t selector) override;
    bool ValueToCount(uint16_t* count, uint16_t* roundedCount, double value, uint16_t scale, bool useTable) override;
    bool GetNativeRange(double* low, double* high, uint16_t scale) override;
    bool GetChannelRange(double* low, double* high, uint16_t scale) override;
    void GetUnitSymbol(char* buffer) const override;
    uint16_t GetChannelType() const override { return kChannelTemperature; }
    bool SupportsUnit(uint16_t unit) const override;
    bool SetSetting7(uint16_t value) override;
    uint32_t GetSetting(uint32_t number, void* out) const override;
    bool PutSetting(uint32_t number, const void* value) override;
    SettingType TypeOfSetting(uint32_t number) const override {
        return number == 7 ? SettingType::kU16 : Channel::TypeOfSetting(number);
    }

    uint16_t Encoding() const { return setting7_; }
};

// The value of a count on the channel's display scale: encoding 1 (count - 88) x 0.5 °C, encoding 2
// count - 48 °F. Any other encoding: 0.0 and false.
bool ConvertRawChannelValue(const SimpleChannel& channel, double& value, uint64_t count);

// The count of a value on a scale (any scale but 1, 2 and 8 means the display scale): 2 v + 88 (v in
// Celsius) or v + 48 (v in Fahrenheit), truncated into the first output and rounded into the second,
// both 0 below 0 and 255 above 255. Any other encoding: both 255 for a value of 0 or more, else 0; false.
bool EncodeRawChannelValue(const SimpleChannel& channel, uint16_t* count, uint16_t* roundedCount, double value,
                           uint16_t scale);

// The fixed range -40 °C to 72 °C on a scale, rounded to one decimal.
bool GetSimpleChannelRange(double* low, double* high, uint16_t scale);

} // namespace kx
