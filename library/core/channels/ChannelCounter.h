#pragma once

#include "core/channels/Channel.h"

// The counting channels (type 4). The rate form turns a count of pulses into a value: count scale
// counts make the high value, divided by the rate divisor, and, given the time span the count was
// taken over, expressed per interval unit. The raw form (mode word 1) shows the counter itself with the
// channel's decimals. For the instrument both derive a multiplier and a shift that bring a count into 16
// bits (ComputeRateFactor).
//
// Settings of their own: 7 count scale (u32; 0 is stored as 1), 8 multiplier (u16; 0 reads and is stored
// as 1), 9 shift (u16), 10 averaging count (u32), 11 high value (f64, the value of the full count), 12
// interval unit in seconds (u32), 13 its code (u16: 0 = 1 s, 1 = 60 s, 2 = 3600 s, 3 = 86400 s; any other
// unit reads 0xFFFF, and writing another code stores the unknown unit), 14 rate divisor (f64), 15 shift of
// the raw form (u16), 16 counter width in bytes (u16), 17 memory interval unit in seconds (u32), 18 its
// code (u16, as 13). Writing 7 or 10 to 14 recomputes the multiplier and the shift.
namespace kx {

class CounterChannel : public Channel {
public:
    CounterChannel(ConnectionRecord* connection, bool rawForm);

    // The companion, when given, carries the time span in seconds the count was taken over (value) and
    // the counter's bit count (bits, which masks the count).
    bool ReadValue(uint16_t* status, double* value, uint32_t raw, const ChannelCompanion* companion) override;
    bool BuildDisplayTable(uint8_t* buffer, uint32_t& size, uint16_t selector) override;
    bool ValueToCount(uint16_t* count, uint16_t* roundedCount, double value, uint16_t scale, bool useTable) override;
    bool GetNativeRange(double* low, double* high, uint16_t scale) override;
    bool GetChannelRange(double* low, double* high, uint16_t scale) override;
    bool GetRangeForward(double* low, double* high, uint16_t scale) override;
    void GetUnitSymbol(char* buffer) const override;
    uint16_t GetChannelType() const override { return kChannelCounter; }
    bool SupportsUnit(uint16_t unit) const override;
    uint32_t GetSetting(uint32_t number, void* out) const override;
    bool PutSetting(uint32_t number, const void* value) override;
    SettingType TypeOfSetting(uint32_t number) const override;

    // The multiplier and shift for 16-bit counts: g = count scale x high value / rate divisor (1 when 0),
    // divided by the interval unit in seconds (1 for none or an unknown unit) and multiplied by the
    // averaging count (1 when 0). From g = 256 on: shift = trunc(log2(65535 / g)) (0 at least) and
    // multiplier = trunc(2^shift x g / 255 + 0.5) (1 to 65535); below that 1 and 0.
    void ComputeRateFactor();

    // Scale a count for the instrument and back. Properties 1 to 15: up multiplies by the multiplier and
    // shifts right by the shift, down shifts left and divides (the remainder answered beside it); the raw
    // form shifts by its own shift alone, left going up and right going down. Property 16 leaves the value;
    // any other property fails. Results are kept within 32 bits.
    bool ScaleCountUp(uint32_t& value, uint32_t property) const;
    bool ScaleCountDown(uint32_t& value, uint32_t property, uint32_t* remainder) const;

    bool RawForm() const { return rawForm_; }

private:
    double RateDivisor() const { return divisor_ != 0.0 ? divisor_ : 1.0; }
    bool ValueOfCount(uint16_t* status, double& value, uint64_t count, const ChannelCompanion* companion) const;
    double RawTop() const;

    bool rawForm_;
    uint32_t countScale_ = 1;
    uint16_t multiplier_ = 1;
    uint16_t shift_ = 0;
    uint32_t averaging_ = 0;
    double highValue_ = 0.0;
    uint32_t intervalUnit_ = 1;
    double divisor_ = 0.0;
    uint16_t rawShift_ = 0;
    uint16_t width_ = 2;
    uint32_t memoryIntervalUnit_ = 1;
};

// Logging parameters derived from a counting channel.
struct LoggingSetup {
    // How many halvings bring a count to r or below, r = 65535 x (memory interval unit x rate divisor) /
    // (count scale x high value) when both products are non-zero, else 65535 (at most 32).
    static uint32_t FillRatioShift(const CounterChannel& channel, uint32_t value);
};

} // namespace kx
