/*
 * Holds the compiled-in sensor tables and simple channel curves, turns numbers into two-byte
 * display codes and interpolates calibration points. FillDisplayTable passes the value of each
 * step to EncodeDisplayA or EncodeDisplayB, which limit and round it and then split it into
 * nibbles with Digit; nibbles above 9 are symbols, not decimal digits. InterpolatePoint stands
 * apart from these and reports to the connection only when a point has no pairs. Nothing here
 * keeps state between calls.
 */
#include "core/CalibrationTables.h"

#include "core/ErrorCodes.h"
#include "core/ErrorReport.h"
#include "core/TemperatureUnits.h"

#include <cmath>
#include <cstring>

namespace kx {

namespace {

#define KX_SENSOR_TABLES
// One include file serves all three tables, and the macro defined before it selects the part. Each
// macro must be undefined again before the next include.
constexpr int16_t kSensorTables[16][kSensorTableSteps] = {
#include "core/SensorTables.inc"
};
#undef KX_SENSOR_TABLES

#define KX_SIMPLE_CURVE_CELSIUS
constexpr uint16_t kCurveCelsius[kSimpleCurveBytes / 2] = {
#include "core/SensorTables.inc"
};
#undef KX_SIMPLE_CURVE_CELSIUS

#define KX_SIMPLE_CURVE_FAHRENHEIT
constexpr uint16_t kCurveFahrenheit[kSimpleCurveBytes / 2] = {
#include "core/SensorTables.inc"
};
#undef KX_SIMPLE_CURVE_FAHRENHEIT

// The value must not be negative, since % keeps the sign; callers pass magnitudes. Digit(273, 10)
// is 27 % 10 = 7.
uint8_t Digit(long long value, long long place) {
    return static_cast<uint8_t>((value / place) % 10);
}

} // namespace

const int16_t* GetSensorTable(uint32_t index) {
    return index < 16 ? kSensorTables[index] : nullptr;
}

// Compares addresses, not contents, so a copy of a table answers 0xFFFF.
uint16_t SensorTableIndex(const int16_t* table) {
    for (uint16_t index = 0; index < 16; ++index) {
        if (table == kSensorTables[index]) {
            return index;
        }
    }
    return 0xFFFF;
}

// The size is set on every path. A null destination asks for the size alone and succeeds whatever
// the encoding; any other must hold kSimpleCurveBytes bytes, which are zeroed when the encoding is
// unknown.
bool GetSimpleChannelCurve(uint8_t* destination, uint32_t& size, uint16_t encoding) {
    size = kSimpleCurveBytes;
    if (destination == nullptr) {
        return true;
    }
    const uint16_t* curve = encoding == 1 ? kCurveCelsius : (encoding == 2 ? kCurveFahrenheit : nullptr);
    if (curve == nullptr) {
        std::memset(destination, 0, kSimpleCurveBytes);
        return false;
    }
    // Written low byte first whatever the host's byte order: 0x1234 becomes 0x34, 0x12.
    for (uint32_t i = 0; i < kSimpleCurveBytes / 2; ++i) {
        destination[2 * i] = static_cast<uint8_t>(curve[i] & 0xFF);
        destination[2 * i + 1] = static_cast<uint8_t>(curve[i] >> 8);
    }
    return true;
}

// Bit 0x2 is tested first and wins when both low bits are set; scale 8 has neither and gives 0xE.
uint8_t DisplayUnitNibble(uint16_t scale) {
    if ((scale & 0x2) != 0) {
        return 0xF;
    }
    return (scale & 0x1) != 0 ? 0xC : 0xE;
}

// With unit nibble 0xC, 23.4 becomes 0x23 0x4C, 5.6 becomes 0xA5 0x6C, -12 becomes 0xC1 0x2C and
// 250 becomes 0xE5 0x0C.
void EncodeDisplayA(double value, uint8_t unitNibble, uint8_t* out) {
    const double limited = value >= -99.0 ? (value <= 299.0 ? value : 299.0) : -99.0; // not a number reads as -99
    // In tenths, or in whole units from 100 up and from -10 down, where the symbol takes the first place.
    double v = RoundToDecimals(limited, 1);
    // Tested on the rounded value: 99.96 rounds to 100.0 and must take the whole form, as its 1000
    // tenths would not fit three digits.
    const bool whole = v >= 100.0 || v <= -10.0;
    if (whole) {
        // Rounds the limited value again, not the tenths: 150.46 gives 150, while going through
        // 150.5 could give 151.
        v = RoundToDecimals(limited, 0);
    }
    const long long magnitude = std::llround(std::fabs(whole ? v : v * 10.0));
    uint8_t first;
    if (whole) {
        first = v < 0.0 ? 0xC : (v >= 200.0 ? 0xE : 0xD);
    } else if (v < 0.0) {
        first = 0xB;
    } else {
        first = v >= 10.0 ? Digit(magnitude, 100) : 0xA;
    }
    // Whole units: tens and units follow the symbol. Tenths: units and the tenth follow.
    const uint8_t second = Digit(magnitude, 10);
    const uint8_t third = Digit(magnitude, 1);
    out[0] = static_cast<uint8_t>((first << 4) | second);
    out[1] = static_cast<uint8_t>((third << 4) | (unitNibble & 0xF));
}

// The decimal point is not part of the code: 12.34 at precision 2 is scaled to 1234 and becomes
// 0x12 0x34.
void EncodeDisplayB(double value, int precision, bool countingForm, uint8_t* out) {
    const double m = precision > 0 ? PowerOfTen(precision) : 1.0;
    double scaled = RoundToDecimals(value, precision) * m;
    scaled = scaled >= -999.0 ? (scaled <= 9999.0 ? scaled : 9999.0) : -999.0; // not a number reads as -999
    const long long e = std::llround(scaled);
    const long long a = e < 0 ? -e : e;
    uint8_t high = static_cast<uint8_t>((Digit(a, 1000) << 4) | Digit(a, 100));
    uint8_t low = static_cast<uint8_t>((Digit(a, 10) << 4) | Digit(a, 1));
    if (e < 0) {
        // The limit of -999 keeps the thousands place free for the sign: -245 becomes 0xF2 0x45
        // and -45 becomes 0xEF 0x45.
        high = Digit(a, 100) != 0 ? static_cast<uint8_t>(0xF0 | Digit(a, 100)) : 0xEF;
    } else if (Digit(a, 1000) == 0) {
        high = static_cast<uint8_t>(0xE0 | Digit(a, 100));
        if (Digit(a, 100) == 0) {
            high = 0xEE;
            // At precision 0, 7 becomes 0xEE 0xE7, but 0xEE 0x07 in the counting form; 345 becomes
            // 0xE3 0x45 in both.
            if (!countingForm && precision == 0 && Digit(a, 10) == 0) {
                low = static_cast<uint8_t>(0xE0 | Digit(a, 1));
            }
        }
    }
    out[0] = high;
    out[1] = low;
}

// The buffer must hold two bytes for each of the kSensorTableSteps steps.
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
    // The count is capped at kMaxPairs so that the loop stays inside the array; a null point
    // counts as having no pairs.
    const int pairs = point == nullptr ? 0
                                       : (point->pairCount < CalibrationPoint::kMaxPairs ? point->pairCount
                                                                                         : CalibrationPoint::kMaxPairs);
    if (pairs == 0) {
        ReportError(connection, kErrorTableEntryNotFound);
        // The stand-by results lie outside 0 to 100, on the side that the count points to.
        result = count >= 128 ? 101.0 : -1.0;
        return false;
    }
    const CalibrationPoint::Pair* below = nullptr;
    const CalibrationPoint::Pair* above = nullptr;
    // The pairs may be in any order: the scan keeps the nearest one on each side, and an exact
    // match ends it at once.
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
    // Beyond the pairs nothing is extrapolated: a count below all of them gives 100, one above all
    // of them gives 0, and both count as success.
    if (below == nullptr) {
        result = 100.0;
    } else if (above == nullptr) {
        result = 0.0;
    } else {
        // Between (100, 80.0) and (200, 30.0), count 150 gives 80 + 50 * -50 / 100 = 55. The
        // divisor cannot be zero, as the two counts lie on either side of the one sought.
        result = below->value +
                 (double(count) - below->count) * (above->value - below->value) / (double(above->count) - below->count);
    }
    return true;
}

} // namespace kx
