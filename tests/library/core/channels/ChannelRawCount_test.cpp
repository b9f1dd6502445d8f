#include "tests/library/core/channels/ChannelTesting.h"

#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/CalibrationTables.h"
#include "core/channels/ChannelRawCount.h"
#include "core/channels/ChannelThermocouple.h"
#include "core/channels/ProbeMathematics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kx {
namespace {

using test::LiveConnection;
using test::Make;
using test::Put;

class RawCountChannelTest : public ::testing::Test {
protected:
    LiveConnection connection;
    std::unique_ptr<RawCountChannel> channel = Make<RawCountChannel>(connection.get(), kChannelRawCount, 0);
};

TEST_F(RawCountChannelTest, ValuesLieOnTheLineBetweenLowAndHigh) {
    Put<double>(*channel, 7, 100.0);
    struct Case {
        uint32_t raw;
        int16_t precision;
        double expected;
        uint16_t status;
    };
    const Case cases[] = {
        {51, 1, 20.0, 0},
        {0, 1, 0.0, kStatusBelowRange},
        {255, 1, 100.0, kStatusAboveRange}, // at the last usable count
        {1, 3, 0.392, 0},
        {1, 1, 0.4, 0},
        {127, 0, 50.0, 0},
        {127, -1, 50.0, 0},
        {300, 1, 117.6, kStatusAboveRange}, // above the high value
    };
    for (const Case& c : cases) {
        Put<int16_t>(*channel, 4, c.precision);
        double value = -1.0;
        uint16_t status = 0;
        EXPECT_TRUE(channel->ReadValue(&status, &value, c.raw, nullptr));
        EXPECT_DOUBLE_EQ(value, c.expected) << c.raw << " at " << c.precision;
        EXPECT_EQ(status, c.status) << c.raw;
    }

    // The count is first index + raw shifted left; counts below the first index read as count 0.
    channel->SetRange(10, 200);
    channel->SetShift(1);
    double value = 0.0;
    uint16_t status = 0;
    Put<int16_t>(*channel, 4, 2);
    EXPECT_TRUE(channel->ReadValue(&status, &value, 20, nullptr));
    EXPECT_DOUBLE_EQ(value, RoundToDecimals(50.0 / 255.0 * 100.0, 2));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(LinearChannelValue(*channel, &status, value, 5));
    EXPECT_DOUBLE_EQ(value, 0.0);
    EXPECT_EQ(status, kStatusBelowRange);
    status = 0;
    EXPECT_TRUE(LinearChannelValue(*channel, &status, value, 200));
    EXPECT_EQ(status, kStatusAboveRange); // at the last index
    channel->SetShift(60);                // a shift beyond any count is bounded, not undefined
    EXPECT_TRUE(channel->ReadValue(nullptr, &value, 0xFFFFFFFF, nullptr));
}

TEST_F(RawCountChannelTest, CrossedLimitsAnswerTheLowValueAndFail) {
    Put<double>(*channel, 10, 50.0);
    Put<double>(*channel, 7, 10.0);
    double value = 0.0;
    EXPECT_FALSE(channel->ReadValue(nullptr, &value, 100, nullptr));
    EXPECT_EQ(value, 50.0);
    EXPECT_EQ(connection.Error(), kErrorGeneral);
    double low = -1.0;
    double high = -1.0;
    EXPECT_FALSE(channel->GetChannelRange(&low, &high, 0));
    EXPECT_EQ(low, -1.0);
    EXPECT_EQ(high, -1.0);
}

TEST_F(RawCountChannelTest, CountsOfValuesAndRanges) {
    uint16_t count = 0;
    uint16_t rounded = 0;
    EXPECT_TRUE(channel->ValueToCount(&count, &rounded, 16383.5, 0, true));
    EXPECT_EQ(count, 127);
    EXPECT_EQ(rounded, 128);
    EXPECT_TRUE(channel->ValueToCount(&count, &rounded, -5.0, 0, true));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(channel->ValueToCount(&count, &rounded, 1e12, 0, true));
    EXPECT_EQ(count, 0xFFFF);

    // The signed range of the raw width, at the precision.
    struct Case {
        uint16_t width;
        int16_t precision;
        double low;
        double high;
    };
    const Case cases[] = {
        {2, 0, -32768.0, 32767.0},          {2, -1, -32770.0, 32770.0},          {1, 0, -128.0, 127.0},
        {3, 0, -8388608.0, 8388607.0},      {4, 0, -2147483648.0, 2147483647.0}, {0, 0, -128.0, 127.0},
        {9, 0, -2147483648.0, 2147483647.0}};
    for (const Case& c : cases) {
        Put<uint16_t>(*channel, 9, c.width);
        Put<int16_t>(*channel, 4, c.precision);
        double low = 0.0;
        double high = 0.0;
        EXPECT_TRUE(channel->GetNativeRange(&low, &high, 0));
        EXPECT_EQ(low, c.low) << c.width << " at " << c.precision;
        EXPECT_EQ(high, c.high) << c.width << " at " << c.precision;
    }

    Put<double>(*channel, 10, -20.0);
    Put<double>(*channel, 7, 80.0);
    Put<int16_t>(*channel, 4, 1);
    channel->SetRange(0, 128);
    double low = 0.0;
    double high = 0.0;
    EXPECT_TRUE(channel->GetChannelRange(&low, &high, 0));
    EXPECT_DOUBLE_EQ(low, -20.0);
    EXPECT_DOUBLE_EQ(high, RoundToDecimals(-20.0 + 128.0 / 255.0 * 100.0, 1));
    EXPECT_TRUE(channel->GetRangeForward(&low, &high, 0));
    EXPECT_EQ(low, -20.0);
    EXPECT_EQ(high, 80.0);

    double got = 0.0;
    uint16_t width = 0;
    EXPECT_EQ(channel->GetSetting(10, &got), 1u);
    EXPECT_EQ(got, -20.0);
    EXPECT_EQ(channel->GetSetting(9, &width), 1u);
    EXPECT_EQ(width, 9);
    EXPECT_EQ(channel->GetSetting(7, nullptr), 1u);
    EXPECT_FALSE(channel->PutSetting(10, nullptr));
}

TEST_F(RawCountChannelTest, DisplayTableShowsEachStepsValue) {
    Put<double>(*channel, 7, 255.0); // one unit per count
    Put<int16_t>(*channel, 4, 0);
    uint32_t size = 0;
    EXPECT_TRUE(channel->BuildDisplayTable(nullptr, size, 0));
    EXPECT_EQ(size, kDisplayTableBytes);
    uint8_t table[kDisplayTableBytes];
    ASSERT_TRUE(channel->BuildDisplayTable(table, size, 0));
    EXPECT_EQ(table[2 * 7], 0xEE);
    EXPECT_EQ(table[2 * 7 + 1], 0xE7);
    EXPECT_EQ(table[2 * 123], 0xE1);
    EXPECT_EQ(table[2 * 123 + 1], 0x23);
    ASSERT_TRUE(channel->BuildDisplayTable(table, size, 1));
    EXPECT_EQ(table[2 * 23], 0x23); // encoding A, blank unit for raw counts
    EXPECT_EQ(table[2 * 23 + 1], 0x0E);
}

class ThermocoupleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(channel->SetUnit(kScaleCelsius));
        Put<double>(*channel, 7, 1372.0);
    }
    LiveConnection connection;
    std::unique_ptr<ThermocoupleChannel> channel = Make<ThermocoupleChannel>(connection.get(), kChannelThermocouple, 0);
};

TEST_F(ThermocoupleTest, CountsAreEmfsUpToTheTopTemperature) {
    Put<double>(*channel, 7, 1300.0);
    double topEmf = 0.0;
    ASSERT_TRUE(ThermocoupleEmf(topEmf, 1300.0));
    for (uint32_t raw : {0u, 1u, 64u, 128u, 200u, 255u}) {
        double value = -1.0;
        uint16_t flags = 0;
        EXPECT_TRUE(channel->ReadValue(&flags, &value, raw, nullptr));
        EXPECT_EQ(flags, 0);
        const double expected = std::round(ThermocoupleTemperature(raw * topEmf / 255.0));
        EXPECT_EQ(value, expected > 1300.0 ? 1300.0 : expected) << raw;
    }

    // On Fahrenheit the top moves with the scale and readings come out in Fahrenheit.
    ASSERT_TRUE(channel->SetUnit(kScaleFahrenheit));
    double top = 0.0;
    channel->GetSetting(7, &top);
    EXPECT_NEAR(top, 2372.0, 0.01);
    double value = 0.0;
    EXPECT_TRUE(channel->ReadValue(nullptr, &value, 0, nullptr));
    EXPECT_EQ(value, 32.0);
    EXPECT_TRUE(channel->ReadValue(nullptr, &value, 255, nullptr));
    EXPECT_EQ(value, 2372.0);
    EXPECT_FALSE(channel->SetUnit(kUnitRawCounts));
    EXPECT_EQ(channel->GetUnit(), kScaleFahrenheit);
}

TEST_F(ThermocoupleTest, OutOfRangeReadingsAreFlagged) {
    // With a top of 1372 °C full scale lies just past 54886 µV, the end of the reference table.
    double value = 0.0;
    uint16_t flags = 0;
    EXPECT_TRUE(channel->ReadValue(&flags, &value, 254, nullptr));
    EXPECT_EQ(flags, 0);
    EXPECT_FALSE(channel->ReadValue(&flags, &value, 255, nullptr));
    EXPECT_EQ(flags, kStatusAboveRange);
    EXPECT_EQ(value, 1372.0);

    // Past the top of the table: over range, the top temperature, and false.
    channel->SetRange(100, 255);
    flags = 0;
    EXPECT_FALSE(channel->ReadValue(&flags, &value, 200, nullptr));
    EXPECT_EQ(flags, kStatusAboveRange);
    EXPECT_EQ(value, 1372.0);

    // A top at or below 0 °C has no usable EMF: flagged as below zero, value 0.
    Put<double>(*channel, 7, -10.0);
    flags = 0;
    EXPECT_FALSE(channel->ReadValue(&flags, &value, 10, nullptr));
    EXPECT_EQ(flags, kStatusNegativeEmf);
    EXPECT_EQ(value, 0.0);
}

TEST_F(ThermocoupleTest, CountsOfTemperatures) {
    uint16_t first = 0;
    uint16_t second = 0;
    double emf500 = 0.0;
    double emfTop = 0.0;
    ThermocoupleEmf(emf500, 500.0);
    ThermocoupleEmf(emfTop, 1372.0);
    EXPECT_TRUE(channel->ValueToCount(&first, &second, 500.0, kScaleCelsius, true));
    EXPECT_EQ(first, static_cast<uint16_t>(255.0 * emf500 / emfTop));
    EXPECT_EQ(second, static_cast<uint16_t>(std::round(255.0 * emf500 / emfTop)));
    EXPECT_TRUE(ScaleThermocoupleCount(*channel, &first, &second, 932.0, kScaleFahrenheit, true));
    EXPECT_EQ(second, static_cast<uint16_t>(std::round(255.0 * emf500 / emfTop)));
    EXPECT_FALSE(ScaleThermocoupleCount(*channel, &first, &second, -5.0, kScaleCelsius, true));
    EXPECT_FALSE(ScaleThermocoupleCount(*channel, &first, &second, 50.0, kScaleRelativeHumidity, true));

    double low = 1.0;
    double high = 0.0;
    EXPECT_TRUE(channel->GetChannelRange(&low, &high, kScaleKelvin));
    EXPECT_NEAR(low, kKelvinOffset, 1e-9);
    EXPECT_NEAR(high, 1372.0 + kKelvinOffset, 1e-9);
}

TEST_F(ThermocoupleTest, NameKeepsWholeTemperatures) {
    char name[16];
    const struct {
        double top;
        const char* name;
    } cases[] = {{1200.0, "K1200"}, {1372.0, "K1372"}, {1000.0, "K1000"}, {500.4, "K500"}};
    for (const auto& c : cases) {
        Put<double>(*channel, 7, c.top);
        EXPECT_TRUE(channel->GetProbeName(name, sizeof name));
        EXPECT_STREQ(name, c.name);
    }
    ASSERT_TRUE(channel->SetUnit(kScaleFahrenheit)); // the name stays in Celsius
    EXPECT_TRUE(channel->GetProbeName(name, sizeof name));
    EXPECT_STREQ(name, "K500");
}

TEST_F(ThermocoupleTest, OwnSettingIsReadOnly) {
    uint16_t setting = 0;
    EXPECT_EQ(channel->GetSetting(11, &setting), 1u);
    EXPECT_EQ(setting, 0xFFFF);
    EXPECT_FALSE(channel->PutSetting(11, &setting));
    Put<double>(*channel, 10, 5.0); // the raw-count settings still work
    double low = 0.0;
    channel->GetSetting(10, &low);
    EXPECT_EQ(low, 5.0);
}

} // namespace
} // namespace kx
