/*
 * Turns counts and temperatures into values and into the byte codes that instruments display.
 * Fixed tables are compiled in and handed out by index or copied out as bytes. For computed
 * tables, FillDisplayTable asks its callback for the value of each step and passes it to one of
 * two encoders, each writing two bytes. InterpolatePoint works separately, on the pairs of one
 * calibration point. Nothing here keeps state between calls.
 */
#include "core/channels/CalibrationTables.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/TemperatureUnits.h"
#include "platform/ByteOrder.h"

#include <cmath>
#include <cstring>

namespace kx {

namespace {

#define KX_SENSOR_TABLES
// The same include file supplies this table and both curves; the macro defined around each
// inclusion picks the part wanted, so it must be undefined again before the next one.
constexpr int16_t kSensorTables[16][kSensorTableSteps] = {
#include "core/channels/SensorTables.inc"
};
#undef KX_SENSOR_TABLES

#define KX_SIMPLE_CURVE_CELSIUS
constexpr uint16_t kCurveCelsius[kSimpleCurveBytes / 2] = {
#include "core/channels/SensorTables.inc"
};
#undef KX_SIMPLE_CURVE_CELSIUS

#define KX_SIMPLE_CURVE_FAHRENHEIT
constexpr uint16_t kCurveFahrenheit[kSimpleCurveBytes / 2] = {
#include "core/channels/SensorTables.inc"
};
#undef KX_SIMPLE_CURVE_FAHRENHEIT

// Takes one decimal digit: Digit(1234, 100) is 12 % 10 = 2. The value must not be negative,
// because % keeps the sign and the cast would wrap it; EncodeDisplayB passes the magnitude.
uint8_t Digit(long long value, long long place) {
    return static_cast<uint8_t>((value / place) % 10);
}

} // namespace

const int16_t* GetSensorTable(uint32_t index) {
    return index < 16 ? kSensorTables[index] : nullptr;
}

// Compares addresses, not contents, so a copy of a sensor table is not recognised.
uint16_t SensorTableIndex(const int16_t* table) {
    for (uint16_t index = 0; index < 16; ++index) {
        if (table == kSensorTables[index]) {
            return index;
        }
    }
    return 0xFFFF;
}

bool GetSimpleChannelCurve(uint8_t* destination, uint32_t& size, uint16_t encoding) {
    size = kSimpleCurveBytes;
    // The size query is answered before the encoding is looked at, so it succeeds for an unknown
    // encoding too.
    if (destination == nullptr) {
        return true;
    }
    const uint16_t* curve = encoding == 1 ? kCurveCelsius : (encoding == 2 ? kCurveFahrenheit : nullptr);
    if (curve == nullptr) {
        std::memset(destination, 0, kSimpleCurveBytes);
        return false;
    }
    for (uint32_t i = 0; i < kSimpleCurveBytes / 2; ++i) {
        platform::StoreLE16(destination + 2 * i, curve[i]);
    }
    return true;
}

uint8_t DisplayUnitNibble(uint16_t scale) {
    // The Fahrenheit bit is tested first and wins when both bits are set: scale 3 gives 0xF.
    if ((scale & 0x2) != 0) {
        return 0xF;
    }
    return (scale & 0x1) != 0 ? 0xC : 0xE;
}

void EncodeDisplayA(double value, uint8_t unitNibble, uint8_t* out) {
    // The instruments read this form as it stands, negative and three-digit entries included, so it is
    // kept byte for byte. The arithmetic runs in whole tenths, so that no binary rounding of a decimal
    // tenth (23.3 -> 23.2999...) can change a digit.
    const double limited = value >= -99.0 ? (value <= 299.0 ? value : 299.0) : -99.0; // not a number reads as -99
    // The branch is chosen before rounding. 23.34 becomes 233 tenths and 123.6 becomes 1240, but
    // 99.96 rounds up to 1000 tenths and so takes the three-digit symbol below.
    const long long tenths = limited < 100.0 ? std::llround(RoundToDecimals(limited, 1) * 10.0)
                                             : std::llround(RoundToDecimals(limited, 0)) * 10;
    const long long tens = tenths / 100; // trunc(v x 0.1), toward zero
    uint8_t first;
    if (tenths <= -100) {
        first = 0xC0;
    } else if (tenths < 0) {
        first = 0xB0;
    } else if (tenths >= 2000) {
        first = 0xE0;
    } else if (tenths >= 1000) {
        first = 0xD0;
    } else if (tenths >= 100) {
        first = static_cast<uint8_t>(tens << 4);
    } else {
        first = 0xA0;
    }
    // For 124 (1240 tenths) tens is 12, leaving 40: units 4, tenth 0, bytes 0xD4 and 0x0C in
    // Celsius. For -12.3 the division truncates toward zero, leaving units -2 and tenth -3; ORing
    // 0xFE into 0xC0 gives 0xFE, and the second byte is 0xDC.
    const long long rest = tenths - tens * 100; // r = v - 10q, in tenths
    const long long units = rest / 10;          // trunc(r)
    const long long tenth = rest - units * 10;  // (r - trunc(r)) x 10
    out[0] = static_cast<uint8_t>(first | static_cast<uint8_t>(units));
    out[1] = static_cast<uint8_t>((static_cast<uint8_t>(tenth) << 4) | (unitNibble & 0xF));
}

void EncodeDisplayB(double value, int precision, bool countingForm, uint8_t* out) {
    // A precision below 1 does not scale, though a negative one still reaches the rounding.
    const double m = precision > 0 ? PowerOfTen(precision) : 1.0;
    double scaled = RoundToDecimals(value, precision) * m;
    // The limit applies to the scaled number, so with precision 1 the largest value shown is
    // 999.9. It also keeps llround within its range.
    scaled = scaled >= -999.0 ? (scaled <= 9999.0 ? scaled : 9999.0) : -999.0; // not a number reads as -999
    const long long e = std::llround(scaled);
    const long long a = e < 0 ? -e : e;
    uint8_t high = static_cast<uint8_t>((Digit(a, 1000) << 4) | Digit(a, 100));
    uint8_t low = static_cast<uint8_t>((Digit(a, 10) << 4) | Digit(a, 1));
    if (e < 0) {
        // -123 gives 0xF1 0x23, and -5 gives 0xEF 0x05: the tens zero of a negative number is not
        // blanked.
        high = Digit(a, 100) != 0 ? static_cast<uint8_t>(0xF0 | Digit(a, 100)) : 0xEF;
    } else if (Digit(a, 1000) == 0) {
        high = static_cast<uint8_t>(0xE0 | Digit(a, 100));
        if (Digit(a, 100) == 0) {
            high = 0xEE;
            // With precision 0, 5 becomes 0xEE 0xE5. With precision 1, 0.5 also scales to 5 but
            // stays 0xEE 0x05, keeping the zero before the decimal place.
            if (!countingForm && precision == 0 && Digit(a, 10) == 0) {
                low = static_cast<uint8_t>(0xE0 | Digit(a, 1));
            }
        }
    }
    out[0] = high;
    out[1] = low;
}

void FillDisplayTable(uint8_t* buffer, const DisplayTableFormat& format,
                      const std::function<double(uint32_t step)>& valueOfStep) {
    for (uint32_t step = 0; step < kSensorTableSteps; ++step) {
        const double value = valueOfStep(step);
        if (format.encodingA) {
            EncodeDisplayA(value, format.unitNibble, buffer + 2 * step);
        } else {
            EncodeDisplayB(value, format.precision, format.countingForm, buffer + 2 * step);
        }
    }
}

bool InterpolatePoint(ConnectionRecord* connection, double& result, uint32_t count, const CalibrationPoint* point) {
    // The stored pair count is capped at the array's size, so a larger one cannot lead the loop
    // past the pairs.
    const int pairs = point == nullptr ? 0
                                       : (point->pairCount < CalibrationPoint::kMaxPairs ? point->pairCount
                                                                                         : CalibrationPoint::kMaxPairs);
    if (pairs == 0) {
        ReportError(connection, kErrorTableEntryNotFound);
        result = count >= 128 ? 101.0 : -1.0;
        return false;
    }
    const CalibrationPoint::Pair* below = nullptr;
    const CalibrationPoint::Pair* above = nullptr;
    // The pairs may be in any order: one pass finds the nearest neighbour on each side. Where a
    // count occurs twice, the first pair holding it is used.
    for (int i = 0; i < pairs; ++i) {
        const CalibrationPoint::Pair& pair = point->pairs[i];
        if (pair.count == count) {
            result = pair.value;
            return true;
        }
        if (pair.count < count && (below == nullptr || pair.count > below->count)) {
            below = &pair;
        }
        if (pair.count > count && (above == nullptr || pair.count < above->count)) {
            above = &pair;
        }
    }
    if (below == nullptr) {
        result = 100.0;
    } else if (above == nullptr) {
        result = 0.0;
    } else {
        // Pairs (100, 20.0) and (200, 40.0) at count 150 give 20 + 50 * 20 / 100 = 30. The divisor
        // cannot be 0, since below lies strictly under the count and above strictly over it.
        result = below->value +
                 (double(count) - below->count) * (above->value - below->value) / (double(above->count) - below->count);
    }
    return true;
}

} // namespace kx
