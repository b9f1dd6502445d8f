/*
 * Checks the fixed sensor tables and curves, the two display encodings and the interpolation
 * within one calibration point. The tables are tested by their ends and their shape instead of
 * entry by entry. The encodings are pinned by known byte pairs, and FillDisplayTable is then
 * compared with EncodeDisplayB step by step. Interpolation needs a live connection, because its
 * failures are reported there as error codes.
 */
#include "tests/library/core/channels/ChannelTesting.h"

#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/CalibrationTables.h"
#include "platform/ByteOrder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace kx {
namespace {

using test::LiveConnection;
using test::MakePoint;

TEST(SensorTables, HoldTheirKnownEndsAndNeverFall) {
    const int16_t ends[16][2] = {{-405, 704}, {-222, 613}, {-448, 415}, {-230, 1014}, {-1008, 434}, {198, 450},
                                 {-3, 1254},  {-53, 199},  {599, 1500}, {9, 1506},    {150, 399},   {96, 907},
                                 {-10, 2526}, {533, 6099}, {250, 1506}, {-1001, 401}};
    for (uint32_t index = 0; index < 16; ++index) {
        const int16_t* table = GetSensorTable(index);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table[0], ends[index][0]) << index;
        EXPECT_EQ(table[255], ends[index][1]) << index;
        // A table has 255 steps, so one whose ends lie less than 255 apart must repeat values. The
        // ends 198 and 450 are 252 apart; such a table is merely required not to fall.
        const bool roomForEveryStep = ends[index][1] - ends[index][0] >= 255;
        for (int k = 0; k < 255; ++k) {
            EXPECT_LE(table[k], table[k + 1]) << index << " step " << k;
            if (roomForEveryStep) {
                EXPECT_LT(table[k], table[k + 1]) << index << " step " << k;
            }
            // No step is more than one tenth off the straight line between the ends.
            EXPECT_NEAR(table[k], ends[index][0] + (ends[index][1] - ends[index][0]) * k / 255.0, 0.5);
        }
        EXPECT_EQ(SensorTableIndex(table), index);
    }
    EXPECT_EQ(GetSensorTable(16), nullptr);
    const int16_t foreign[256] = {};
    // An unknown table and a null pointer both give 0xFFFF, which lies outside the valid indexes 0
    // to 15.
    EXPECT_EQ(SensorTableIndex(foreign), 0xFFFF);
    EXPECT_EQ(SensorTableIndex(nullptr), 0xFFFF);
}

TEST(SimpleChannelCurves, RiseFromZeroAndEndInMarks) {
    uint32_t size = 0;
    // A null buffer asks for the size alone. The encoding is not checked then: 7 succeeds here,
    // while 3 is refused below when a buffer is given.
    EXPECT_TRUE(GetSimpleChannelCurve(nullptr, size, 7));
    EXPECT_EQ(size, kSimpleCurveBytes);
    const struct {
        uint16_t encoding;
        uint16_t last;
        int marks;
    } curves[] = {{1, 0xE3F1, 1}, {2, 0xEB53, 6}};
    for (const auto& c : curves) {
        uint8_t bytes[kSimpleCurveBytes];
        size = 0;
        ASSERT_TRUE(GetSimpleChannelCurve(bytes, size, c.encoding));
        EXPECT_EQ(size, kSimpleCurveBytes);
        uint16_t values[58];
        for (int i = 0; i < 58; ++i) {
            values[i] = platform::LoadLE16(bytes + 2 * i);
        }
        EXPECT_EQ(values[0], 0);
        EXPECT_EQ(values[1], 430);
        // The marks fill the end of the 58 values. Encoding 2 has 6 of them, so values 0 to 51
        // rise, value 51 is 0xEB53 and values 52 to 57 are 0xFFFF.
        const int rising = 58 - c.marks;
        EXPECT_EQ(values[rising - 1], c.last);
        for (int i = 0; i + 1 < rising; ++i) {
            EXPECT_LT(values[i], values[i + 1]) << c.encoding << " at " << i;
        }
        for (int i = rising; i < 58; ++i) {
            EXPECT_EQ(values[i], 0xFFFF);
        }
    }
    uint8_t bytes[kSimpleCurveBytes];
    // The buffer starts out non-zero so that the zeros found afterwards prove that the refused
    // call cleared it.
    std::memset(bytes, 0x5A, sizeof bytes);
    EXPECT_FALSE(GetSimpleChannelCurve(bytes, size, 3));
    for (uint8_t b : bytes) {
        EXPECT_EQ(b, 0);
    }
}

TEST(DisplayEncodingA, KnownEntries) {
    // The unit takes the last nibble, so 23.5 with unit 0xC gives the digits 2, 3, 5 and then C.
    // Rounding comes before the choice of form: 99.96 becomes 100.0 and is coded as 0xD0 0x0E,
    // while 99.94 stays 99.9. NAN gives the same bytes as -150.
    const struct {
        double value;
        uint8_t unit;
        uint8_t b0, b1;
    } cases[] = {
        {23.5, 0xC, 0x23, 0x5C},  {7.0, 0xC, 0xA7, 0x0C},    {0.0, 0xF, 0xA0, 0x0F},   {99.94, 0xC, 0x99, 0x9C},
        {23.3, 0xC, 0x23, 0x3C},  {153.0, 0xC, 0xD3, 0x0C},  {113.0, 0xC, 0xD3, 0x0C}, {350.0, 0xC, 0xE9, 0x0C},
        {99.96, 0xE, 0xD0, 0x0E}, {199.5, 0xC, 0xE0, 0x0C},  {-5.0, 0xC, 0xFB, 0x0C},  {-0.5, 0xC, 0xB0, 0xBC},
        {-25.3, 0xC, 0xFB, 0xDC}, {-150.0, 0xC, 0xF7, 0x0C}, {NAN, 0xC, 0xF7, 0x0C},
    };
    for (const auto& c : cases) {
        uint8_t out[2];
        EncodeDisplayA(c.value, c.unit, out);
        EXPECT_EQ(out[0], c.b0) << c.value;
        EXPECT_EQ(out[1], c.b1) << c.value;
    }
    EXPECT_EQ(DisplayUnitNibble(kScaleCelsius), 0xC);
    EXPECT_EQ(DisplayUnitNibble(kScaleFahrenheit), 0xF);
    EXPECT_EQ(DisplayUnitNibble(kScaleKelvin), 0xE);
    EXPECT_EQ(DisplayUnitNibble(kUnitRawCounts), 0xE);
}

TEST(DisplayEncodingB, KnownEntriesAndBlanking) {
    // The value is scaled by 10^precision and written as decimal digits, with E for a blank and F
    // for a minus: -4.5 at 1 is 45 and gives 0xEF 0x45. The product must be rounded, not cut, as
    // 0.29 * 100 is slightly below 29 in a double. Too large values stop at 9999, and negative
    // ones at -999 because the sign takes a digit.
    const struct {
        double value;
        int precision;
        bool counting;
        uint8_t b0, b1;
    } cases[] = {
        {12.3, 1, false, 0xE1, 0x23},
        {-4.5, 1, false, 0xEF, 0x45},
        {7.0, 0, false, 0xEE, 0xE7},
        {0.0, 0, false, 0xEE, 0xE0},
        {105.0, 0, false, 0xE1, 0x05},
        {-123.0, 0, false, 0xF1, 0x23},
        {12345.0, 0, false, 0x99, 0x99},
        {-5000.0, 0, false, 0xF9, 0x99},
        {0.5, 1, false, 0xEE, 0x05},
        {1267.0, -1, false, 0x12, 0x70},
        {1.23, 2, false, 0xE1, 0x23},
        {0.29, 2, false, 0xEE, 0x29},
        {NAN, 1, false, 0xF9, 0x99},
        // The counting form scales by 10^precision too, blanks no tens, and stays within four digits.
        {1.23, 2, true, 0xE1, 0x23},
        {7.0, 0, true, 0xEE, 0x07},
        {99999.0, 0, true, 0x99, 0x99},
        {2.5, 3, true, 0x25, 0x00},
    };
    for (const auto& c : cases) {
        uint8_t out[2];
        EncodeDisplayB(c.value, c.precision, c.counting, out);
        EXPECT_EQ(out[0], c.b0) << c.value << " at " << c.precision << (c.counting ? " counting" : "");
        EXPECT_EQ(out[1], c.b1) << c.value << " at " << c.precision << (c.counting ? " counting" : "");
    }
}

TEST(DisplayTables, FillEveryStep) {
    uint8_t table[kDisplayTableBytes];
    // Two bytes belong to each step. The expected pairs here start with the nibble E, so a step
    // left at 0x55 would show up.
    std::memset(table, 0x55, sizeof table);
    FillDisplayTable(table, {false, 0, 1, false}, [](uint32_t step) { return step / 10.0; });
    uint8_t expected[2];
    for (uint32_t step = 0; step < 256; ++step) {
        EncodeDisplayB(step / 10.0, 1, false, expected);
        EXPECT_EQ(0, std::memcmp(table + 2 * step, expected, 2)) << step;
    }
}

TEST(InterpolatePoint, StraightLinesBetweenPairs) {
    LiveConnection connection;
    // Humidity falls as the count rises, as the sensors deliver it; the pairs need not be sorted.
    const CalibrationPoint falling = MakePoint(20.0, {{200, 10.0}, {50, 90.0}, {100, 60.0}});
    const CalibrationPoint rising = MakePoint(20.0, {{50, 10.0}, {150, 90.0}});
    // Count 75 lies halfway between 50 (90 %) and 100 (60 %), hence 75 %. Counts outside the pairs
    // continue the nearest line and are then held within 0 to 100: count 10 would give 114 and
    // yields 100, and count 250 would give -15 and yields 0.
    const struct {
        const CalibrationPoint* point;
        uint32_t count;
        double expected;
    } cases[] = {{&falling, 100, 60.0}, {&falling, 75, 75.0}, {&falling, 150, 35.0}, {&falling, 10, 100.0},
                 {&falling, 250, 0.0},  {&rising, 100, 50.0}, {&rising, 50, 10.0}};
    for (const auto& c : cases) {
        double result = -5.0;
        EXPECT_TRUE(InterpolatePoint(connection.get(), result, c.count, c.point)) << c.count;
        EXPECT_DOUBLE_EQ(result, c.expected) << c.count;
    }
    EXPECT_EQ(connection.Error(), 0u);

    const CalibrationPoint empty = MakePoint(20.0, {});
    double result = 0.0;
    // The results of a failure lie outside 0 to 100, so they cannot pass for a humidity: 101 for
    // count 128 without pairs, -1 for count 127 without a point.
    EXPECT_FALSE(InterpolatePoint(connection.get(), result, 128, &empty));
    EXPECT_EQ(result, 101.0);
    EXPECT_EQ(connection.Error(), kErrorTableEntryNotFound);
    EXPECT_FALSE(InterpolatePoint(connection.get(), result, 127, nullptr));
    EXPECT_EQ(result, -1.0);

    // A pair count beyond the sixteen pairs a point holds reads only those sixteen.
    CalibrationPoint overfull = MakePoint(20.0, {});
    for (uint16_t i = 0; i < CalibrationPoint::kMaxPairs; ++i) {
        // The pairs run from (0, 100) to (150, 85), falling by 0.1 per count. Count 145 therefore
        // gives 85.5, and count 1000 reaches 0 on the extended last line.
        overfull.pairs[i] = {static_cast<uint16_t>(i * 10), 100.0 - i};
    }
    overfull.pairCount = 0xFFFF;
    EXPECT_TRUE(InterpolatePoint(connection.get(), result, 1000, &overfull));
    EXPECT_EQ(result, 0.0);
    EXPECT_TRUE(InterpolatePoint(connection.get(), result, 145, &overfull));
    EXPECT_DOUBLE_EQ(result, 85.5);
}

} // namespace
} // namespace kx
