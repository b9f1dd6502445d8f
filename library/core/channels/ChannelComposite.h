#pragma once

#include "core/channels/Channel.h"

#include <memory>

// The composite channel (types 1 + 8 + 16): one input that reads as raw counts, as a temperature or as a
// thermocouple, by its selector word (1 the raw-count channel, 16 the thermocouple, any other value the
// temperature channel). Conversions go to the selected sub-channel; settings that shape the input (bits,
// shift, options, range, unit) go to the composite and to all three.
namespace kx {

class CompositeChannel : public Channel {
public:
    // Takes the three sub-channels: raw-count, temperature, thermocouple, in that order.
    CompositeChannel(ConnectionRecord* connection, std::unique_ptr<Channel> rawCount,
                     std::unique_ptr<Channel> temperature, std::unique_ptr<Channel> thermocouple);

    bool ReadValue(uint16_t* status, double* value, uint32_t raw, const ChannelCompanion* companion) override;
    bool ConvertToUnit(double& value, uint16_t unit) override;
    bool BuildDisplayTable(uint8_t* buffer, uint32_t& size, uint16_t selector) override;
    bool ValueToCount(uint16_t* count, uint16_t* roundedCount, double value, uint16_t scale, bool useTable) override;
    uint16_t GetSetting7() const override;
    bool GetNativeRange(double* low, double* high, uint16_t scale) override;
    bool GetChannelRange(double* low, double* high, uint16_t scale) override;
    bool GetRangeForward(double* low, double* high, uint16_t scale) override;
    void GetUnitSymbol(char* buffer) const override;
    uint16_t GetUnit() const override;
    uint16_t GetChannelType() const override;
    uint16_t GetTypeMask() const override { return kChannelComposite; }
    bool SupportsUnit(uint16_t unit) const override;
    void SetSetting2(uint16_t value) override;
    bool SetSetting7(uint16_t value) override;
    void SetBits(uint16_t bits) override;
    void SetShift(uint16_t shift) override;
    void SetRange(uint16_t first, uint16_t last) override;
    bool SetUnit(uint16_t unit) override;
    void SelectSubChannel(uint16_t type) override;
    uint32_t GetSetting(uint32_t number, void* out) const override;
    bool PutSetting(uint32_t number, const void* value) override;
    SettingType TypeOfSetting(uint32_t number) const override;
    // Handed to the temperature sub-channel, whose answer it is; kept only when taken.
    bool SetSubcode(uint16_t code) override;
    void ClearOptions(uint32_t bits) override;
    void SetOptions(uint32_t bits, bool on) override;

    uint16_t Selector() const { return selector_; }
    Channel& SubChannel(int index) const { return *subs_[index]; }

private:
    Channel& Selected() const;

    std::unique_ptr<Channel> subs_[3];
    uint16_t selector_ = kChannelTemperature;
};

} // namespace kx
