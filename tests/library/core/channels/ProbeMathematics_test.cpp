#include "core/base/TemperatureUnits.h"
#include "core/channels/ProbeMathematics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kx {
namespace {

// NIST ITS-90 type K reference table (reference junction 0 °C), EMF in microvolts as published (to 1 µV).
struct ReferencePoint {
    double celsius;
    double microvolts;
};
constexpr ReferencePoint kNistTypeK[] = {
    {0.0, 0.0},       {100.0, 4096.0},   {200.0, 8138.0},   {500.0, 20644.0},
    {800.0, 33275.0}, {1000.0, 41276.0}, {1372.0, 54886.0},
};

TEST(TypeKThermocouple, ForwardFunctionMatchesTheNistTable) {
    for (const ReferencePoint& point : kNistTypeK) {
        double emf = -1.0;
        ASSERT_TRUE(ThermocoupleEmf(emf, point.celsius));
        // The table is rounded to 1 µV; the coefficients are held to ten digits.
        EXPECT_NEAR(emf, point.microvolts, 0.6) << point.celsius << " °C";
    }
    double emf = 0.0;
    ASSERT_TRUE(ThermocoupleEmf(emf, 100.0));
    EXPECT_NEAR(emf, 4096.23, 0.01);
    EXPECT_TRUE(ThermocoupleEmf(emf, 0.0));
    EXPECT_EQ(emf, 0.0);
    emf = 5.0;
    EXPECT_FALSE(ThermocoupleEmf(emf, -1.0));
    EXPECT_EQ(emf, 0.0);
    EXPECT_FALSE(ThermocoupleEmf(emf, NAN));
}

TEST(TypeKThermocouple, InverseFunctionMatchesTheNistTable) {
    for (const ReferencePoint& point : kNistTypeK) {
        // The inverse polynomials are within -0.05 to +0.06 °C of the reference function; the table's
        // rounding adds at most 0.5 µV, about 0.013 °C.
        EXPECT_NEAR(ThermocoupleTemperature(point.microvolts), point.celsius, 0.07) << point.microvolts << " µV";
    }
    // Round trip through both functions across the range.
    for (double t = 1.0; t <= 1372.0; t += 13.7) {
        double emf = 0.0;
        ASSERT_TRUE(ThermocoupleEmf(emf, t));
        EXPECT_NEAR(ThermocoupleTemperature(emf), t, 0.07) << t;
    }
    // The split belongs to the upper polynomial; both agree there within their error.
    EXPECT_NEAR(ThermocoupleTemperature(kTypeKRangeSplit), 500.0, 0.07);
    EXPECT_NEAR(ThermocoupleTemperature(std::nextafter(kTypeKRangeSplit, 0.0)), 500.0, 0.07);
}

// An independent route to the dew point: the saturation vapour pressure over water by the Magnus form
// with the same constants, the actual vapour pressure from the humidity, and the temperature at which
// that pressure saturates.
double DewPointByVapourPressure(double rh, double celsius) {
    const double a = 7.5;
    const double b = static_cast<double>(237.3f);
    const double saturation = 6.1078 * std::pow(10.0, a * celsius / (b + celsius));
    const double actual = saturation * rh / 100.0;
    const double x = std::log(actual / 6.1078) / std::log(10.0);
    return b * x / (a - x);
}

TEST(DewPoint, AgreesWithTheMagnusFormula) {
    struct Case {
        double rh;
        double celsius;
    };
    const Case cases[] = {{100.0, 20.0}, {50.0, 20.0}, {5.0, 35.0},  {80.0, -10.0},
                          {30.0, 0.0},   {99.9, 60.0}, {0.01, 25.0}, {65.0, -40.0}};
    for (const Case& c : cases) {
        double dew = 0.0;
        ASSERT_TRUE(ComputeDewPoint(dew, c.rh, c.celsius, kScaleCelsius));
        EXPECT_NEAR(dew, DewPointByVapourPressure(c.rh, c.celsius), 1e-9) << c.rh << "% at " << c.celsius;

        // Given in Fahrenheit or Kelvin, the answer comes back on the same scale.
        double fahrenheit = c.celsius;
        ConvertTemperature(fahrenheit, kScaleFahrenheit, kScaleCelsius);
        double dewF = 0.0;
        ASSERT_TRUE(ComputeDewPoint(dewF, c.rh, fahrenheit, kScaleFahrenheit));
        ConvertTemperature(dewF, kScaleCelsius, kScaleFahrenheit);
        EXPECT_NEAR(dewF, dew, 1e-4);
        double kelvin = c.celsius + kKelvinOffset;
        double dewK = 0.0;
        ASSERT_TRUE(ComputeDewPoint(dewK, c.rh, kelvin, kScaleKelvin));
        EXPECT_NEAR(dewK - kKelvinOffset, dew, 1e-9);
    }
    double dew = 0.0;
    ASSERT_TRUE(ComputeDewPoint(dew, 100.0, 20.0, kScaleCelsius));
    EXPECT_NEAR(dew, 20.0, 1e-12);
    ASSERT_TRUE(ComputeDewPoint(dew, 50.0, 20.0, kScaleCelsius));
    EXPECT_NEAR(dew, 9.3, 0.05);
}

TEST(DewPoint, RefusesWhatHasNoDewPoint) {
    struct Case {
        const char* what;
        double rh;
        double temperature;
        uint16_t scale;
        double expected; // the output afterwards: 123 = untouched
    };
    const Case cases[] = {
        {"no humidity at all", 0.0, 20.0, kScaleCelsius, 123.0},
        {"negative humidity", -1.0, 20.0, kScaleCelsius, 123.0},
        {"above saturation", 101.0, 20.0, kScaleCelsius, 123.0},
        {"humidity not a number", NAN, 20.0, kScaleCelsius, 123.0},
        {"temperature not a number", 50.0, NAN, kScaleCelsius, 123.0},
        {"not a temperature scale", 50.0, 20.0, kScaleRelativeHumidity, 123.0},
        {"at the pole of the formula", 50.0, -kMagnusB, kScaleCelsius, -1.0},
    };
    for (const Case& c : cases) {
        double dew = 123.0;
        EXPECT_FALSE(ComputeDewPoint(dew, c.rh, c.temperature, c.scale)) << c.what;
        EXPECT_EQ(dew, c.expected) << c.what;
    }
}

} // namespace
} // namespace kx
