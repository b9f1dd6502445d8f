/*
 * Converts between counts and type K temperatures by way of the EMF. Full scale stands for the EMF
 * of the high value, so both directions start from TopEmf, which takes that value from the display
 * scale to Celsius and then to microvolts. Readings, the display table and the channel range go
 * through TemperatureOfCount, while ValueToCount runs the inverse. The polynomials work in
 * Celsius, so scales matter only at either end.
 */
#include "core/channels/ChannelThermocouple.h"

#include "core/base/TemperatureUnits.h"
#include "core/channels/CalibrationTables.h"
#include "core/channels/ProbeMathematics.h"

#include <cmath>
#include <cstdio>

namespace kx {

ThermocoupleChannel::ThermocoupleChannel(ConnectionRecord* connection) : RawCountChannel(connection) {
    // A temperature channel: it starts on the library's temperature scale, not in raw counts.
    unit_ = StartingTemperatureScale();
}

bool ThermocoupleChannel::TopEmf(double& emf) const {
    double top = high_;
    // The conversion comes first because ThermocoupleEmf expects Celsius. A top of 0 °C succeeds
    // there with an EMF of 0, so the last test keeps zero out of the divisor in
    // ScaleThermocoupleCount.
    return ConvertTemperature(top, kScaleCelsius, unit_) && ThermocoupleEmf(emf, top) && emf > 0.0;
}

bool ThermocoupleChannel::TemperatureOfCount(uint16_t* flags, double& value, uint64_t count) const {
    double topEmf = 0.0;
    const double fullScale = FullScaleCount();
    const double emf = TopEmf(topEmf) && fullScale > 0.0 ? double(count) * topEmf / fullScale : NAN;
    // The negated test also catches the NAN set above for an unusable top or full scale; emf < 0.0
    // would let it through.
    if (!(emf >= 0.0)) {
        value = 0.0;
        if (flags != nullptr) {
            *flags |= kStatusNegativeEmf;
        }
        return false;
    }
    if (emf > kTypeKTopEmf) {
        value = high_;
        if (flags != nullptr) {
            *flags |= kStatusAboveRange;
        }
        return false;
    }
    double t = ThermocoupleTemperature(emf);
    ConvertTemperature(t, unit_, kScaleCelsius);
    // Counts past full scale can still lie within the polynomial's span; they read as the top
    // temperature, with no flag and a true result.
    value = RoundToDecimals(t > high_ ? high_ : t, 0);
    return true;
}

bool ThermocoupleToTemperature(const ThermocoupleChannel& channel, uint16_t* flags, double& value, uint32_t raw) {
    return channel.TemperatureOfCount(flags, value, channel.CountOf(raw));
}

bool ScaleThermocoupleCount(const ThermocoupleChannel& channel, uint16_t* first, uint16_t* second, double temperature,
                            uint16_t scale, bool useTable) {
    double topEmf = 0.0;
    double emf = 0.0;
    if (!IsTemperatureScale(scale) || !ConvertTemperature(temperature, kScaleCelsius, scale) ||
        !channel.TopEmf(topEmf) || !ThermocoupleEmf(emf, temperature)) {
        return false;
    }
    // Proportional in EMF, not in temperature: half the top EMF gives half of full scale, and 0 °C
    // gives 0.
    const double c = channel.GetMaxRaw(kOwnBits, useTable) * emf / topEmf;
    if (first != nullptr) {
        *first = CountFromDouble(c);
    }
    if (second != nullptr) {
        *second = CountFromDouble(std::round(c));
    }
    return true;
}

bool ThermocoupleChannel::ReadValue(uint16_t* status, double* value, uint32_t raw, const ChannelCompanion*) {
    double result = 0.0;
    const bool ok = ThermocoupleToTemperature(*this, status, result, raw);
    // Stored on failure too, so the caller then gets 0 or the top temperature.
    if (value != nullptr) {
        *value = result;
    }
    return ok;
}

bool ThermocoupleChannel::ConvertToUnit(double& value, uint16_t unit) {
    return SupportsUnit(unit) && ConvertTemperature(value, unit, unit_);
}

bool ThermocoupleChannel::BuildDisplayTable(uint8_t* buffer, uint32_t& size, uint16_t selector) {
    // Set before the buffer test, so a call with a null buffer still learns the size.
    size = kDisplayTableBytes;
    if (buffer != nullptr) {
        FillDisplayTable(buffer, {selector != 0, DisplayUnitNibble(unit_), Precision(), false}, [this](uint32_t step) {
            double value = 0.0;
            // The result is ignored because a failed step still leaves a value to show. Steps
            // below the first index are drawn as count 0.
            TemperatureOfCount(nullptr, value, step < FirstIndex() ? 0 : step);
            return value;
        });
    }
    return true;
}

bool ThermocoupleChannel::ValueToCount(uint16_t* count, uint16_t* roundedCount, double value, uint16_t scale,
                                       bool useTable) {
    return ScaleThermocoupleCount(*this, count, roundedCount, value, scale, useTable);
}

bool ThermocoupleChannel::GetChannelRange(double* low, double* high, uint16_t scale) {
    double lowValue = 0.0;
    double highValue = 0.0;
    TemperatureOfCount(nullptr, lowValue, 0);
    TemperatureOfCount(nullptr, highValue, LastUsableCount());
    if (!ConvertTemperature(lowValue, scale, unit_) || !ConvertTemperature(highValue, scale, unit_)) {
        return false;
    }
    if (low != nullptr) {
        *low = lowValue;
    }
    if (high != nullptr) {
        *high = highValue;
    }
    return true;
}

bool ThermocoupleChannel::SupportsUnit(uint16_t unit) const {
    return IsTemperatureScale(unit);
}

bool ThermocoupleChannel::SetUnit(uint16_t unit) {
    if (!SupportsUnit(unit)) {
        return false;
    }
    // The low and high values are temperatures on the display scale: they move to the new scale with it.
    if (IsTemperatureScale(unit_)) {
        // Must run before unit_ changes, since unit_ names the scale converted from. Left
        // unconverted, a top of 1200 °C would be taken as 1200 °F, about 649 °C, and full scale
        // would stand for a smaller EMF.
        ConvertTemperature(low_, unit, unit_);
        ConvertTemperature(high_, unit, unit_);
    }
    unit_ = unit;
    return true;
}

uint32_t ThermocoupleChannel::GetSetting(uint32_t number, void* out) const {
    return number == 11 ? SettingOut(out, thermocoupleSetting_) : RawCountChannel::GetSetting(number, out);
}

bool ThermocoupleChannel::PutSetting(uint32_t number, const void* value) {
    return number == 11 ? false : RawCountChannel::PutSetting(number, value);
}

bool ThermocoupleChannel::GetProbeName(char* buffer, uint32_t capacity) const {
    if (buffer == nullptr || capacity == 0) {
        return false;
    }
    double top = high_;
    ConvertTemperature(top, kScaleCelsius, unit_);
    // A top held as 2192 °F gives "K1200".
    std::snprintf(buffer, capacity, "K%.0f", top);
    return true;
}

} // namespace kx
