#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Tables that turn raw counts into values without a formula, and the tables the library computes for
// instruments: the sixteen 256-step sensor tables, the two curves of the simple one-byte channel, the
// 512-byte display tables in their two encodings, and calibration points with their interpolation.
namespace kx {

struct ConnectionRecord;

constexpr int kSensorTableSteps = 256;

// The 256-step table of a sensor-type index (tenths of a degree Celsius, lowest temperature first); null
// for an index of 16 or more.
const int16_t* GetSensorTable(uint32_t index);

// The index of a sensor table, 0xFFFF when the pointer is none of them.
uint16_t SensorTableIndex(const int16_t* table);

// The simple one-byte channel's curve of an encoding (1 Celsius, 2 Fahrenheit): 58 u16 values, written
// little-endian into 116 bytes. The size is always set to 116; a null destination succeeds; any other
// encoding zeroes the 116 bytes and fails.
constexpr uint32_t kSimpleCurveBytes = 116;
bool GetSimpleChannelCurve(uint8_t* destination, uint32_t& size, uint16_t encoding);

// Display tables: 256 entries of two bytes, entry k for table step k, each byte two 4-bit codes, high
// nibble first; 0-9 are digits, 0xA-0xF symbols.
constexpr uint32_t kDisplayTableBytes = 512;

// The unit nibble of encoding A for a display scale: 0xF for Fahrenheit, 0xC for Celsius, 0xE (blank)
// otherwise.
uint8_t DisplayUnitNibble(uint16_t scale);

// Encoding A: a symbol, two digits and the unit, in the form the instruments read. The value is limited
// to -99 .. 299, rounded to the tenth below 100 and to whole units from 100 up. From 0 to 99.9 the entry
// is [tens or 0xA blank][units][tenth][unit]; from 100 up [0xD or 0xE][units][0][unit] (the tens digit
// has no place); a negative value starts from 0xB (above -10) or 0xC and has the low byte of its negative
// units and tenth ORed into the nibbles, so the instrument shows no sign for it.
void EncodeDisplayA(double value, uint8_t unitNibble, uint8_t* out);

// Encoding B: four digits with blanking; the value is rounded to the precision (decimals) and shown as
// the whole number value x 10^precision (10^0 for a precision below 1), limited to -999 .. 9999, in BCD.
// A negative number shows 0xF (minus) in the thousands place, or 0xE 0xF (blank, minus) when its hundreds
// digit is 0. A positive number blanks (0xE) its leading thousands and hundreds zeros, and with precision
// 0 its tens zero too, so that the units always show. The counting form blanks no tens.
void EncodeDisplayB(double value, int precision, bool countingForm, uint8_t* out);

// Fills the 512 bytes of a display table, entry k from the value of step k, by encoding A (with the unit
// nibble) or encoding B (with the precision, in the counting form when asked).
struct DisplayTableFormat {
    bool encodingA;
    uint8_t unitNibble;
    int precision;
    bool countingForm;
};
void FillDisplayTable(uint8_t* buffer, const DisplayTableFormat& format,
                      const std::function<double(uint32_t step)>& valueOfStep);

// Calibration point: the reference value it was taken at and up to 16 (count, value) pairs. Its layout
// is the 272-byte entry the device families build.
struct CalibrationPoint {
    static constexpr int kMaxPairs = 16;
    struct Pair {
        uint16_t count;
        double value;
    };
    double key;
    uint16_t pairCount;
    Pair pairs[kMaxPairs];
};
static_assert(sizeof(CalibrationPoint) == 272);
static_assert(offsetof(CalibrationPoint, pairs) == 16);

// Linear interpolation in a point's pairs at a count: an exact count answers its value; between the
// nearest pairs below and above, the straight line through them; with no pair below 100.0 and with no
// pair above 0.0. Without pairs (or without a point): 0x2000002C in the connection, and 101.0 for counts
// of 128 and above, -1.0 below.
bool InterpolatePoint(ConnectionRecord* connection, double& result, uint32_t count, const CalibrationPoint* point);

} // namespace kx
