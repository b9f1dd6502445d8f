/*
 * Converts raw counts to values along a straight line and back, and exposes the line's ends, raw
 * width and flag as settings 7 to 10. Reading, the display table and the channel range go through
 * LinearChannelValue, which takes the line's ends and the count limits from the channel.
 * ValueToCount inverts the line against GetMaxRaw instead, so flag bit 0 changes its result. The
 * conversions read the fields directly, so a written setting takes effect at the next call.
 */
#include "core/channels/ChannelRawCount.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/CalibrationTables.h"

#include <cmath>
#include <cstring>

namespace kx {

RawCountChannel::RawCountChannel(ConnectionRecord* connection) : Channel(connection) {
    unit_ = kUnitRawCounts;
}

bool LinearChannelValue(const RawCountChannel& channel, uint16_t* status, double& value, uint64_t count) {
    // Equal ends pass this test and give a span of 0, so any count then reads as the low value.
    if (channel.HighValue() < channel.LowValue()) {
        value = channel.LowValue();
        ReportError(channel.Connection(), kErrorGeneral);
        return false;
    }
    if (count < channel.FirstIndex()) {
        count = 0;
    }
    // A full scale of 0 would divide by zero, so the fraction is then 0 and the low value results.
    // With low 10, high 20 and full scale 200, count 50 gives 10 + 0.25 x 10 = 12.5.
    const double fullScale = channel.FullScaleCount();
    const double span = channel.HighValue() - channel.LowValue();
    value = RoundToDecimals(channel.LowValue() + (fullScale > 0.0 ? double(count) / fullScale : 0.0) * span,
                            channel.Precision());
    // Bits are only added, so the caller must start with a cleared status. The count tested here
    // is the one already set to 0 when below the first index.
    if (status != nullptr) {
        if (value > channel.HighValue() || count >= channel.LastUsableCount()) {
            *status |= kStatusAboveRange;
        }
        if (count <= channel.FirstIndex()) {
            *status |= kStatusBelowRange;
        }
    }
    return true;
}

bool RawCountChannel::ReadValue(uint16_t* status, double* value, uint32_t raw, const ChannelCompanion*) {
    double result = 0.0;
    const bool ok = LinearChannelValue(*this, status, result, CountOf(raw));
    if (value != nullptr) {
        *value = result;
    }
    return ok;
}

bool RawCountChannel::BuildDisplayTable(uint8_t* buffer, uint32_t& size, uint16_t selector) {
    // Set before the buffer is looked at, so a null buffer can be used to ask for the size.
    size = kDisplayTableBytes;
    if (buffer != nullptr) {
        FillDisplayTable(buffer, {selector != 0, DisplayUnitNibble(unit_), Precision(), false}, [this](uint32_t step) {
            double value = 0.0;
            LinearChannelValue(*this, nullptr, value, step);
            return value;
        });
    }
    return true;
}

bool RawCountChannel::ValueToCount(uint16_t* count, uint16_t* roundedCount, double value, uint16_t, bool useTable) {
    const double n = GetMaxRaw(kOwnBits, useTable);
    // The 1.0 keeps the division below defined when the ends are equal or reversed. With low 0,
    // high 100 and n = 204, value 50 gives c = 102.
    const double span = high_ > low_ ? high_ - low_ : 1.0;
    const double c = n * (value - low_) / span;
    if (count != nullptr) {
        *count = CountFromDouble(c);
    }
    if (roundedCount != nullptr) {
        *roundedCount = CountFromDouble(c + 0.5);
    }
    return true;
}

bool RawCountChannel::GetNativeRange(double* low, double* high, uint16_t) {
    // The signed range of a raw value of the channel's width; widths outside 1 to 4 bytes are taken as
    // the nearest of them.
    const unsigned width = rawWidth_ < 1 ? 1 : (rawWidth_ > 4 ? 4 : rawWidth_);
    // Half of the raw value's span: width 2 gives 2^15 = 32768, hence -32768 to 32767.
    const double half = std::ldexp(1.0, static_cast<int>(8 * width) - 1);
    if (low != nullptr) {
        *low = RoundToDecimals(-half, Precision());
    }
    if (high != nullptr) {
        *high = RoundToDecimals(half - 1.0, Precision());
    }
    return true;
}

uint32_t RawCountChannel::GetMaxRaw(uint16_t bits, bool useTable) const {
    // Bit 0 of the flag word overrides both arguments.
    return (flags_ & 1) != 0 ? 204 : Channel::GetMaxRaw(bits, useTable);
}

bool RawCountChannel::GetChannelRange(double* low, double* high, uint16_t) {
    double value = 0.0;
    if (!LinearChannelValue(*this, nullptr, value, 0)) {
        return false;
    }
    if (low != nullptr) {
        *low = value;
    }
    // The high end is what the last usable count reads as, which need not equal high_;
    // GetRangeForward returns the stored ends unrounded.
    if (!LinearChannelValue(*this, nullptr, value, LastUsableCount())) {
        return false;
    }
    if (high != nullptr) {
        *high = value;
    }
    return true;
}

bool RawCountChannel::GetRangeForward(double* low, double* high, uint16_t) {
    if (low != nullptr) {
        *low = low_;
    }
    if (high != nullptr) {
        *high = high_;
    }
    return true;
}

void RawCountChannel::GetUnitSymbol(char* buffer) const {
    std::strcpy(buffer, "U");
}

bool RawCountChannel::SupportsUnit(uint16_t unit) const {
    return unit == kUnitRawCounts;
}

uint32_t RawCountChannel::GetSetting(uint32_t number, void* out) const {
    switch (number) {
    case 7:
        return SettingOut(out, high_);
    case 8:
        // The flag is the return value itself and out stays untouched, which is why TypeOfSetting
        // says kAnswer.
        return flags_ & 1;
    case 9:
        return SettingOut(out, rawWidth_);
    case 10:
        return SettingOut(out, low_);
    default:
        return Channel::GetSetting(number, out);
    }
}

SettingType RawCountChannel::TypeOfSetting(uint32_t number) const {
    switch (number) {
    case 7:
    case 10:
        return SettingType::kF64;
    case 8:
        return SettingType::kAnswer;
    case 9:
        return SettingType::kU16;
    default:
        return Channel::TypeOfSetting(number);
    }
}

bool RawCountChannel::PutSetting(uint32_t number, const void* value) {
    if (number < 7 || number > 10) {
        return Channel::PutSetting(number, value);
    }
    if (value == nullptr) {
        return false;
    }
    switch (number) {
    case 7:
        high_ = SettingIn<double>(value);
        break;
    case 8:
        // Changes bit 0 alone; the other flag bits keep their state.
        flags_ = static_cast<uint16_t>(SettingIn<uint32_t>(value) != 0 ? flags_ | 1 : flags_ & ~1u);
        break;
    case 9:
        rawWidth_ = SettingIn<uint16_t>(value);
        break;
    // Number 10, the one value the range test above leaves over.
    default:
        low_ = SettingIn<double>(value);
        break;
    }
    return true;
}

} // namespace kx
