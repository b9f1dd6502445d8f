/*
 * Converts temperatures and temperature differences between three scales, gives unit text numbers
 * and rounds to decimals. Absolute values go through Celsius, while differences need at most one
 * factor. Both converters compare the scales before checking them, so an unknown code paired with
 * itself succeeds and leaves the value alone.
 */
#include "core/base/TemperatureUnits.h"

#include <cmath>

namespace kx {

namespace {

constexpr int kMostDecimals = 15;

int LimitDecimals(int decimals) {
    return decimals > kMostDecimals ? kMostDecimals : (decimals < -kMostDecimals ? -kMostDecimals : decimals);
}

} // namespace

bool IsTemperatureScale(uint32_t scale) {
    return scale == kScaleCelsius || scale == kScaleFahrenheit || scale == kScaleKelvin;
}

bool ConvertTemperature(double& value, uint16_t toScale, uint16_t fromScale) {
    if (toScale == fromScale) {
        return true;
    }
    if (!IsTemperatureScale(toScale) || !IsTemperatureScale(fromScale)) {
        return false;
    }
    // For 212 Fahrenheit to Kelvin, celsius becomes 180 * kFahrenheitInverse, about 100, and
    // adding kKelvinOffset gives about 373.15.
    double celsius = value;
    if (fromScale == kScaleFahrenheit) {
        celsius = (value - 32.0) * kFahrenheitInverse;
    } else if (fromScale == kScaleKelvin) {
        celsius = value - kKelvinOffset;
    }
    // Fahrenheit to Kelvin goes through Celsius; Kelvin to Fahrenheit likewise, as (v - Z) x F + 32.
    if (toScale == kScaleCelsius) {
        value = celsius;
    } else if (toScale == kScaleFahrenheit) {
        value = celsius * kFahrenheitFactor + 32.0;
    } else {
        value = celsius + kKelvinOffset;
    }
    return true;
}

bool ConvertTemperatureSpan(double& value, uint16_t toScale, uint16_t fromScale) {
    if (toScale == fromScale) {
        return true;
    }
    if (!IsTemperatureScale(toScale) || !IsTemperatureScale(fromScale)) {
        return false;
    }
    // Celsius and Kelvin degrees are equally large, so a span between them stays as it is; 10
    // degrees Celsius become about 18 Fahrenheit.
    if (toScale == kScaleFahrenheit) {
        value *= kFahrenheitFactor;
    } else if (fromScale == kScaleFahrenheit) {
        value *= kFahrenheitInverse;
    }
    return true;
}

uint32_t UnitTextNumber(uint16_t unit) {
    switch (unit) {
    case kScaleCelsius:
        return 39;
    case kScaleFahrenheit:
        return 40;
    case kScaleRelativeHumidity:
        return 41;
    case kScaleKelvin:
        return 43;
    default:
        return 0;
    }
}

double PowerOfTen(int decimals) {
    return std::pow(10.0, LimitDecimals(decimals));
}

double RoundToDecimals(double value, int decimals) {
    decimals = LimitDecimals(decimals);
    if (decimals >= 0) {
        const double scale = PowerOfTen(decimals);
        return std::round(value * scale) / scale;
    }
    // For -2 decimals the scale is 100: 1250 becomes 12.5, rounds to 13 and gives 1300. Dividing
    // by 100 avoids multiplying by 0.01, which a double cannot hold exactly.
    const double scale = PowerOfTen(-decimals);
    return std::round(value / scale) * scale;
}

} // namespace kx
