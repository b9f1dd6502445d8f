/*
 * Checks conversion of temperatures and temperature spans in place, and the rounding of values to
 * a number of decimals. A conversion reports by its result whether the pair of units was accepted,
 * and a refused pair must leave the value as it was. The expected values carry the error of the
 * single-precision factors, so 100 °C is not exactly 212 °F.
 */
#include "core/base/TemperatureUnits.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kx {
namespace {

TEST(TemperatureUnits, ConvertsWithTheSinglePrecisionConstants) {
    struct Case {
        double value;
        uint16_t from;
        uint16_t to;
        double expected;
    };
    const Case cases[] = {
        {100.0, kScaleCelsius, kScaleFahrenheit, 211.99999523162842},
        {211.99999523162842, kScaleFahrenheit, kScaleCelsius, 100.0},
        {0.0, kScaleCelsius, kScaleKelvin, 273.1499938964844},
        {273.1499938964844, kScaleKelvin, kScaleFahrenheit, 32.0},
        {273.1499938964844, kScaleKelvin, kScaleCelsius, 0.0},
        {32.0, kScaleFahrenheit, kScaleKelvin, 273.1499938964844},
        {-40.0, kScaleFahrenheit, kScaleCelsius, -72.0 * 0.5555555702727522},
        {12.5, kScaleKelvin, kScaleKelvin, 12.5},
    };
    for (const Case& c : cases) {
        double v = c.value;
        // The target scale is passed before the source, the reverse of the order in the table. For
        // -40 °F to Celsius the offset comes off first: (-40 - 32) * 0.5555555702727522, a little
        // below -40.
        EXPECT_TRUE(ConvertTemperature(v, c.to, c.from)) << c.from << "->" << c.to;
        EXPECT_NEAR(v, c.expected, 1e-12) << c.from << "->" << c.to;
    }
    // The exact values matter: stored Fahrenheit tenths read back unchanged.
    double exact = 100.0;
    ConvertTemperature(exact, kScaleFahrenheit, kScaleCelsius);
    EXPECT_EQ(exact, 100.0 * 1.7999999523162842 + 32.0);
}

TEST(TemperatureUnits, RefusesPairsThatAreNotTemperatures) {
    const uint16_t pairs[][2] = {{kScaleCelsius, kScaleRelativeHumidity},
                                 {kScaleRelativeHumidity, kScaleCelsius},
                                 {kScaleKelvin, kUnitRawCounts},
                                 {kScaleFahrenheit, 0},
                                 {3, kScaleCelsius}};
    for (const auto& pair : pairs) {
        double v = 21.5;
        EXPECT_FALSE(ConvertTemperature(v, pair[0], pair[1]));
        EXPECT_FALSE(ConvertTemperatureSpan(v, pair[0], pair[1]));
        EXPECT_EQ(v, 21.5);
    }
    double same = 7.0;
    // Equal units are accepted even when they are no temperatures, since nothing has to be
    // converted.
    EXPECT_TRUE(ConvertTemperature(same, kScaleRelativeHumidity, kScaleRelativeHumidity));
    EXPECT_EQ(same, 7.0);
}

TEST(TemperatureUnits, ConvertsSpansWithoutOffsets) {
    double v = 10.0;
    // A span takes the factor without the 32: 10 * 1.7999999523162842 = 17.999999523162842.
    EXPECT_TRUE(ConvertTemperatureSpan(v, kScaleFahrenheit, kScaleCelsius));
    EXPECT_EQ(v, 17.999999523162842);
    EXPECT_TRUE(ConvertTemperatureSpan(v, kScaleKelvin, kScaleFahrenheit));
    EXPECT_NEAR(v, 10.0, 1e-12);
    v = 10.0;
    EXPECT_TRUE(ConvertTemperatureSpan(v, kScaleKelvin, kScaleCelsius));
    EXPECT_EQ(v, 10.0);
}

TEST(TemperatureUnits, RoundsHalfAwayFromZero) {
    struct Case {
        double value;
        int decimals;
        double expected;
    };
    // Halves move away from zero on both sides: -2.25 at one decimal scales to -22.5, goes to -23
    // and gives -2.3. Negative decimals round to tens, so -1265 becomes -1270. With 400 decimals
    // the power of ten exceeds a double, and the value must come back unchanged.
    const Case cases[] = {
        {21.4567, 2, 21.46},    {-2.25, 1, -2.3},         {2.25, 1, 2.3},        {1267.0, -1, 1270.0},
        {-1265.0, -1, -1270.0}, {-32768.0, -1, -32770.0}, {0.5, 0, 1.0},         {-0.5, 0, -1.0},
        {1e300, 2, 1e300},      {3.14159, 400, 3.14159},  {123456.0, -400, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(RoundToDecimals(c.value, c.decimals), c.expected) << c.value << " at " << c.decimals;
    }
    EXPECT_TRUE(std::isnan(RoundToDecimals(NAN, 1)));
    EXPECT_EQ(UnitTextNumber(kScaleKelvin), 43u);
    EXPECT_EQ(UnitTextNumber(kUnitRawCounts), 0u);
}

} // namespace
} // namespace kx
