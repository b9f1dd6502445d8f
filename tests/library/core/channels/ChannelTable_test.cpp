#include "tests/library/core/channels/ChannelTesting.h"

#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/CalibrationTables.h"
#include "core/channels/ChannelSimple.h"
#include "core/channels/ChannelTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace kx {
namespace {

using test::LiveConnection;
using test::Make;
using test::Put;

// Kinds of the factory: 1 the single-type form, 2 a twelve-type form, 4 a fourteen-type form, 10 the
// fourteen-type form that looks its counts up directly.
std::unique_ptr<TableChannel> MakeTable(ConnectionRecord* connection, uint16_t kind, uint16_t unit = kScaleCelsius) {
    auto channel = Make<TableChannel>(connection, kChannelTemperature, kind);
    EXPECT_TRUE(channel->SetUnit(unit));
    return channel;
}

std::string Letter(const TableChannel& channel, int index = -1) {
    char letter[2];
    return channel.GetSensorLetter(letter, index);
}

TEST(TableChannel, SelectsSensorsByCodeAndLetter) {
    LiveConnection connection;
    auto twelve = MakeTable(connection.get(), 2);
    EXPECT_EQ(twelve->GetSensorCode(-1), 0xFFFF);
    EXPECT_EQ(Letter(*twelve), "");
    EXPECT_EQ(twelve->Table(), nullptr);

    // Code 8 is the second "N" of the twelve-type set, at index 15.
    ASSERT_TRUE(twelve->SelectSensorByCode(8));
    EXPECT_EQ(twelve->SensorIndex(), 15);
    EXPECT_EQ(Letter(*twelve), "N");
    EXPECT_EQ(twelve->Table(), GetSensorTable(15));
    // Re-selecting the letter the user sees keeps that sensor; it does not swap in index 4 (code 11).
    ASSERT_TRUE(twelve->SelectSensorByLetter("N"));
    EXPECT_EQ(twelve->SensorIndex(), 15);
    EXPECT_EQ(twelve->GetSensorCode(-1), 8);
    ASSERT_TRUE(twelve->SelectSensorByLetter("D"));
    ASSERT_TRUE(twelve->SelectSensorByLetter("N")); // from another sensor: the first "N"
    EXPECT_EQ(twelve->SensorIndex(), 4);
    EXPECT_EQ(twelve->GetSensorCode(-1), 11);

    // Refused selections leave the sensor as it was.
    const struct {
        uint16_t kind;
        const char* letter;
        uint16_t code;
    } refused[] = {{2, "E", 250}, {2, "n", 0xFFFF}, {2, "", 0xFFFF}, {4, "Y", 14}, {4, "DD", 8}, {1, "B", 0}};
    for (const auto& r : refused) {
        auto channel = MakeTable(connection.get(), r.kind);
        ASSERT_TRUE(channel->SelectSensorByLetter("D"));
        EXPECT_FALSE(channel->SelectSensorByLetter(r.letter)) << r.letter;
        EXPECT_FALSE(channel->SelectSensorByCode(r.code)) << r.code;
        EXPECT_FALSE(channel->SelectSensorByLetter(nullptr));
        EXPECT_EQ(channel->SensorIndex(), 0);
    }

    // The sets: letters and codes by index.
    auto single = MakeTable(connection.get(), 5);
    auto fourteen = MakeTable(connection.get(), 9);
    EXPECT_EQ(single->GetSensorCode(0), 9);
    EXPECT_EQ(single->GetSensorCode(1), 0xFFFF);
    EXPECT_EQ(Letter(*single, 1), "");
    EXPECT_EQ(fourteen->GetSensorCode(0), 245);
    EXPECT_EQ(fourteen->GetSensorCode(12), 247);
    EXPECT_EQ(Letter(*fourteen, 12), "K");
    EXPECT_EQ(fourteen->GetSensorCode(14), 0xFFFF);
    EXPECT_EQ(twelve->GetSensorCode(14), 14);
    EXPECT_EQ(Letter(*twelve, 14), "Y");
    EXPECT_EQ(twelve->GetSensorCode(10), 0xFFFF);
    EXPECT_EQ(twelve->GetSensorCode(16), 0xFFFF);
    ASSERT_TRUE(fourteen->SelectSensorByCode(2));
    EXPECT_EQ(Letter(*fourteen), "A");

    // Sensor questions answered through the settings.
    const struct {
        const char* letter;
        uint32_t seven, eight, nine;
    } questions[] = {{"V", 1, 0, 0}, {"Z", 1, 0, 0}, {"M", 0, 1, 0}, {"D", 0, 0, 1}, {"T", 0, 0, 0}};
    for (const auto& q : questions) {
        ASSERT_TRUE(twelve->SelectSensorByLetter(q.letter));
        EXPECT_EQ(twelve->GetSetting(7, nullptr), q.seven) << q.letter;
        EXPECT_EQ(twelve->GetSetting(8, nullptr), q.eight) << q.letter;
        EXPECT_EQ(twelve->GetSetting(9, nullptr), q.nine) << q.letter;
    }
}

TEST(TableChannel, ReadsTemperaturesFromTheSensorTable) {
    LiveConnection connection;
    auto channel = MakeTable(connection.get(), 1);
    double value = 0.0;
    EXPECT_FALSE(channel->ReadValue(nullptr, &value, 3, nullptr));
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(connection.Error(), kErrorObjectMissing);

    ASSERT_TRUE(channel->SelectSensorByLetter("D"));
    uint16_t status = 0;
    EXPECT_TRUE(channel->ReadValue(&status, &value, 0, nullptr));
    EXPECT_DOUBLE_EQ(value, -40.5);
    EXPECT_EQ(status, kStatusBelowRange);
    status = 0;
    EXPECT_TRUE(channel->ReadValue(&status, &value, 255, nullptr));
    EXPECT_DOUBLE_EQ(value, 70.4); // full scale reads the last step, not the one before it
    EXPECT_EQ(status, kStatusAboveRange);
    status = 0;
    EXPECT_TRUE(channel->ReadValue(&status, &value, 300, nullptr));
    EXPECT_DOUBLE_EQ(value, 70.4);

    // Between steps the table is interpolated: with 8 bits each count is one step.
    const int16_t* table = GetSensorTable(0);
    for (uint32_t count : {1u, 17u, 128u, 254u}) {
        EXPECT_TRUE(channel->ReadValue(nullptr, &value, count, nullptr));
        EXPECT_DOUBLE_EQ(value, RoundToDecimals(table[count] * 0.1, 1)) << count;
    }
    // With 12 bits a count lands between steps.
    channel->SetBits(12);
    const double e = std::floor(1000.0 / channel->FullScaleCount() * 65535.0 + 0.5);
    const int step = static_cast<int>(e) / 257;
    const double expected = 0.1 * (table[step] + (static_cast<int>(e) % 257) * (table[step + 1] - table[step]) / 257.0);
    EXPECT_TRUE(channel->ReadValue(nullptr, &value, 1000, nullptr));
    EXPECT_DOUBLE_EQ(value, RoundToDecimals(expected, 1));

    // Read on another scale.
    channel->SetBits(8);
    ASSERT_TRUE(channel->SetUnit(kScaleFahrenheit));
    EXPECT_TRUE(channel->ReadValue(nullptr, &value, 0, nullptr));
    EXPECT_DOUBLE_EQ(value, RoundToDecimals(-40.5 * kFahrenheitFactor + 32.0, 1));
    double converted = 20.0;
    EXPECT_TRUE(channel->ConvertToUnit(converted, kScaleCelsius));
    EXPECT_NEAR(converted, -6.6667, 1e-3);
    EXPECT_FALSE(channel->ConvertToUnit(converted, kScaleRelativeHumidity));
}

TEST(TableChannel, DirectFormLooksCountsUp) {
    LiveConnection connection;
    auto channel = MakeTable(connection.get(), 10);
    ASSERT_TRUE(channel->DirectLookup());
    ASSERT_TRUE(channel->SelectSensorByLetter("K"));
    const int16_t* table = GetSensorTable(12);
    channel->SetRange(0, 200);
    double value = 0.0;
    uint16_t status = 0;
    EXPECT_TRUE(channel->ReadValue(&status, &value, 150, nullptr));
    EXPECT_DOUBLE_EQ(value, table[150] * 0.1);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(channel->ReadValue(&status, &value, 200, nullptr));
    EXPECT_DOUBLE_EQ(value, table[255] * 0.1);
    EXPECT_EQ(status, kStatusAboveRange);

    uint16_t count = 0;
    uint16_t rounded = 0;
    EXPECT_TRUE(channel->ValueToCount(&count, &rounded, (table[150] + table[151]) * 0.05 + 0.01, kScaleCelsius, true));
    EXPECT_EQ(count, 150);
    EXPECT_EQ(rounded, 151);
}

TEST(TableChannel, CountsOfTemperaturesInvertTheTable) {
    LiveConnection connection;
    auto channel = MakeTable(connection.get(), 4);
    uint16_t count = 1;
    uint16_t rounded = 1;
    EXPECT_FALSE(channel->ValueToCount(&count, &rounded, 20.0, kScaleCelsius, true));
    EXPECT_EQ(connection.Error(), kErrorObjectMissing);

    ASSERT_TRUE(channel->SelectSensorByLetter("D"));
    for (uint16_t bits : {8, 12, 16}) {
        channel->SetBits(bits);
        const uint32_t fullScale = channel->FullScaleCount();
        for (uint32_t c = 0; c <= fullScale; c += bits == 8 ? 1 : 37) {
            const double celsius = channel->CelsiusOfCount(c);
            ASSERT_TRUE(TableChannelCount(*channel, &count, &rounded, celsius, kScaleCelsius));
            // The count found reads the same temperature (neighbouring counts can share one).
            EXPECT_DOUBLE_EQ(channel->CelsiusOfCount(count), celsius) << bits << " bits, count " << c;
            EXPECT_DOUBLE_EQ(channel->CelsiusOfCount(rounded), celsius) << bits << " bits, count " << c;
        }
        // A temperature between two counts: the lower one, and the nearer one.
        const double between = channel->CelsiusOfCount(100) * 0.75 + channel->CelsiusOfCount(101) * 0.25;
        ASSERT_TRUE(TableChannelCount(*channel, &count, &rounded, between, kScaleCelsius));
        EXPECT_EQ(count, 100);
        EXPECT_EQ(rounded, 100);
        // Below and above the table.
        ASSERT_TRUE(TableChannelCount(*channel, &count, &rounded, -60.0, kScaleCelsius));
        EXPECT_EQ(count, 0);
        EXPECT_EQ(rounded, 0);
        ASSERT_TRUE(TableChannelCount(*channel, &count, &rounded, 500.0, kScaleKelvin));
        EXPECT_EQ(count, fullScale);
        EXPECT_EQ(rounded, fullScale);
    }
    // A scale that is not a temperature means the display scale.
    channel->SetBits(8);
    ASSERT_TRUE(channel->SetUnit(kScaleFahrenheit));
    ASSERT_TRUE(TableChannelCount(*channel, &count, &rounded, channel->CelsiusOfCount(77) * kFahrenheitFactor + 32.0,
                                  kScaleRelativeHumidity));
    EXPECT_EQ(rounded, 77);
    EXPECT_FALSE(TableChannelCount(*channel, &count, &rounded, NAN, kScaleCelsius));
}

TEST(TableChannel, RangesAndTheProbeLimit) {
    LiveConnection connection;
    auto channel = MakeTable(connection.get(), 4);
    double low = 0.0;
    double high = 0.0;
    EXPECT_FALSE(channel->GetNativeRange(&low, &high, kScaleCelsius));
    ASSERT_TRUE(channel->SelectSensorByLetter("Z")); // 0.9 to 150.6 °C
    EXPECT_TRUE(channel->GetNativeRange(&low, &high, kScaleCelsius));
    EXPECT_DOUBLE_EQ(low, 0.9);
    EXPECT_DOUBLE_EQ(high, 150.6);

    channel->SetOptions(1, true); // a probe that stands no more than 125 °C
    EXPECT_TRUE(channel->GetNativeRange(&low, &high, kScaleCelsius));
    EXPECT_DOUBLE_EQ(high, 125.0);
    EXPECT_TRUE(channel->GetNativeRange(&low, &high, kScaleFahrenheit));
    EXPECT_NEAR(high, 257.0, 1e-5);
    EXPECT_NEAR(low, 33.62, 1e-5);
    channel->SetRange(0, 128);
    EXPECT_TRUE(channel->GetChannelRange(&low, &high, kScaleCelsius));
    EXPECT_DOUBLE_EQ(low, 0.9);
    EXPECT_DOUBLE_EQ(high, RoundToDecimals(GetSensorTable(9)[128] * 0.1, 1));
    EXPECT_FALSE(channel->GetChannelRange(&low, &high, kScaleRelativeHumidity));
}

TEST(TableChannel, DisplayTables) {
    LiveConnection connection;
    auto channel = MakeTable(connection.get(), 2, kScaleKelvin);
    uint8_t table[kDisplayTableBytes];
    uint32_t size = 0;
    EXPECT_FALSE(channel->BuildDisplayTable(table, size, 1));
    EXPECT_EQ(size, kDisplayTableBytes);
    ASSERT_TRUE(channel->SelectSensorByLetter("A")); // -44.8 to 41.5 °C
    ASSERT_TRUE(channel->SetUnit(kScaleCelsius));
    ASSERT_TRUE(channel->BuildDisplayTable(table, size, 1));
    uint8_t expected[2];
    for (uint32_t step : {0u, 100u, 255u}) {
        double value = 0.0;
        channel->ReadValue(nullptr, &value, step, nullptr);
        EncodeDisplayA(value, 0xC, expected);
        EXPECT_EQ(table[2 * step], expected[0]) << step;
        EXPECT_EQ(table[2 * step + 1], expected[1]) << step;
    }
    // The table channel writes C for every scale but Fahrenheit.
    ASSERT_TRUE(channel->SetUnit(kScaleKelvin));
    ASSERT_TRUE(channel->BuildDisplayTable(table, size, 1));
    EXPECT_EQ(table[1] & 0xF, 0xC);
    ASSERT_TRUE(channel->SetUnit(kScaleFahrenheit));
    ASSERT_TRUE(channel->BuildDisplayTable(table, size, 1));
    EXPECT_EQ(table[1] & 0xF, 0xF);
    // Steps below the start count show the value of count 0.
    channel->SetRange(10, 255);
    ASSERT_TRUE(channel->BuildDisplayTable(table, size, 0));
    EXPECT_EQ(0, std::memcmp(table, table + 2 * 9, 2));
}

TEST(SimpleChannel, HalfDegreesAndWholeFahrenheit) {
    LiveConnection connection;
    auto channel = Make<SimpleChannel>(connection.get(), kChannelTemperature, 12);
    ASSERT_TRUE(channel->SetUnit(kScaleCelsius));
    double value = 5.0;
    EXPECT_FALSE(channel->ReadValue(nullptr, &value, 88, nullptr)); // no encoding chosen yet
    EXPECT_EQ(value, 0.0);

    EXPECT_FALSE(channel->SetSetting7(3));
    uint16_t encoding = 0;
    EXPECT_FALSE(channel->PutSetting(7, &(encoding = 0)));
    EXPECT_FALSE(channel->PutSetting(7, nullptr));
    Put<uint16_t>(*channel, 7, 1);
    EXPECT_EQ(channel->GetSetting(7, &encoding), 1u);
    EXPECT_EQ(encoding, 1);
    const struct {
        uint16_t encoding;
        uint16_t unit;
        uint32_t raw;
        double expected;
    } cases[] = {{1, kScaleCelsius, 8, -40.0},        {1, kScaleCelsius, 88, 0.0},     {1, kScaleCelsius, 255, 83.5},
                 {1, kScaleFahrenheit, 88, 32.0},     {2, kScaleFahrenheit, 80, 32.0}, {2, kScaleCelsius, 80, 0.0},
                 {2, kScaleKelvin, 80, kKelvinOffset}};
    for (const auto& c : cases) {
        ASSERT_TRUE(channel->SetSetting7(c.encoding));
        ASSERT_TRUE(channel->SetUnit(c.unit));
        EXPECT_TRUE(channel->ReadValue(nullptr, &value, c.raw, nullptr));
        EXPECT_NEAR(value, c.expected, 1e-9) << c.encoding << "/" << c.unit << "/" << c.raw;
    }
}

TEST(SimpleChannel, CountsCurvesAndRange) {
    LiveConnection connection;
    auto channel = Make<SimpleChannel>(connection.get(), kChannelTemperature, 14);
    ASSERT_TRUE(channel->SetUnit(kScaleCelsius));
    uint16_t count = 0;
    uint16_t rounded = 0;
    // Without an encoding: 255 for values from 0 up, 0 below, and false.
    EXPECT_FALSE(channel->ValueToCount(&count, &rounded, 3.0, kScaleCelsius, true));
    EXPECT_EQ(count, 255);
    EXPECT_FALSE(channel->ValueToCount(&count, &rounded, -3.0, kScaleCelsius, true));
    EXPECT_EQ(rounded, 0);

    ASSERT_TRUE(channel->SetSetting7(1));
    const struct {
        double value;
        uint16_t scale;
        uint16_t count;
        uint16_t rounded;
    } cases[] = {{0.0, kScaleCelsius, 88, 88},     {0.25, kScaleCelsius, 88, 89},    {-50.0, kScaleCelsius, 0, 0},
                 {100.0, kScaleCelsius, 255, 255}, {32.0, kScaleFahrenheit, 88, 88}, {-40.0, 0, 8, 8}};
    for (const auto& c : cases) {
        EXPECT_TRUE(channel->ValueToCount(&count, &rounded, c.value, c.scale, true)) << c.value;
        EXPECT_EQ(count, c.count) << c.value;
        EXPECT_EQ(rounded, c.rounded) << c.value;
    }
    ASSERT_TRUE(channel->SetSetting7(2));
    EXPECT_TRUE(channel->ValueToCount(&count, &rounded, 10.0, kScaleCelsius, true));
    EXPECT_EQ(count, 97); // 49.9999995 °F
    EXPECT_EQ(rounded, 98);

    double low = 0.0;
    double high = 0.0;
    EXPECT_TRUE(channel->GetChannelRange(&low, &high, kScaleCelsius));
    EXPECT_EQ(low, -40.0);
    EXPECT_EQ(high, 72.0);
    EXPECT_TRUE(channel->GetNativeRange(&low, &high, kScaleFahrenheit));
    EXPECT_EQ(low, -40.0);
    EXPECT_EQ(high, 161.6);
    EXPECT_FALSE(GetSimpleChannelRange(&low, &high, kUnitRawCounts));

    // The instrument's curve for the encoding.
    uint8_t curve[kSimpleCurveBytes];
    uint8_t expected[kSimpleCurveBytes];
    uint32_t size = 0;
    ASSERT_TRUE(channel->BuildDisplayTable(curve, size, 0));
    EXPECT_EQ(size, kSimpleCurveBytes);
    ASSERT_TRUE(GetSimpleChannelCurve(expected, size, 2));
    EXPECT_EQ(0, std::memcmp(curve, expected, kSimpleCurveBytes));
}

} // namespace
} // namespace kx
