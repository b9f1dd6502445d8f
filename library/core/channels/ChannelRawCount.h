#pragma once

#include "core/channels/Channel.h"

// The raw-count channel (type 1), also called the linear channel: a value is the straight line between
// the low value at count 0 and the high value at the full-scale count, rounded to the precision.
//
// Settings of its own: 7 high value (f64), 8 bit 0 of the flag word (read: answered as the result, 0 or
// 1, nothing written; write: a u32, non-zero sets it), 9 raw width in bytes (u16), 10 low value (f64).
namespace kx {

class RawCountChannel : public Channel {
public:
    explicit RawCountChannel(ConnectionRecord* connection);

    bool ReadValue(uint16_t* status, double* value, uint32_t raw, const ChannelCompanion* companion) override;
    bool BuildDisplayTable(uint8_t* buffer, uint32_t& size, uint16_t selector) override;
    bool ValueToCount(uint16_t* count, uint16_t* roundedCount, double value, uint16_t scale, bool useTable) override;
    bool GetNativeRange(double* low, double* high, uint16_t scale) override;
    uint32_t GetMaxRaw(uint16_t bits, bool useTable) const override;
    bool GetChannelRange(double* low, double* high, uint16_t scale) override;
    bool GetRangeForward(double* low, double* high, uint16_t scale) override;
    void GetUnitSymbol(char* buffer) const override;
    uint16_t GetChannelType() const override { return kChannelRawCount; }
    bool SupportsUnit(uint16_t unit) const override;
    uint32_t GetSetting(uint32_t number, void* out) const override;
    bool PutSetting(uint32_t number, const void* value) override;
    SettingType TypeOfSetting(uint32_t number) const override;

    double LowValue() const { return low_; }
    double HighValue() const { return high_; }

protected:
    double high_ = 32767.0;
    double low_ = 0.0;
    uint16_t rawWidth_ = 2;
    uint16_t flags_ = 0;
};

// The linear channel's value of a count: low + count / full scale x (high - low), rounded to the
// precision, half away from zero; counts below the first index read as count 0. The status (may be null)
// gets bit 0 when the value lies above the high value or the count is at or past the last usable count,
// and bit 2 when the count is at or below the first index. With the high value below the low one the
// value is the low value and 0x20000001 is recorded.
bool LinearChannelValue(const RawCountChannel& channel, uint16_t* status, double& value, uint64_t count);

} // namespace kx
