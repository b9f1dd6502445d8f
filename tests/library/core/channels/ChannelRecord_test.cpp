#include "tests/library/core/channels/ChannelTesting.h"

#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/ChannelCounter.h"
#include "core/channels/ChannelHumidity.h"
#include "core/channels/ChannelRecord.h"
#include "core/channels/ChannelTable.h"
#include "core/settings/FlagToIndex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace kx {
namespace {

using test::LiveConnection;
using test::Make;
using test::Put;

// Entry of each channel type, as the device families pick it: the index of its bit.
constexpr uint16_t kHumidityEntry = FlagToIndex(kChannelHumidity);
constexpr uint16_t kCounterEntry = FlagToIndex(kChannelCounter);
constexpr uint16_t kTemperatureEntry = FlagToIndex(kChannelTemperature);
static_assert(kHumidityEntry == 1 && kCounterEntry == 2 && kTemperatureEntry == 3);

// The record's doubles lie unaligned: they are read by value, never bound to a reference.
double Value(double v) {
    return v;
}

ChannelRecord NewRecord(int16_t decimals, uint16_t bitCount) {
    ChannelRecord record;
    std::memset(&record, 0, sizeof record);
    record.size = ChannelRecord::kSize;
    record.decimals = decimals;
    record.bitCount = bitCount;
    return record;
}

void SetEntry(ChannelRecord& record, uint16_t index, uint16_t scale, double allowedLow, double allowedHigh, double low,
              double high, double classWidth) {
    ChannelRecordEntry& entry = record.entries[index];
    entry.scale = scale;
    entry.allowedLow = allowedLow;
    entry.allowedHigh = allowedHigh;
    entry.lowLimit = low;
    entry.highLimit = high;
    entry.classWidth = classWidth;
}

TEST(ChannelRecord, LayoutOfTheBytes) {
    ChannelRecord record = NewRecord(1, 8);
    record.entries[3].lowLimit = 1.5;
    record.entries[3].scale = 2;
    std::strcpy(record.name, "Probe");
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
    double low = 0.0;
    std::memcpy(&low, bytes + 86 + 108 * 3, sizeof low);
    EXPECT_EQ(low, 1.5);
    EXPECT_EQ(bytes[68 + 108 * 3], 2);
    EXPECT_EQ(bytes[0], 0x54); // 1876 = 0x754, little-endian
    EXPECT_EQ(bytes[1], 0x07);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 1804), "Probe");
}

TEST(ClampChannelLimits, HumidityLimitsStayWithinPercent) {
    LiveConnection connection;
    auto humidity = ChannelFactory(connection.get(), kChannelHumidity, 1);
    ChannelRecord record = NewRecord(1, 8);
    SetEntry(record, kHumidityEntry, kScaleRelativeHumidity, 0.0, 100.0, -5.0, 120.0, 0.0);
    EXPECT_TRUE(ClampChannelLimits(connection.get(), record, kHumidityEntry, *humidity));
    EXPECT_EQ(Value(record.entries[kHumidityEntry].lowLimit), 0.0);
    EXPECT_EQ(Value(record.entries[kHumidityEntry].highLimit), 100.0);
    EXPECT_DOUBLE_EQ(Value(record.entries[kHumidityEntry].classWidth), 0.1);
    EXPECT_EQ(connection.Error(), 0u);
}

TEST(ClampChannelLimits, TemperatureLimitsTakeTheSensorsEnds) {
    LiveConnection connection;
    auto channel = Make<TableChannel>(connection.get(), kChannelTemperature, 1);
    ASSERT_TRUE(channel->SetUnit(kScaleCelsius));
    ASSERT_TRUE(channel->SelectSensorByLetter("D")); // -40.5 to 70.4 °C
    const double fLow = -40.5 * kFahrenheitFactor + 32.0;
    const double fHigh = 70.4 * kFahrenheitFactor + 32.0;
    const struct {
        const char* what;
        uint16_t scale;
        double allowedLow, allowedHigh, low, high, width;
        double expectedLow, expectedHigh, expectedWidth;
    } cases[] = {
        {"both inside", kScaleCelsius, -40.5, 70.4, -10.0, 30.0, 0.5, -10.0, 30.0, 0.5},
        {"both outside", kScaleCelsius, -40.5, 70.4, -100.0, 500.0, 0.25, -40.5, 70.4, 0.3},
        {"the wrong way round", kScaleCelsius, -40.5, 70.4, 50.0, 10.0, -1.0, -40.5, 70.4, 0.1},
        {"a narrower allowed top", kScaleCelsius, -40.5, 60.0, 0.0, 65.0, 1.0, 0.0, 60.0, 1.0},
        {"not numbers", kScaleCelsius, -40.5, 70.4, NAN, NAN, NAN, -40.5, 70.4, 0.1},
        {"on the entry's scale", kScaleFahrenheit, fLow, fHigh, -100.0, 500.0, 1.0, RoundToDecimals(fLow, 1),
         RoundToDecimals(fHigh, 1), 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelRecord record = NewRecord(1, 8);
        SetEntry(record, kTemperatureEntry, c.scale, c.allowedLow, c.allowedHigh, c.low, c.high, c.width);
        ASSERT_TRUE(channel->SetUnit(c.scale));
        EXPECT_TRUE(ClampChannelLimits(connection.get(), record, kTemperatureEntry, *channel));
        EXPECT_NEAR(Value(record.entries[kTemperatureEntry].lowLimit), c.expectedLow, 1e-9);
        EXPECT_NEAR(Value(record.entries[kTemperatureEntry].highLimit), c.expectedHigh, 1e-9);
        EXPECT_NEAR(Value(record.entries[kTemperatureEntry].classWidth), c.expectedWidth, 1e-12);
    }
}

TEST(ClampChannelLimits, CounterLimitsUseTheRecordsBitCount) {
    LiveConnection connection;
    auto counter = Make<CounterChannel>(connection.get(), kChannelCounter, 1);
    Put<uint32_t>(*counter, 7, 255);
    Put<double>(*counter, 11, 100.0);
    ChannelRecord record = NewRecord(0, 4); // 4 bits: the top raw value is 15
    SetEntry(record, kCounterEntry, 0, 0.0, 100.0, -1.0, 101.0, 2.0);
    EXPECT_TRUE(ClampChannelLimits(connection.get(), record, kCounterEntry, *counter));
    EXPECT_EQ(Value(record.entries[kCounterEntry].lowLimit), 0.0);
    EXPECT_DOUBLE_EQ(Value(record.entries[kCounterEntry].highLimit),
                     RoundToDecimals(15.0 * 100.0 / 255.0, 1)); // at the channel's precision
}

// A channel of a type the limit correction has no replacement for.
class UnknownChannel : public Channel {
public:
    explicit UnknownChannel(ConnectionRecord* connection) : Channel(connection) {}
    bool ReadValue(uint16_t*, double* value, uint32_t, const ChannelCompanion*) override {
        *value = 0.0;
        return true;
    }
    bool BuildDisplayTable(uint8_t*, uint32_t&, uint16_t) override { return false; }
    bool ValueToCount(uint16_t*, uint16_t*, double, uint16_t, bool) override { return false; }
    bool GetNativeRange(double*, double*, uint16_t) override { return false; }
    bool GetChannelRange(double*, double*, uint16_t) override { return false; }
    void GetUnitSymbol(char* buffer) const override { buffer[0] = '\0'; }
    uint16_t GetChannelType() const override { return 32; }
};

// A temperature channel whose conversion fails without delivering a value.
class FailingChannel : public UnknownChannel {
public:
    using UnknownChannel::UnknownChannel;
    bool ReadValue(uint16_t*, double*, uint32_t, const ChannelCompanion*) override { return false; }
    uint16_t GetChannelType() const override { return kChannelTemperature; }
};

TEST(ClampChannelLimits, AFailedConversionStandsInAsZero) {
    LiveConnection connection;
    auto noSensor = Make<TableChannel>(connection.get(), kChannelTemperature, 1);
    ASSERT_TRUE(noSensor->SetUnit(kScaleCelsius));
    FailingChannel silent(connection.get());
    for (Channel* channel : {static_cast<Channel*>(noSensor.get()), static_cast<Channel*>(&silent)}) {
        ChannelRecord record = NewRecord(1, 8);
        SetEntry(record, kTemperatureEntry, kScaleCelsius, -40.5, 70.4, -100.0, 500.0, 0.5);
        EXPECT_TRUE(ClampChannelLimits(connection.get(), record, kTemperatureEntry, *channel));
        EXPECT_EQ(Value(record.entries[kTemperatureEntry].lowLimit), 0.0);
        EXPECT_EQ(Value(record.entries[kTemperatureEntry].highLimit), 0.0);
    }
    EXPECT_EQ(connection.Error(), kErrorObjectMissing) << "the table channel's own failure stays recorded";
}

TEST(ClampChannelLimits, RefusesWhatItCannotCorrect) {
    LiveConnection connection;
    UnknownChannel unknown(connection.get());
    ChannelRecord record = NewRecord(1, 8);
    SetEntry(record, 5, kScaleCelsius, 0.0, 10.0, 2.0, 8.0, 0.0);
    EXPECT_TRUE(ClampChannelLimits(connection.get(), record, 5, unknown)); // nothing to replace
    EXPECT_DOUBLE_EQ(Value(record.entries[5].classWidth), 0.1);

    SetEntry(record, 5, kScaleCelsius, 0.0, 10.0, -2.0, 8.0, 0.0);
    const ChannelRecord before = record;
    EXPECT_FALSE(ClampChannelLimits(connection.get(), record, 5, unknown));
    EXPECT_EQ(connection.Error(), kErrorSensors);
    EXPECT_EQ(0, std::memcmp(&before, &record, sizeof record)); // left as it was

    connection.ClearError();
    EXPECT_FALSE(ClampChannelLimits(connection.get(), record, 16, unknown));
    EXPECT_EQ(connection.Error(), kErrorBadArgument);
}

TEST(ClampChannelLimits, OutlandishRecordFieldsStayDefined) {
    LiveConnection connection;
    auto channel = Make<TableChannel>(connection.get(), kChannelTemperature, 1);
    ASSERT_TRUE(channel->SetUnit(kScaleCelsius));
    ASSERT_TRUE(channel->SelectSensorByLetter("D"));
    const struct {
        int16_t decimals;
        uint16_t bits;
        double expectedWidth;
    } cases[] = {{32767, 0xFFFF, 1e-15}, {-32768, 40, 1e15}, {3, 17, 0.001}};
    for (const auto& c : cases) {
        ChannelRecord record = NewRecord(c.decimals, c.bits);
        SetEntry(record, kTemperatureEntry, kScaleCelsius, -40.5, 70.4, -1e308, 1e308, 0.0);
        EXPECT_TRUE(ClampChannelLimits(connection.get(), record, kTemperatureEntry, *channel));
        EXPECT_EQ(Value(record.entries[kTemperatureEntry].lowLimit), -40.5);
        EXPECT_EQ(Value(record.entries[kTemperatureEntry].highLimit), 70.4); // the top raw value is past full scale
        EXPECT_DOUBLE_EQ(Value(record.entries[kTemperatureEntry].classWidth), c.expectedWidth);
    }
}

} // namespace
} // namespace kx
