/*
 * Exercises channels made by the factory: which class a type and kind give, how raw values are
 * limited, how numbered settings are stored and refused, how names and labels are written, and how
 * a composite hands work to its selected sub-channel. Each test makes its own LiveConnection,
 * declared before the channels so that it outlives them, and its error code is where factory
 * failures are looked for. Within a test the channel is changed step by step, so many expectations
 * depend on the settings left by the lines above them, and moving a block can change its result.
 */
#include "tests/library/core/channels/ChannelTesting.h"

#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/ChannelComposite.h"
#include "core/channels/ChannelRawCount.h"
#include "core/channels/ChannelSimple.h"
#include "core/channels/ChannelTable.h"
#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kx {
namespace {

using test::LiveConnection;
using test::Make;
using test::Put;
using test::ScopedOptions;

// Walks a table of type and kind pairs, then tries types outside it. Type 25 is the sum 1 + 8 +
// 16, so its mask stays 25 while its channel type reads 8, the temperature part it starts on.
TEST(ChannelFactory, MakesTheChannelOfEachTypeAndKind) {
    struct Case {
        uint16_t type;
        uint16_t kind;
        uint16_t channelType; // 0: no channel
        uint16_t typeMask;
        uint16_t unit;
        const char* symbol;
    };
    const Case cases[] = {
        {1, 7, 1, 1, kUnitRawCounts, "U"},
        {2, 1, 2, 2, kScaleRelativeHumidity, ""},
        {4, 1, 4, 4, kUnitRawCounts, "U"},
        {4, 6, 4, 4, kUnitRawCounts, "U"},
        {4, 3, 0, 0, 0, ""},
        {8, 1, 8, 8, kScaleFahrenheit, "D"},
        {8, 5, 8, 8, kScaleFahrenheit, "D"},
        {8, 2, 8, 8, kScaleFahrenheit, ""},
        {8, 11, 8, 8, kScaleFahrenheit, ""},
        {8, 9, 8, 8, kScaleFahrenheit, ""},
        {8, 10, 8, 8, kScaleFahrenheit, ""},
        {8, 13, 8, 8, kScaleFahrenheit, ""},
        {8, 7, 0, 0, 0, ""},
        {8, 8, 0, 0, 0, ""},
        {16, 3, 16, 16, kScaleFahrenheit, "U"},
        {25, 1, 8, 25, kScaleFahrenheit, "D"},
        {25, 7, 0, 0, 0, ""},
        // The classes the serial logger family (kind 2) makes for its humidity, counter and sensor inputs.
        {2, 2, 2, 2, kScaleRelativeHumidity, ""},
        {4, 2, 4, 4, kUnitRawCounts, "U"},
        {25, 2, 8, 25, kScaleFahrenheit, ""},
    };
    // Temperature channels start on the library's temperature scale.
    ScopedOptions options;
    options->api.temperatureScale = kScaleFahrenheit;
    LiveConnection connection;
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " kind " + std::to_string(c.kind));
        std::unique_ptr<Channel> channel = ChannelFactory(connection.get(), c.type, c.kind);
        EXPECT_EQ(connection.Error(), 0u); // refused kinds are not errors of the factory
        if (c.channelType == 0) {
            EXPECT_EQ(channel, nullptr);
            continue;
        }
        // ASSERT rather than EXPECT, because the lines below dereference the channel and a null
        // one would crash the whole run.
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->GetChannelType(), c.channelType);
        EXPECT_EQ(channel->GetTypeMask(), c.typeMask);
        EXPECT_EQ(channel->GetUnit(), c.unit);
        // Preset to a visible mark, so the rows that expect an empty symbol prove that the call
        // wrote a terminator.
        char symbol[4] = "?";
        channel->GetUnitSymbol(symbol);
        EXPECT_STREQ(symbol, c.symbol);
        EXPECT_EQ(channel->Connection(), connection.get());
    }
    // The channels already made keep out of this check; a new one has to be made to pick up the
    // changed option.
    options->api.temperatureScale = kScaleRelativeHumidity; // not a temperature scale: Celsius
    EXPECT_EQ(ChannelFactory(connection.get(), kChannelThermocouple, 1)->GetUnit(), kScaleCelsius);

    // Type 0 gives no channel and no error, unlike the unknown types below, which give no channel
    // and report one.
    EXPECT_EQ(ChannelFactory(connection.get(), 0, 1), nullptr);
    EXPECT_EQ(connection.Error(), 0u);
    for (uint16_t unknown : {3, 32, 0xFFFF}) {
        // Cleared on each pass, so that the error seen belongs to this type and is not left from
        // the one before.
        connection.ClearError();
        EXPECT_EQ(ChannelFactory(connection.get(), unknown, 1), nullptr);
        EXPECT_EQ(connection.Error(), kErrorNotSupported);
    }
    // Without a connection there is no record to hold the error, so it is expected in the thread's
    // last error. Zeroing that first keeps an older value from passing the check.
    platform::SetThreadLastError(0);
    EXPECT_EQ(ChannelFactory(nullptr, 3, 1), nullptr);
    EXPECT_EQ(platform::GetThreadLastError(), kErrorNotSupported);
}

TEST(Channel, RawValueLimits) {
    // Indexed by bit count. Up to 8 bits the entries are the full mask; from 9 bits on they lie
    // 2^(bits - 8) below it. For 12 bits that is 4095 - 16 = 4079, or 0xFEF.
    const uint16_t table[17] = {0x0,   0x1,   0x3,   0x7,   0xF,    0x1F,   0x3F,   0x7F,  0xFF,
                                0x1FD, 0x3FB, 0x7F7, 0xFEF, 0x1FDF, 0x3FBF, 0x7F7F, 0xFEFF};
    for (uint32_t bits = 0; bits <= 16; ++bits) {
        EXPECT_EQ(GetBitMask(bits, true), table[bits]) << bits;
    }
    EXPECT_EQ(GetBitMask(12, false), 0xFFF);
    // Counts a record may carry beyond the table stay within 16 bits, never past it.
    for (uint32_t bits : {17u, 31u, 32u, 40u, 0xFFFFu, 0xFFFFFFFFu}) {
        EXPECT_EQ(GetBitMask(bits, true), 0xFFFF) << bits;
        EXPECT_EQ(GetBitMask(bits, false), 0xFFFF) << bits;
    }
    EXPECT_EQ(GetBitMask(16, false), 0xFFFF);

    LiveConnection connection;
    auto channel = Make<RawCountChannel>(connection.get(), kChannelRawCount, 0);
    // kOwnBits takes the count set here, while an explicit count overrides it. Unlike GetBitMask,
    // which stops at 16 bits, GetMaxRaw goes on to 32: 24 bits give 0xFFFFFF and 40 bits give the
    // 32-bit maximum.
    channel->SetBits(16);
    EXPECT_EQ(channel->GetMaxRaw(kOwnBits, true), 0xFEFFu);
    EXPECT_EQ(channel->GetMaxRaw(kOwnBits, false), 0xFFFFu);
    EXPECT_EQ(channel->GetMaxRaw(9, true), 0x1FDu);
    EXPECT_EQ(channel->GetMaxRaw(24, true), 0xFFFFFFu);
    EXPECT_EQ(channel->GetMaxRaw(40, false), 0xFFFFFFFFu);
    // A bit count of 0 is stored as 8, whether it comes through SetBits or through setting 3, so
    // the limit becomes 255.
    channel->SetBits(0);
    uint16_t bits = 0;
    EXPECT_EQ(channel->GetSetting(3, &bits), 1u);
    EXPECT_EQ(bits, 8);
    Put<uint16_t>(*channel, 3, 0);
    EXPECT_EQ(channel->GetSetting(3, &bits), 1u);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(channel->GetMaxRaw(kOwnBits, true), 0xFFu);

    // The factory's option flag fixes full scale at 204, with or without the table.
    Put<uint32_t>(*channel, 8, 1);
    EXPECT_EQ(channel->GetMaxRaw(kOwnBits, true), 204u);
    EXPECT_EQ(channel->GetMaxRaw(16, false), 204u);
    // Setting 8 answers through the return value alone, 1 when set and 0 when not. The 77 shows
    // that the output is left as it was.
    uint32_t untouched = 77;
    EXPECT_EQ(channel->GetSetting(8, &untouched), 1u);
    EXPECT_EQ(untouched, 77u);
    Put<uint32_t>(*channel, 8, 0);
    EXPECT_EQ(channel->GetSetting(8, &untouched), 0u);
}

TEST(Channel, IndexSettingsAndRange) {
    LiveConnection connection;
    auto channel = Make<RawCountChannel>(connection.get(), kChannelRawCount, 0);
    uint16_t value = 0;

    // The last index goes in first, because a first index is kept only when it lies below the last
    // one: 10 is below 200 and stays, while 200 is not and falls back to 0.
    Put<uint16_t>(*channel, 1, 200);
    Put<uint16_t>(*channel, 0, 10);
    EXPECT_EQ(channel->FirstIndex(), 10);
    Put<uint16_t>(*channel, 0, 200); // not below the last index
    EXPECT_EQ(channel->FirstIndex(), 0);
    Put<uint16_t>(*channel, 1, 300); // beyond the 8-bit maximum: none
    EXPECT_EQ(channel->LastIndex(), kNoLastIndex);
    Put<uint16_t>(*channel, 0, 255); // not below the maximum raw value
    EXPECT_EQ(channel->FirstIndex(), 0);

    channel->SetRange(20, 100);
    EXPECT_EQ(channel->FirstIndex(), 20);
    EXPECT_EQ(channel->LastIndex(), 100);
    // A reversed range gives the full 0 to 255, not the 20 to 100 set before. An end that is too
    // high, as in the next call, is cut to 255 and the start is kept.
    channel->SetRange(100, 20);
    EXPECT_EQ(channel->FirstIndex(), 0);
    EXPECT_EQ(channel->LastIndex(), 255);
    channel->SetRange(5, 1000);
    EXPECT_EQ(channel->FirstIndex(), 5);
    EXPECT_EQ(channel->LastIndex(), 255);

    Put<uint16_t>(*channel, 2, 9);
    // Put passes only an address, so the template argument must match the width and sign the
    // setting is stored with; -2 has to come back as a signed value.
    Put<int16_t>(*channel, 4, -2);
    Put<uint16_t>(*channel, 5, 3);
    Put<uint16_t>(*channel, 6, 17);
    int16_t precision = 0;
    EXPECT_EQ(channel->GetSetting(4, &precision), 1u);
    EXPECT_EQ(precision, -2);
    EXPECT_EQ(channel->GetSetting(6, &value), 1u);
    EXPECT_EQ(value, 17);
    // A null output still reports that the setting exists. Writing from null is refused even for
    // the known settings 2 and 7, and setting 12 is refused with a valid pointer.
    EXPECT_EQ(channel->GetSetting(5, nullptr), 1u);
    EXPECT_EQ(channel->GetSetting(11, &value), 0u);
    EXPECT_FALSE(channel->PutSetting(2, nullptr));
    EXPECT_FALSE(channel->PutSetting(12, &value));
    EXPECT_FALSE(channel->PutSetting(7, nullptr));

    // 0x5 turns on bits 0x4 and 0x1, so clearing 0x4 must leave 0x1 set.
    channel->SetOptions(0x5, true);
    EXPECT_TRUE(channel->HasOption(0x4));
    channel->ClearOptions(0x4);
    EXPECT_FALSE(channel->HasOption(0x4));
    EXPECT_TRUE(channel->HasOption(0x1));
    channel->SetOptions(0x1, false);
    EXPECT_FALSE(channel->HasOption(0xFFFFFFFF));

    EXPECT_TRUE(channel->SetSetting7(12));
    EXPECT_EQ(channel->GetSetting7(), 12);
    EXPECT_FALSE(channel->SetUnit(kScaleCelsius));
    EXPECT_EQ(channel->GetUnit(), kUnitRawCounts);
}

TEST(ChannelInfo, NamesUnitsAndLabels) {
    LiveConnection connection;
    auto channel = Make<TableChannel>(connection.get(), kChannelTemperature, 1);
    ASSERT_TRUE(channel->SetUnit(kScaleCelsius));
    char text[64];

    // The old text tells two failures apart: with room in the buffer a missing name empties it,
    // but with size 0 not even a terminator may be written.
    std::strcpy(text, "old");
    EXPECT_FALSE(channel->GetName(text, sizeof text));
    EXPECT_STREQ(text, "");
    std::strcpy(text, "old");
    EXPECT_FALSE(channel->GetName(text, 0));
    EXPECT_STREQ(text, "old");

    // Each name's abbreviation, by the names' own order of abbreviations.
    const struct {
        uint16_t id;
        const char* name;
        const char* shortName;
    } names[] = {{1, "Internal", "Int."},      {2, "Air Temp", "Air"},     {3, "Humidity", "Hum."},
                 {7, "Ext. Red", "E. Red"},    {15, "Humidity 2", "Hm 2"}, {17, "Battery", "Bat."},
                 {18, "Int. Green", "I. Grn"}, {19, "Pulse 1", "Ps 1"}};
    for (const auto& n : names) {
        // Setting 6 holds the name's id, and both the name and its abbreviation are looked up from
        // it.
        Put<uint16_t>(*channel, 6, n.id);
        EXPECT_TRUE(channel->GetName(text, sizeof text));
        EXPECT_STREQ(text, n.name);
        EXPECT_TRUE(channel->GetShortName(text, sizeof text));
        EXPECT_STREQ(text, n.shortName);
    }
    Put<uint16_t>(*channel, 6, 40); // not a channel name: no abbreviation
    EXPECT_FALSE(channel->GetShortName(text, sizeof text));
    EXPECT_STREQ(text, "");

    Put<uint16_t>(*channel, 6, 1);
    EXPECT_TRUE(channel->GetLabel(text, sizeof text, nullptr));
    // The literal is split because a hex escape takes in every hex digit after it, and C would be
    // read as part of the number. The F below is split for the same reason.
    EXPECT_STREQ(text, "Internal (\xB0"
                       "C)");
    // A given text takes the place of the unit inside the brackets.
    EXPECT_TRUE(channel->GetLabel(text, sizeof text, "probe"));
    EXPECT_STREQ(text, "Internal (probe)");
    // The size counts the terminator, so 5 leaves room for four characters.
    EXPECT_TRUE(channel->GetLabel(text, 5, nullptr));
    EXPECT_STREQ(text, "Inte");

    const struct {
        uint16_t unit;
        const char* text;
    } units[] = {{kScaleFahrenheit, "\xB0"
                                    "F"},
                 {kScaleKelvin, "K"}};
    for (const auto& u : units) {
        ASSERT_TRUE(channel->SetUnit(u.unit));
        EXPECT_TRUE(channel->GetUnitText(text, sizeof text));
        EXPECT_STREQ(text, u.text);
    }
    auto counts = Make<RawCountChannel>(connection.get(), kChannelRawCount, 0);
    // A raw-count channel has no unit text until one is set.
    EXPECT_FALSE(counts->GetUnitText(text, sizeof text));
    counts->SetUnitText("pulses");
    EXPECT_TRUE(counts->GetUnitText(text, sizeof text));
    EXPECT_STREQ(text, "pulses");
    auto humidity = ChannelFactory(connection.get(), kChannelHumidity, 1);
    EXPECT_TRUE(humidity->GetUnitText(text, sizeof text));
    EXPECT_STREQ(text, "%RH");
}

// Follows one composite through its selections, then uses a second one for setting 7 and units.
// The type and unit change with the selection, while the type mask remains that of the composite.
TEST(CompositeChannel, AnswersAsTheSelectedSubChannel) {
    LiveConnection connection;
    auto composite = Make<CompositeChannel>(connection.get(), kChannelComposite, 1);
    EXPECT_EQ(composite->Selector(), kChannelTemperature);
    EXPECT_EQ(composite->GetChannelType(), kChannelTemperature);
    EXPECT_EQ(composite->GetTypeMask(), kChannelComposite);
    EXPECT_TRUE(composite->SupportsUnit(kUnitRawCounts));
    EXPECT_TRUE(composite->SupportsUnit(kScaleKelvin));
    EXPECT_FALSE(composite->SupportsUnit(kScaleRelativeHumidity));

    // Shaping settings reach all three sub-channels.
    composite->SetBits(12);
    composite->SetShift(1);
    composite->SetOptions(0x2, true);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(composite->SubChannel(i).Bits(), 12);
        EXPECT_EQ(composite->SubChannel(i).IndexShift(), 1);
        EXPECT_TRUE(composite->SubChannel(i).HasOption(0x2));
    }
    // Back to 8 bits and no shift, since the value read below depends on a full scale of 255.
    composite->SetBits(8);
    composite->SetShift(0);

    // Setting 2 non-zero selects the raw-count channel: values, settings and unit are its own.
    composite->SetSetting2(1);
    EXPECT_EQ(composite->Selector(), kChannelRawCount);
    EXPECT_EQ(composite->GetChannelType(), kChannelRawCount);
    EXPECT_EQ(composite->GetUnit(), kUnitRawCounts);
    // With a high value of 100 and a full scale of 255, raw 51 reads as 51 / 255 * 100 = 20.
    Put<double>(*composite, 7, 100.0);
    double value = 0.0;
    EXPECT_TRUE(composite->ReadValue(nullptr, &value, 51, nullptr));
    EXPECT_DOUBLE_EQ(value, 20.0);
    char symbol[4];
    composite->GetUnitSymbol(symbol); // always the temperature channel's
    EXPECT_STREQ(symbol, "D");

    composite->SelectSubChannel(kChannelThermocouple);
    EXPECT_EQ(composite->Selector(), kChannelThermocouple);
    uint16_t setting2 = 0;
    // The qualified call reads the composite's own setting 2, where the selection is kept; the
    // plain GetSetting below answers from the selected sub-channel. Thermocouple is stored as 3
    // and temperature as 0.
    composite->Channel::GetSetting(2, &setting2);
    EXPECT_EQ(setting2, 3);
    double top = 0.0;
    EXPECT_EQ(composite->GetSetting(7, &top), 1u); // the thermocouple's own high value, not the raw one's
    EXPECT_EQ(top, 32767.0);
    composite->SelectSubChannel(kChannelTemperature);
    EXPECT_EQ(composite->Selector(), kChannelTemperature);
    composite->Channel::GetSetting(2, &setting2);
    EXPECT_EQ(setting2, 0);
    // Humidity is type 2, which is not among the bits 1, 8 and 16 of mask 25.
    composite->SelectSubChannel(kChannelHumidity); // not in the mask: setting 2 kept
    EXPECT_EQ(composite->Selector(), kChannelTemperature);
    composite->SetSetting2(0);
    EXPECT_EQ(composite->Selector(), kChannelTemperature);

    // Setting 7 must be taken by all three, asked in order until one refuses.
    auto simple = Make<CompositeChannel>(connection.get(), kChannelComposite, 12);
    EXPECT_TRUE(simple->SetSetting7(2));
    // Sub-channel 0 takes the 3, sub-channel 1 refuses it and sub-channel 2 is not asked. The call
    // fails, yet sub-channel 0 keeps its new value, so a false result does not mean that nothing
    // changed.
    EXPECT_FALSE(simple->SetSetting7(3));
    EXPECT_EQ(simple->SubChannel(0).GetSetting7(), 3);
    EXPECT_EQ(simple->SubChannel(1).GetSetting7(), 2);
    EXPECT_EQ(simple->SubChannel(2).GetSetting7(), 2);
    EXPECT_EQ(simple->GetSetting7(), 2);

    // Succeeds although the raw-count sub-channel cannot take Kelvin and stays on raw counts.
    EXPECT_TRUE(simple->SetUnit(kScaleKelvin));
    EXPECT_EQ(simple->GetUnit(), kScaleKelvin);
    EXPECT_EQ(simple->SubChannel(2).GetUnit(), kScaleKelvin);
    EXPECT_EQ(simple->SubChannel(0).GetUnit(), kUnitRawCounts);
}

} // namespace
} // namespace kx
