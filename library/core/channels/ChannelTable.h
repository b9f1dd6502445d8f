#pragma once

#include "core/channels/Channel.h"
#include "core/channels/SensorTypes.h"

// The temperature channels that read their values from a 256-step sensor table (type 8, forms 1 to 5).
// The fitted sensor is chosen by device code or by letter from the form's sensor set: form 1 the
// single-type set, forms 2 and 3 the twelve-type set, forms 4 and 5 the fourteen-type set. Form 5 looks
// its counts up directly (count k is table step k); the others interpolate across the table.
//
// Settings of its own (read only, answered as the result): 7 whether the sensor letter is "V" or "Z",
// 8 whether it is "M", 9 whether it is "D".
namespace kx {

class TableChannel : public Channel {
public:
    TableChannel(ConnectionRecord* connection, int form);

    bool ReadValue(uint16_t* status, double* value, uint32_t raw, const ChannelCompanion* companion) override;
    bool ConvertToUnit(double& value, uint16_t unit) override;
    bool BuildDisplayTable(uint8_t* buffer, uint32_t& size, uint16_t selector) override;
    bool ValueToCount(uint16_t* count, uint16_t* roundedCount, double value, uint16_t scale, bool useTable) override;
    bool GetNativeRange(double* low, double* high, uint16_t scale) override;
    bool GetChannelRange(double* low, double* high, uint16_t scale) override;
    void GetUnitSymbol(char* buffer) const override;
    uint16_t GetChannelType() const override { return kChannelTemperature; }
    bool SupportsUnit(uint16_t unit) const override;
    uint32_t GetSetting(uint32_t number, void* out) const override;
    SettingType TypeOfSetting(uint32_t number) const override {
        return number >= 7 && number <= 9 ? SettingType::kAnswer : Channel::TypeOfSetting(number);
    }
    // The sensor code selects the sensor of that device code; a code the set does not have is refused.
    bool SetSubcode(uint16_t code) override;

    // Device code and letter of a sensor index of the set (-1: the current one); 0xFFFF and an empty text
    // for an index the set does not have. The destination holds at least 2 bytes.
    uint16_t GetSensorCode(int index) const;
    char* GetSensorLetter(char* destination, int index) const;

    // Select the first index (0 to 15) with that device code or letter; nothing changes when none has it.
    // Re-selecting the current sensor's letter keeps that sensor.
    bool SelectSensorByCode(uint16_t code);
    bool SelectSensorByLetter(const char* text);

    int Form() const { return form_; }
    int SensorIndex() const { return sensorIndex_; }
    const int16_t* Table() const { return table_; }
    bool DirectLookup() const { return form_ == 5; }

    // The table's temperature at a count, in Celsius, not rounded (interpolated or looked up directly).
    double CelsiusOfCount(uint64_t count) const;

private:
    bool Select(int index);

    int form_;
    SensorSet set_;
    int sensorIndex_ = -1;
    const int16_t* table_ = nullptr;
};

// The value of a count on the display scale, rounded to one decimal. Interpolated: e = count / full
// scale x 65535 rounded, step i = e div 257 and fraction (e mod 257) / 257 between table[i] and
// table[i + 1]; the full-scale count reads table[255]. Direct: table[count] below the end count,
// table[255] from it on. The status (may be null) gets bit 0 at or past the end count and bit 2 at or
// below the start count. Without a selected table: 0x20000029, value 0 and false.
bool TableChannelValue(const TableChannel& channel, uint16_t* status, double& value, uint64_t count);

// The inverse: the count whose table value is nearest a value on a scale (1, 2 or 8; any other means
// the display scale). Truncated: the largest count at or below the value; rounded: the nearer of it and
// the next. Below the table: 0 and 0; above it: the full-scale count. Without a table: 0x20000029.
bool TableChannelCount(const TableChannel& channel, uint16_t* count, uint16_t* roundedCount, double value,
                       uint16_t scale);

// Table steps 0 and 255 on a scale, then LimitChannelRange.
bool GetTableChannelRange(const TableChannel& channel, double* low, double* high, uint16_t scale);

// When the channel has option bit 0 set (a probe that stands no more than 125 °C), each given limit is
// lowered to 125 °C (as expressed on the scale) when above it.
void LimitChannelRange(const Channel& channel, double* low, double* high, uint16_t scale);

} // namespace kx
