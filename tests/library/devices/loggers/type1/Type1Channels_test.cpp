#include "core/base/ByteBuffer.h"
#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelHumidity.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"
#include "tests/library/devices/loggers/type1/Type1DecodeTesting.h"
#include "tests/support/ScopedConnection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The channel objects of a type-1 logger, built from configuration areas written out byte by byte after
// the logger's item table (C n: configuration address n; /m: the bit mask of a byte).
namespace kx {
namespace {

using test::ScopedConnection;

struct Logger {
    uint16_t generation;
    uint16_t revision;
};

// A configuration area of the generation's size, all zero but the bytes given.
ByteBuffer Area(const Logger& logger, const std::vector<std::pair<uint32_t, uint8_t>>& bytes) {
    ByteBuffer block;
    block.areaKind = 3;
    block.address = 0;
    const uint32_t size = logger.generation == 1 || logger.generation == 9 ? 48 : 96;
    block.regionLength = size;
    block.SetLength(size);
    for (const auto& [address, value] : bytes) {
        block.Data()[address] = value;
    }
    return block;
}

// The settings record (C 64, 32 bytes) and its check byte at C 63: the one-byte sum of the record.
void SealSettings(ByteBuffer& block) {
    uint8_t sum = 0;
    for (uint32_t i = 64; i < 96; ++i) {
        sum = static_cast<uint8_t>(sum + block.Data()[i]);
    }
    block.Data()[63] = sum;
}

class Type1ChannelsTest : public ::testing::Test {
protected:
    std::unique_ptr<Type1Model> Model(const Logger& logger) {
        auto model = std::make_unique<type1test::DecodeModel>(connection.get());
        model->SetVersion(logger.generation, logger.revision);
        return model;
    }
    ScopedConnection connection;
};

TEST_F(Type1ChannelsTest, SensorCodesGiveTemperatureChannelsOrAreRefused) {
    // Generation 2, revision 0: item 12 at C 16, first channel low nibble, second high nibble.
    const Logger logger{2, 0};
    auto model = Model(logger);
    Type1DeviceState state(connection.get());
    ByteBuffer area = Area(logger, {{16, 0x31}}); // codes 1 ("A") and 3 ("T") of the twelve-type set
    ASSERT_TRUE(model->BuildChannels(state, area, nullptr));
    ASSERT_EQ(state.ChannelCount(), 2);
    for (uint32_t i = 0; i < 2; ++i) {
        Channel* channel = state.ChannelAt(i);
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->GetChannelType(), kChannelTemperature);
        EXPECT_EQ(channel->SensorCode(), i == 0 ? 1 : 3);
    }
    EXPECT_EQ(state.ChannelAt(0)->TypeCode(), 1); // first channel, no dual flag
    EXPECT_EQ(state.ChannelAt(1)->TypeCode(), 4); // the first measures alone

    // Code 4 is no sensor of the set: 0x2000001A and no channel kept.
    ByteBuffer refused = Area(logger, {{16, 0x04}});
    EXPECT_FALSE(model->BuildChannels(state, refused, nullptr));
    EXPECT_EQ(connection->errorCode, kErrorSensors);
    EXPECT_EQ(state.ChannelAt(0), nullptr);
}

TEST_F(Type1ChannelsTest, ExtendedSensorOwnRangeAndLinearValue) {
    const Logger logger{2, 0};
    auto model = Model(logger);
    struct Case {
        const char* name;
        uint8_t sensorByte; // C 64: the extended code in the low nibble
        uint8_t exponent;   // C 69 low nibble: item 36
        int16_t lower;      // C 65: item 88
        int16_t upper;      // C 67: item 40
        uint16_t kind;
        double low;
        double high;
        int16_t decimals;
        double display;
    };
    const Case cases[] = {
        {"code 2, -40 to 125 C", 0x02, 0, -40, 125, kChannelThermocouple, -40.0, 125.0, 2, 1},
        {"code 1, e = 1, 0 to 1000", 0x01, 1, 0, 1000, kChannelRawCount, 0.0, 100.0, 2, 1},
        {"code 1, e = 0, -5 to 5", 0x01, 0, -5, 5, kChannelRawCount, -5.0, 5.0, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Type1DeviceState state(connection.get());
        ByteBuffer area = Area(logger, {{16, 0x0F}, // item 12 of the first channel: 15, extended
                                        {64, c.sensorByte},
                                        {65, static_cast<uint8_t>(c.lower >> 8)},
                                        {66, static_cast<uint8_t>(c.lower)},
                                        {67, static_cast<uint8_t>(c.upper >> 8)},
                                        {68, static_cast<uint8_t>(c.upper)},
                                        {69, c.exponent},
                                        {23, 0x80}}); // item 64: one channel
        SealSettings(area);
        connection->errorCode = 0;
        ASSERT_TRUE(model->BuildChannels(state, area, nullptr));
        EXPECT_EQ(connection->errorCode, 0u);
        ASSERT_EQ(state.ChannelCount(), 1);
        Channel* channel = state.ChannelAt(0);
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->GetChannelType(), c.kind);
        EXPECT_DOUBLE_EQ(channel->SettingValue(10), c.low);
        EXPECT_DOUBLE_EQ(channel->SettingValue(7), c.high);
        EXPECT_EQ(channel->Precision(), c.decimals);
        EXPECT_EQ(channel->SettingValue(5), c.display);
        EXPECT_TRUE(channel->HasOption(2));
        EXPECT_FALSE(channel->HasOption(1));
    }
}

TEST_F(Type1ChannelsTest, BadSettingsCheckIsRecordedAndTheChannelStillBuilt) {
    const Logger logger{2, 0};
    auto model = Model(logger);
    Type1DeviceState state(connection.get());
    ByteBuffer area = Area(logger, {{16, 0x0F}, {64, 0x02}, {68, 100}, {23, 0x80}});
    SealSettings(area);
    area.Data()[63] ^= 0x01;
    ASSERT_TRUE(model->BuildChannels(state, area, nullptr));
    EXPECT_EQ(connection->errorCode, kErrorFamilyItemCheck);
    ASSERT_NE(state.ChannelAt(0), nullptr);
    EXPECT_EQ(state.ChannelAt(0)->GetChannelType(), kChannelThermocouple);
}

TEST_F(Type1ChannelsTest, CounterOfGenerationFour) {
    // Generation 4: the second channel is a counter when the sensor byte's low nibble is 15.
    const Logger logger{4, 0};
    auto model = Model(logger);
    Type1DeviceState state(connection.get());
    ByteBuffer area = Area(logger, {{16, 0x01}, // item 12, first channel: code 1
                                    {64, 0x0F}, // sensor byte
                                    {68, 0x00},
                                    {69, 0x64}, // item 69: 100
                                    {70, 0x01}, // item 75: 1
                                    {72, 0x00},
                                    {73, 0x05}, // item 73: 5
                                    {74, 0x00},
                                    {75, 0x0A}}); // item 72: 10
    SealSettings(area);
    ASSERT_TRUE(model->BuildChannels(state, area, nullptr));
    ASSERT_EQ(state.ChannelCount(), 2);
    EXPECT_EQ(state.ChannelAt(0)->GetChannelType(), kChannelTemperature);
    Channel* counter = state.ChannelAt(1);
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->GetChannelType(), kChannelCounter);
    EXPECT_EQ(counter->GetUnit(), kUnitRawCounts);
    EXPECT_EQ(counter->TypeCode(), 19);
    EXPECT_EQ(counter->SettingValue(7), 100.0);
    EXPECT_DOUBLE_EQ(counter->SettingValue(11), 10.0);
    EXPECT_DOUBLE_EQ(counter->SettingValue(14), 5.0);
    EXPECT_EQ(counter->Precision(), 3); // e 0, scaled item 72 of 10
    EXPECT_EQ(counter->SettingValue(5), 2.0);

    // Another code on the second channel is no counter.
    ByteBuffer other = Area(logger, {{16, 0x01}, {64, 0x03}});
    SealSettings(other);
    EXPECT_FALSE(model->BuildChannels(state, other, nullptr));
    EXPECT_EQ(connection->errorCode, kErrorSensors);
}

TEST_F(Type1ChannelsTest, HumidityCalibrationRecord) {
    // Generation 3 revision 0: item 44 at C 64 (BCD day, month, year, then the version, the calibration
    // byte, one more and a word), item 45 at C 72 and C 84.
    const Logger logger{3, 0};
    auto model = Model(logger);
    struct Case {
        uint8_t version;
        uint8_t year;
        uint16_t expectedYear;
        uint32_t error;
    };
    const Case cases[] = {{0, 0x05, 2005, 0}, {1, 0x89, 1989, 0}, {2, 0x05, 0, kErrorFormatCount}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Type1DeviceState state(connection.get());
        connection->errorCode = 0;
        ByteBuffer area = Area(logger, {{16, 0x01}, {64, 0x15}, {65, 0x03}, {66, c.year}, {67, c.version}});
        SealSettings(area);
        const bool built = model->BuildChannels(state, area, nullptr);
        EXPECT_EQ(connection->errorCode, c.error);
        if (c.error != 0) {
            EXPECT_FALSE(built);
            EXPECT_STREQ(connection->errorContext, "2");
            continue;
        }
        ASSERT_TRUE(built);
        Channel* humidity = state.ChannelAt(1);
        ASSERT_NE(humidity, nullptr);
        EXPECT_EQ(humidity->GetChannelType(), kChannelHumidity);
        EXPECT_EQ(humidity->GetUnit(), kScaleRelativeHumidity);
        EXPECT_EQ(humidity->TypeCode(), 3);
        EXPECT_EQ(humidity->CalibrationDate().year, c.expectedYear);
        EXPECT_EQ(humidity->CalibrationDate().month, 3);
        EXPECT_EQ(humidity->CalibrationDate().day, 15);
        // Both point tables, at their references.
        auto* points = dynamic_cast<HumidityChannel*>(humidity);
        ASSERT_NE(points, nullptr);
        ASSERT_EQ(points->PointCount(), 2);
        EXPECT_DOUBLE_EQ(points->Points()[0].key, -2.8125);
        EXPECT_DOUBLE_EQ(points->Points()[1].key, -2.5625);
    }

    // A bad settings check on the humidity path: 0x20000014, no channel.
    Type1DeviceState state(connection.get());
    ByteBuffer area = Area(logger, {{16, 0x01}, {64, 0x00}});
    SealSettings(area);
    area.Data()[63] ^= 0xFF;
    EXPECT_FALSE(model->BuildChannels(state, area, nullptr));
    EXPECT_EQ(connection->errorCode, kErrorRecordMissing);
}

} // namespace
} // namespace kx
