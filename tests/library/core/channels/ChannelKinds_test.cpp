// The kinds, numbered settings by kind, sensor codes and enable bits that the multi-channel loggers use.
#include "tests/library/core/channels/ChannelTesting.h"

#include "core/channels/ChannelComposite.h"
#include "core/channels/ChannelTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kx {
namespace {

using test::LiveConnection;

TEST(ChannelKinds, EachClassMeasuresItsKindsAndHiddenOnesAreLeftOut) {
    LiveConnection connection;
    struct Case {
        uint16_t type;
        uint16_t kind;
        uint16_t kinds;
        uint16_t current;
    };
    const Case cases[] = {
        {25, 2, 25, 8}, // composite: raw count, temperature, thermocouple; temperature first
        {2, 2, 2, 2},
        {4, 2, 4, 4},
        {8, 2, 8, 8},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Channel> channel = ChannelFactory(connection.get(), c.type, c.kind);
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->Kinds(), c.kinds) << c.type;
        EXPECT_EQ(channel->CurrentKind(), c.current) << c.type;
    }

    std::unique_ptr<Channel> counter = ChannelFactory(connection.get(), 4, 2);
    counter->AddKindFlags(0x8000);
    EXPECT_EQ(counter->Kinds(), 0x8004);
    EXPECT_EQ(counter->CurrentKind(), 4);

    std::unique_ptr<Channel> composite = ChannelFactory(connection.get(), 25, 2);
    EXPECT_TRUE(composite->SelectKind(16));
    EXPECT_EQ(composite->CurrentKind(), 16);
    // Hiding every kind but the temperature: selecting the current kind again falls back to it.
    composite->SetHiddenKinds(static_cast<uint16_t>(composite->Kinds() & ~8u));
    EXPECT_EQ(composite->Kinds(), 8);
    EXPECT_FALSE(composite->SelectKind(composite->CurrentKind()));
    EXPECT_EQ(composite->CurrentKind(), 8);
    // A kind asked for that the channel lacks, or several at once, also pick its lowest kind.
    composite->SetHiddenKinds(0);
    EXPECT_FALSE(composite->SelectKind(2));
    EXPECT_EQ(composite->CurrentKind(), 1);
    EXPECT_FALSE(composite->SelectKind(0x18));
    EXPECT_EQ(composite->CurrentKind(), 1);
}

TEST(ChannelKinds, NumberedSettingsGoToTheSelectedKindInTheirOwnType) {
    LiveConnection connection;
    std::unique_ptr<Channel> composite = ChannelFactory(connection.get(), 25, 2);
    auto& parts = static_cast<CompositeChannel&>(*composite);
    composite->SelectKind(1);
    EXPECT_TRUE(composite->SetSetting(10, -12.5)); // raw count: low value, a double
    EXPECT_TRUE(composite->SetSetting(7, 250.25)); // high value
    EXPECT_TRUE(composite->SetSetting(8, 1));      // a flag, read back as the answer
    EXPECT_TRUE(composite->SetSetting(4, -2.0));   // decimals, signed
    EXPECT_DOUBLE_EQ(composite->SettingValue(10), -12.5);
    EXPECT_DOUBLE_EQ(composite->SettingValue(7), 250.25);
    EXPECT_DOUBLE_EQ(composite->SettingValue(8), 1.0);
    EXPECT_DOUBLE_EQ(composite->SettingValue(4), -2.0);
    // The thermocouple has its own values: the raw-count ones did not reach it.
    composite->SelectKind(16);
    EXPECT_NE(parts.SubChannel(2).SettingValue(10), -12.5);
    EXPECT_TRUE(composite->SetSetting(10, 0.0));
    EXPECT_TRUE(composite->SetSetting(7, 1300.0));
    EXPECT_DOUBLE_EQ(parts.SubChannel(2).SettingValue(7), 1300.0);
    EXPECT_DOUBLE_EQ(parts.SubChannel(0).SettingValue(7), 250.25);
    EXPECT_FALSE(composite->SetSetting(11, 1.0)); // the thermocouple's own setting is read only
    EXPECT_FALSE(composite->SetSetting(40, 1.0));
    EXPECT_EQ(composite->SettingValue(40), 0.0);

    std::unique_ptr<Channel> counter = ChannelFactory(connection.get(), 4, 2);
    struct Case {
        uint32_t number;
        double value;
        double readBack;
    };
    const Case cases[] = {
        {7, 0.0, 1.0},       // a count scale of 0 is kept as 1
        {7, 1234.6, 1235.0}, // integers round to the nearest
        {17, 86400.0, 86400.0}, {15, 3.0, 3.0},
        {14, 0.25, 0.25},                        // a double stays a double
        {11, 655.35, 655.35},   {15, -5.0, 0.0}, // held within the type's range
        {15, 1e9, 65535.0},     {10, std::numeric_limits<double>::quiet_NaN(), 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(counter->SetSetting(c.number, c.value)) << c.number;
        EXPECT_DOUBLE_EQ(counter->SettingValue(c.number), c.readBack) << c.number << " " << c.value;
    }
}

TEST(ChannelKinds, SensorCodesAreRefusedOnlyByChannelsThatKnowTheirSensors) {
    LiveConnection connection;
    std::unique_ptr<Channel> table = ChannelFactory(connection.get(), 8, 2);
    const uint16_t known = static_cast<TableChannel&>(*table).GetSensorCode(1);
    ASSERT_NE(known, 0xFFFF);
    EXPECT_TRUE(table->SetSubcode(known));
    EXPECT_EQ(table->SensorCode(), known);
    EXPECT_EQ(static_cast<TableChannel&>(*table).SensorIndex(), 1);
    EXPECT_FALSE(table->SetSubcode(0xFFFE));
    EXPECT_EQ(table->SensorCode(), known); // a refused code leaves the one held

    std::unique_ptr<Channel> humidity = ChannelFactory(connection.get(), 2, 2);
    EXPECT_TRUE(humidity->SetSubcode(0));
    EXPECT_TRUE(humidity->SetSubcode(77));
    EXPECT_EQ(humidity->SensorCode(), 77);

    std::unique_ptr<Channel> composite = ChannelFactory(connection.get(), 25, 2);
    EXPECT_FALSE(composite->SetSubcode(0xFFFE));
    EXPECT_EQ(composite->SensorCode(), 0);
}

TEST(ChannelKinds, EnableBitsAnswerForTheirOwnNumberOnly) {
    LiveConnection connection;
    std::unique_ptr<Channel> channel = ChannelFactory(connection.get(), 2, 2);
    EXPECT_FALSE(channel->HasKindValue(1));
    channel->SetEnable(1, true);
    channel->SetEnable(2, false);
    channel->SetEnable(4, true); // no such bit
    EXPECT_TRUE(channel->HasKindValue(1));
    EXPECT_FALSE(channel->HasKindValue(2));
    EXPECT_FALSE(channel->HasKindValue(4));
    EXPECT_FALSE(channel->HasKindValue(3));
    channel->SetEnable(1, false);
    channel->SetEnable(2, true);
    EXPECT_FALSE(channel->HasKindValue(1));
    EXPECT_TRUE(channel->HasKindValue(2));
}

} // namespace
} // namespace kx
