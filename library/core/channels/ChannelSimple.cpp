/*
 * Converts one-byte temperature counts by one of two fixed formulas, picked by the encoding word
 * in setting7_. Reading decodes the count on the formula's own scale and then converts to the
 * display scale; ValueToCount runs the same steps backwards. Until setting 7 has been written with
 * 1 or 2, conversions in either direction fail. The range is fixed and needs no encoding.
 */
#include "core/channels/ChannelSimple.h"

#include "core/base/TemperatureUnits.h"
#include "core/channels/CalibrationTables.h"

#include <cmath>
#include <cstring>

namespace kx {

SimpleChannel::SimpleChannel(ConnectionRecord* connection) : Channel(connection) {
    unit_ = StartingTemperatureScale();
}

bool ConvertRawChannelValue(const SimpleChannel& channel, double& value, uint64_t count) {
    uint16_t from = 0;
    if (channel.Encoding() == 1) {
        // Count 128 gives (128 - 88) x 0.5 = 20.0 °C.
        value = (double(count) - 88.0) * 0.5;
        from = kScaleCelsius;
    } else if (channel.Encoding() == 2) {
        // Count 120 gives 120 - 48 = 72 °F.
        value = double(count) - 48.0;
        from = kScaleFahrenheit;
    } else {
        value = 0.0;
        return false;
    }
    return ConvertTemperature(value, channel.GetUnit(), from);
}

bool EncodeRawChannelValue(const SimpleChannel& channel, uint16_t* count, uint16_t* roundedCount, double value,
                           uint16_t scale) {
    const uint16_t encoding = channel.Encoding();
    double c = 0.0;
    bool ok = encoding == 1 || encoding == 2;
    if (ok) {
        const uint16_t from = IsTemperatureScale(scale) ? scale : channel.GetUnit();
        ok = ConvertTemperature(value, encoding == 1 ? kScaleCelsius : kScaleFahrenheit, from);
        // 20.3 °C gives 2 x 20.3 + 88 = 128.6, hence 128 truncated and 129 rounded. The value must
        // already be on the encoding's scale here.
        c = encoding == 1 ? 2.0 * value + 88.0 : value + 48.0;
    }
    if (!ok) {
        // Without a usable formula the sign alone picks an end of the byte range, and the false
        // answer marks the counts as substitutes.
        c = value >= 0.0 ? 255.0 : 0.0;
    }
    // These zeros stand for a c below 0 and also for a NaN, which fails both comparisons.
    uint16_t first = 0;
    uint16_t second = 0;
    if (c > 255.0) {
        first = second = 255;
    } else if (c >= 0.0) {
        first = CountFromDouble(c);
        second = CountFromDouble(std::round(c));
    }
    if (count != nullptr) {
        *count = first;
    }
    if (roundedCount != nullptr) {
        *roundedCount = second;
    }
    return ok;
}

bool GetSimpleChannelRange(double* low, double* high, uint16_t scale) {
    double lowValue = -40.0;
    double highValue = 72.0;
    // Both ends are converted before either output is written, so a failure leaves the caller's
    // values alone. On the Fahrenheit scale the range is -40.0 to 161.6.
    if (!ConvertTemperature(lowValue, scale, kScaleCelsius) || !ConvertTemperature(highValue, scale, kScaleCelsius)) {
        return false;
    }
    if (low != nullptr) {
        *low = RoundToDecimals(lowValue, 1);
    }
    if (high != nullptr) {
        *high = RoundToDecimals(highValue, 1);
    }
    return true;
}

bool SimpleChannel::ReadValue(uint16_t*, double* value, uint32_t raw, const ChannelCompanion*) {
    double result = 0.0;
    // The status parameter is unnamed because this channel reports no range bits.
    const bool ok = ConvertRawChannelValue(*this, result, CountOf(raw));
    if (value != nullptr) {
        *value = result;
    }
    return ok;
}

bool SimpleChannel::ConvertToUnit(double& value, uint16_t unit) {
    // The value is taken to be on the display scale, unit_, and is converted in place.
    return SupportsUnit(unit) && ConvertTemperature(value, unit, unit_);
}

bool SimpleChannel::BuildDisplayTable(uint8_t* buffer, uint32_t& size, uint16_t) {
    return GetSimpleChannelCurve(buffer, size, setting7_);
}

bool SimpleChannel::ValueToCount(uint16_t* count, uint16_t* roundedCount, double value, uint16_t scale, bool) {
    return EncodeRawChannelValue(*this, count, roundedCount, value, scale);
}

bool SimpleChannel::GetNativeRange(double* low, double* high, uint16_t scale) {
    return GetSimpleChannelRange(low, high, scale);
}

bool SimpleChannel::GetChannelRange(double* low, double* high, uint16_t scale) {
    return GetSimpleChannelRange(low, high, scale);
}

void SimpleChannel::GetUnitSymbol(char* buffer) const {
    buffer[0] = '\0';
}

bool SimpleChannel::SupportsUnit(uint16_t unit) const {
    return IsTemperatureScale(unit);
}

bool SimpleChannel::SetSetting7(uint16_t value) {
    // The starting value 0xFFFF is refused too, so the unset state cannot be restored through this
    // method.
    if (value != 1 && value != 2) {
        return false;
    }
    setting7_ = value;
    return true;
}

uint32_t SimpleChannel::GetSetting(uint32_t number, void* out) const {
    return number == 7 ? SettingOut(out, setting7_) : Channel::GetSetting(number, out);
}

bool SimpleChannel::PutSetting(uint32_t number, const void* value) {
    if (number != 7) {
        return Channel::PutSetting(number, value);
    }
    return value != nullptr && SetSetting7(SettingIn<uint16_t>(value));
}

} // namespace kx
