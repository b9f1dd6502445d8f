/*
 * Checks the humidity channel, which turns a count into percent with calibration points that are
 * each keyed by a reference temperature. A reading interpolates by count within the points, then
 * by temperature between two of them, and finally limits and rounds the result. The temperature
 * comes from a companion channel or, failing that, from the library options. The opposite way,
 * from a humidity to counts, and the tables for an instrument work on the same stored points.
 * Failures leave their code on the connection.
 */
#include "tests/library/core/channels/ChannelTesting.h"

#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/ChannelHumidity.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kx {
namespace {

using test::LiveConnection;
using test::Make;
using test::MakePoint;
using test::Put;

class HumidityChannelTest : public ::testing::Test {
protected:
    LiveConnection connection;
    std::unique_ptr<HumidityChannel> channel = Make<HumidityChannel>(connection.get(), kChannelHumidity, 1);
};

TEST_F(HumidityChannelTest, KeepsUpToFifteenPointsByKey) {
    for (int i = 0; i < HumidityChannel::kMaxPoints; ++i) {
        EXPECT_TRUE(channel->StorePoint(MakePoint(i * 5.0, {{0, 100.0}})));
    }
    // A full channel refuses a new key but still takes a point whose key it already holds, as the
    // next store shows.
    EXPECT_FALSE(channel->StorePoint(MakePoint(99.0, {{0, 100.0}})));
    EXPECT_EQ(channel->PointCount(), HumidityChannel::kMaxPoints);
    EXPECT_TRUE(channel->StorePoint(MakePoint(10.0, {{0, 100.0}, {255, 0.0}}))); // replaces the point at 10
    EXPECT_EQ(channel->PointCount(), HumidityChannel::kMaxPoints);
    // The replaced point keeps its place: key 10 was stored third, at index 2.
    EXPECT_EQ(channel->Points()[2].pairCount, 2);

    // Through the base class, as the device families reach it.
    Channel& base = *channel;
    EXPECT_TRUE(base.StorePoint(MakePoint(10.0, {{0, 99.0}})));
    // Storing points is refused by a channel type that has no use for them.
    auto raw = ChannelFactory(connection.get(), kChannelRawCount, 0);
    EXPECT_FALSE(raw->StorePoint(MakePoint(10.0, {{0, 99.0}})));
}

TEST_F(HumidityChannelTest, InterpolatesBetweenReferenceTemperatures) {
    double value = 7.0;
    uint16_t status = 0;
    EXPECT_FALSE(channel->HumidityValue(&status, value, 100, 20.0));
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(connection.Error(), kErrorTableEntryNotFound);

    // One decimal is kept from here on; without it the results would be judged at the channel's
    // default precision.
    Put<int16_t>(*channel, 4, 1);
    ASSERT_TRUE(channel->StorePoint(MakePoint(30.0, {{0, 100.0}, {200, 20.0}})));
    // A single point is used alone, whatever the temperature.
    EXPECT_TRUE(channel->HumidityValue(&status, value, 100, 5.0));
    EXPECT_DOUBLE_EQ(value, 60.0);
    EXPECT_EQ(status, 0);

    ASSERT_TRUE(channel->StorePoint(MakePoint(10.0, {{0, 100.0}, {200, 40.0}})));
    ASSERT_TRUE(channel->StorePoint(MakePoint(50.0, {{0, 100.0}, {200, 0.0}})));
    // At count 100 the points at 10 and 30 give 70 and 60, so reference 20 gives 65. Outside the
    // keys the line through the two nearest points is extended: reference 0 gives 75. At count
    // 200, reference 90 would reach -40 and is held at 0 with kStatusBelowRange. A result of
    // exactly 100 sets no range bit, as the case with count 0 shows.
    const struct {
        double reference;
        uint32_t count;
        double expected;
        uint16_t status;
    } cases[] = {
        {10.0, 100, 70.0, 0},                                  // a key equal to the reference
        {20.0, 100, 65.0, 0},                                  // between 10 (70) and 30 (60)
        {40.0, 200, 10.0, 0},                                  // between 30 (20) and 50 (0)
        {0.0, 100, 75.0, kStatusOneSided | kStatusKeysAbove},  // from 10 and 30
        {60.0, 100, 45.0, kStatusOneSided | kStatusKeysBelow}, // from 30 and 50
        {90.0, 200, 0.0, kStatusOneSided | kStatusKeysBelow | kStatusBelowRange},
        {-90.0, 0, 100.0, kStatusOneSided | kStatusKeysAbove},
        {-90.0, 200, 100.0, kStatusOneSided | kStatusKeysAbove | kStatusAboveRange},
    };
    for (const auto& c : cases) {
        // The whole status word is compared, so bits from the case before must be gone.
        status = 0;
        EXPECT_TRUE(channel->HumidityValue(&status, value, c.count, c.reference)) << c.reference;
        EXPECT_DOUBLE_EQ(value, c.expected) << c.reference << " / " << c.count;
        EXPECT_EQ(status, c.status) << c.reference << " / " << c.count;
    }
}

TEST_F(HumidityChannelTest, RoundsToThePrecision) {
    ASSERT_TRUE(channel->StorePoint(MakePoint(20.0, {{0, 100.0}, {300, 0.0}})));
    // Count 100 of 300 is 66.67 % before rounding; precision -1 rounds that to tens.
    const struct {
        int16_t precision;
        double expected;
    } cases[] = {{0, 67.0}, {1, 66.7}, {2, 66.67}, {-1, 70.0}};
    for (const auto& c : cases) {
        Put<int16_t>(*channel, 4, c.precision);
        double value = 0.0;
        EXPECT_TRUE(channel->HumidityValue(nullptr, value, 100, 20.0));
        EXPECT_DOUBLE_EQ(value, c.expected) << c.precision;
    }
}

TEST_F(HumidityChannelTest, ReadsAtTheTemperatureOfItsCompanion) {
    Put<int16_t>(*channel, 4, 1);
    ASSERT_TRUE(channel->StorePoint(MakePoint(10.0, {{0, 100.0}, {200, 40.0}})));
    ASSERT_TRUE(channel->StorePoint(MakePoint(30.0, {{0, 100.0}, {200, 20.0}})));
    ChannelCompanion companion;
    companion.value = 68.0; // 20 °C
    companion.unit = kScaleFahrenheit;
    double value = 0.0;
    EXPECT_TRUE(channel->ReadValue(nullptr, &value, 100, &companion));
    // 68 °F converts to slightly more than 20 °C because of the single-precision factor. Rounding
    // the humidity to one decimal removes the difference, which would otherwise exceed this
    // tolerance.
    EXPECT_NEAR(value, 65.0, 1e-9);

    // Without a temperature the options' reference temperature is used.
    test::ScopedOptions options;
    options->lib.deviceParameter = 30.0;
    // A companion that measures humidity has no temperature to offer, so the reference is 30 and
    // the point there gives 100 - 100 * 80 / 200 = 60.
    companion.unit = kScaleRelativeHumidity;
    EXPECT_TRUE(channel->ReadValue(nullptr, &value, 100, &companion));
    EXPECT_DOUBLE_EQ(value, 60.0);
    EXPECT_TRUE(channel->ReadValue(nullptr, &value, 100, nullptr));
    EXPECT_DOUBLE_EQ(value, 60.0);
}

TEST_F(HumidityChannelTest, NumbersThatAreNoNumbersNeverReadAsAHumidity) {
    const double nan = std::nan("");
    // A key that is NAN would equal no other key, itself included, so it could never be found or
    // replaced.
    EXPECT_FALSE(channel->StorePoint(MakePoint(nan, {{0, 100.0}})));
    EXPECT_FALSE(channel->StorePoint(MakePoint(INFINITY, {{0, 100.0}})));
    EXPECT_EQ(channel->PointCount(), 0);

    Put<int16_t>(*channel, 4, 1);
    ASSERT_TRUE(channel->StorePoint(MakePoint(10.0, {{0, 100.0}, {200, 40.0}})));
    ASSERT_TRUE(channel->StorePoint(MakePoint(30.0, {{0, 100.0}, {200, 20.0}})));
    test::ScopedOptions options;
    options->lib.deviceParameter = 30.0;
    // A companion temperature that is no number reads as no companion: the options' reference.
    ChannelCompanion companion;
    companion.value = nan;
    companion.unit = kScaleCelsius;
    double value = 0.0;
    uint16_t status = 0;
    EXPECT_TRUE(channel->ReadValue(&status, &value, 100, &companion));
    EXPECT_DOUBLE_EQ(value, 60.0);
    EXPECT_EQ(status, 0);
    // An infinite reference falls back to the options as well and is not extrapolated.
    EXPECT_TRUE(channel->HumidityValue(nullptr, value, 100, -INFINITY));
    EXPECT_DOUBLE_EQ(value, 60.0);

    // A point value that is no number fails the reading instead of passing as one.
    ASSERT_TRUE(channel->StorePoint(MakePoint(30.0, {{0, 100.0}, {200, nan}})));
    value = 7.0;
    // The companion still has no usable temperature, so the reading uses the point at 30, whose
    // second pair now spoils the line. The value must be cleared to 0, not left at 7.
    EXPECT_FALSE(channel->ReadValue(&status, &value, 100, &companion));
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(connection.Error(), kErrorGeneral);
}

TEST_F(HumidityChannelTest, CountRangeOfAHumidity) {
    uint16_t low = 0;
    uint16_t high = 0;
    const double reference = 25.0;
    EXPECT_FALSE(PointRangeForValue(*channel, &low, &high, 50.0, &reference));
    EXPECT_EQ(connection.Error(), kErrorBadArgument);

    ASSERT_TRUE(channel->StorePoint(MakePoint(10.0, {{0, 100.0}, {100, 60.0}, {200, 20.0}})));
    ASSERT_TRUE(channel->StorePoint(MakePoint(30.0, {{0, 100.0}, {120, 50.0}, {250, 5.0}})));
    ASSERT_TRUE(channel->StorePoint(MakePoint(40.0, {})));
    EXPECT_TRUE(PointRangeForValue(*channel, &low, &high, 50.0, &reference)); // the point at 30
    EXPECT_EQ(low, 120);
    EXPECT_EQ(high, 120);
    // The low count belongs to the pair at or below the humidity and the high count to the pair at
    // or above it. Humidity falls as the count rises, so low is the larger number: 70 lies between
    // 60 at count 100 and 100 at count 0.
    EXPECT_TRUE(PointRangeForValue(*channel, &low, &high, 70.0, nullptr)); // default 15 °C: the point at 10
    EXPECT_EQ(low, 100);
    EXPECT_EQ(high, 0);
    {
        test::ScopedOptions options;
        options->lib.deviceParameter = 28.0; // the options' reference temperature: now the point at 30
        EXPECT_TRUE(PointRangeForValue(*channel, &low, &high, 70.0, nullptr));
        EXPECT_EQ(low, 120);
        EXPECT_EQ(high, 0);
    }
    const double tie = 20.0; // equally near 10 and 30: the first
    EXPECT_TRUE(channel->ValueToCount(&low, &high, 30.0, 0, true));
    // This call overwrites both counts from ValueToCount, so the checks below concern the tie
    // alone: 30 lies between 20 at count 200 and 60 at count 100.
    EXPECT_TRUE(PointRangeForValue(*channel, &low, &high, 30.0, &tie));
    EXPECT_EQ(low, 200);
    EXPECT_EQ(high, 100);

    // A humidity must lie within 0 to 100 and within the chosen point. The point at 40 has no
    // pairs and gives the general error. At reference 10 the lowest pair is 20 %, so there is none
    // at or below 10.
    const struct {
        double value;
        double reference;
        uint32_t error;
    } refused[] = {{-1.0, 10.0, kErrorBadArgument},
                   {100.5, 10.0, kErrorBadArgument},
                   {NAN, 10.0, kErrorBadArgument},
                   {50.0, 40.0, kErrorGeneral},
                   {10.0, 10.0, kErrorBadArgument}};
    for (const auto& r : refused) {
        connection.ClearError();
        // The preset 7 shows that a refusal leaves the caller's count alone.
        low = high = 7;
        EXPECT_FALSE(PointRangeForValue(*channel, &low, &high, r.value, &r.reference)) << r.value;
        EXPECT_EQ(connection.Error(), r.error) << r.value;
        EXPECT_EQ(low, 7);
    }
}

TEST_F(HumidityChannelTest, InstrumentTablesFromTwoPoints) {
    uint8_t tables[512];
    uint32_t size = 0;
    // A null buffer asks for the size: two tables of 256 one-byte entries, one for each of the two
    // points used.
    EXPECT_TRUE(channel->BuildDisplayTable(nullptr, size, 0));
    EXPECT_EQ(size, 512u);
    EXPECT_FALSE(channel->BuildDisplayTable(tables, size, 0));
    EXPECT_EQ(connection.Error(), kErrorTableEntryNotFound);

    // Keys out of order with only two points: the lower key first, then the other (never a third point
    // that is not there).
    ASSERT_TRUE(channel->StorePoint(MakePoint(30.0, {{0, 100.0}, {255, 0.0}})));
    ASSERT_TRUE(channel->StorePoint(MakePoint(10.0, {{0, 90.0}, {255, 10.0}})));
    ASSERT_TRUE(channel->BuildDisplayTable(tables, size, 0));
    EXPECT_EQ(tables[0], 90);
    EXPECT_EQ(tables[255], 10);
    EXPECT_EQ(tables[256 + 0], 200); // 100 % in half percent
    EXPECT_EQ(tables[256 + 255], 0);
    EXPECT_EQ(tables[256 + 1], 2 * 99 + 1); // 99.6 %: whole part doubled, plus 1 for the fraction
    // The first table holds whole percent, rounded: 90 - 40.16 = 49.84 gives 50.
    EXPECT_EQ(tables[128], static_cast<uint8_t>(std::round(90.0 - 128.0 * 80.0 / 255.0)));

    // Three points, the first out of order: points 1 and 2.
    ASSERT_TRUE(channel->StorePoint(MakePoint(50.0, {{0, 80.0}, {255, 20.0}})));
    ASSERT_TRUE(channel->BuildDisplayTable(tables, size, 0));
    // The points were stored as 30, 10, 50, so indexes 1 and 2 are the keys 10 and 50: 90 in whole
    // percent, and 80 doubled to 160.
    EXPECT_EQ(tables[0], 90);
    EXPECT_EQ(tables[256], 160);
}

TEST_F(HumidityChannelTest, PercentRangeAndUnit) {
    double low = -1.0;
    double high = -1.0;
    EXPECT_TRUE(channel->GetChannelRange(&low, &high, kScaleCelsius));
    EXPECT_EQ(low, 0.0);
    EXPECT_EQ(high, 100.0);
    // Either end of the range may be left out by passing null.
    EXPECT_TRUE(GetPercentRange(&low, nullptr));
    EXPECT_EQ(channel->GetUnit(), kScaleRelativeHumidity);
    EXPECT_FALSE(channel->SetUnit(kScaleCelsius));
    double v = 3.0;
    EXPECT_TRUE(channel->ConvertToUnit(v, kScaleRelativeHumidity));
    // A percentage cannot become a temperature; the refused conversion leaves the value at 3.
    EXPECT_FALSE(channel->ConvertToUnit(v, kScaleCelsius));
    EXPECT_EQ(v, 3.0);
}

} // namespace
} // namespace kx
