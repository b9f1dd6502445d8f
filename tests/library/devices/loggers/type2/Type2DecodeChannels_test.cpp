// The type-2 decode's channels: channel definitions by tag into the channel table and the caller's channel
// records, the decimals rule, the unit texts that make a thermocouple, pairs and counters, current values,
// and channel entries that do not hold what they claim.
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/models/DeviceMemory.h"
#include "platform/WallClock.h"
#include "tests/library/devices/loggers/type2/Type2DecodeTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace kx::type2test {
namespace {

constexpr Versions kVersion3 = {3, 1, 3, 1};
constexpr Versions kVersion2 = {2, 6, 2, 52};
// Slot k of a channel record and the offsets inside a slot.
constexpr uint32_t Slot(uint32_t k) {
    return 66 + 108 * k;
}

// A decode of channel definitions into `count` channel records, after 12-bit samples (tag 111) and a
// 15-minute interval (tag 5).
struct ChannelDecoder : Decoder {
    explicit ChannelDecoder(Versions versions, uint32_t count = 2) : Decoder(versions) {
        for (uint32_t i = 0; i < count; ++i) {
            records.emplace_back(kChannelRecordSize);
        }
        for (CallerRecord& r : records) {
            pointers.push_back(r.get());
        }
        request.channels = pointers.data();
        request.channelCount = static_cast<uint16_t>(count);
    }
    bool DecodeChannels(std::initializer_list<ChannelFields> channels) {
        Bytes entries = Join({Entry(111, {1, 12}), Entry(5, {0x15, 0x03})});
        uint8_t code = 81;
        for (const ChannelFields& fields : channels) {
            const Bytes entry = Entry(code++, fields.Data(model.VersionMajor() > 2));
            entries.insert(entries.end(), entry.begin(), entry.end());
        }
        return Decode({StatusReply(entries)});
    }
    std::vector<CallerRecord> records;
    std::vector<void*> pointers;
};

TEST(Type2DecodeChannels, ADefinitionMakesItsChannelAndFillsItsRecord) {
    ChannelDecoder d(kVersion3, 1);
    ChannelFields air;
    air.exponent = 1;
    air.low = -400;
    air.high = 1250;
    air.values[0] = 1000; // high limit 100.0
    air.values[1] = -200; // low limit -20.0
    air.values[2] = 5;    // 0.5
    air.option = 0x21;
    ASSERT_TRUE(d.DecodeChannels({air}));
    ASSERT_EQ(d.state.ChannelCount(), 1);
    const Channel* channel = d.state.ChannelAt(0);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->TypeCode(), 16);
    EXPECT_EQ(channel->Subcode(), 0);
    EXPECT_EQ(channel->Kinds(), 25);
    EXPECT_EQ(channel->CurrentKind(), 1); // a range with a Celsius unit that is no thermocouple's: raw counts
    EXPECT_EQ(channel->Bits(), 12);
    EXPECT_EQ(channel->FirstSlot(), 12);
    EXPECT_EQ(channel->LastSlot(), 0);
    EXPECT_EQ(channel->DisplayCode(), 14);
    EXPECT_TRUE(channel->HasKindValue(1));
    EXPECT_FALSE(channel->HasKindValue(2));
    EXPECT_DOUBLE_EQ(channel->SettingValue(10), -40.0);
    EXPECT_DOUBLE_EQ(channel->SettingValue(7), 125.0);

    const CallerRecord& r = d.records[0];
    EXPECT_EQ(r.U32(0), kChannelRecordSize);
    EXPECT_EQ(r.U16(4), 25);
    EXPECT_EQ(r.U16(6), 1);
    EXPECT_EQ(r.U16(8) & 0x03FC, 0); // subcode 0
    EXPECT_EQ(r.U16(10), 0x21);      // the option byte
    EXPECT_EQ(r.U16(12), 1);
    EXPECT_EQ(r.U16(14), 1);
    EXPECT_EQ(static_cast<int16_t>(r.U16(16)), 2); // raw -400 to 1250 at e = 1
    EXPECT_EQ(r.U16(18), 12);
    EXPECT_EQ(r.U16(20), 0);
    EXPECT_EQ(r.U16(1798), 24);
    EXPECT_EQ(r.U16(1800), 24);
    EXPECT_EQ(r.U16(1802), 5);
    EXPECT_EQ(r.Text(1804), "Air");
    EXPECT_EQ(r.Text(1852), "\xB0"
                            "C");
    // The raw-count slot: the limits and the third value as the entry gives them.
    EXPECT_EQ(r.U16(Slot(0)), 3);
    EXPECT_DOUBLE_EQ(r.F64(Slot(0) + 28), 100.0);
    EXPECT_DOUBLE_EQ(r.F64(Slot(0) + 20), -20.0);
    EXPECT_DOUBLE_EQ(r.F64(Slot(0) + 36), 0.5);
    // Kinds the channel lacks have empty slots; the temperature and thermocouple slots are filled.
    for (const uint32_t k : {1u, 2u, 5u, 15u}) {
        EXPECT_EQ(r.U16(Slot(k)), 0) << k;
        EXPECT_EQ(r.U16(Slot(k) + 2), 0) << k;
        EXPECT_EQ(r.F64(Slot(k) + 28), 0.0) << k;
    }
    EXPECT_EQ(r.U16(Slot(3)), 3);
    EXPECT_EQ(r.U16(Slot(4)), 3);
}

TEST(Type2DecodeChannels, DecimalsFollowTheRangeTheEntryGives) {
    struct Case {
        const char* name;
        uint8_t type;
        uint8_t exponent;
        int16_t low;
        int16_t high;
        int16_t decimals;
    };
    const Case cases[] = {
        {"0 to 10.0 at e = 2", 16, 0x02, 0, 1000, 3},
        {"0 to 3.00 at e = 2", 16, 0x02, 0, 300, 4},
        {"-1.00 to 0.03 at e = 2", 16, 0x02, -100, 3, 4},
        {"the smallest range holds its boundary", 16, 0x00, -3, 3, 4},
        {"no range: the exponent", 16, 0x01, 50, 50, 1},
        {"upside down: the exponent", 16, 0x01, 50, -50, 1},
        {"b4 0x09 is e = -7", 16, 0x09, 0, 1000, -6},
        {"beyond every range", 16, 0x00, -32768, 32767, 0},
        {"counter up to 6", 61, 0x00, 0, 6, 4},
        {"counter up to 7", 61, 0x00, 0, 7, 3},
        {"counter beyond every span", 61, 0x01, 0, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelDecoder d(kVersion3, 1);
        ChannelFields fields;
        fields.type = c.type;
        fields.exponent = c.exponent;
        fields.low = c.low;
        fields.high = c.high;
        fields.unit = "V";
        ASSERT_TRUE(d.DecodeChannels({fields}));
        EXPECT_EQ(static_cast<int16_t>(d.records[0].U16(16)), c.decimals);
    }
}

TEST(Type2DecodeChannels, ACelsiusUnitWithAThermocoupleRangeMakesAThermocouple) {
    struct Case {
        const char* unit;
        int16_t low;
        int16_t high;
        uint16_t kind;
    };
    const Case cases[] = {
        {"\xB0"
         "C",
         0, 1300, 16},
        {"\xB0"
         "C",
         0, 500, 16},
        {"\xB0"
         "C",
         0, 1299, 1},
        {"\xB0"
         "C",
         1, 1000, 1},
        {"V", 0, 1000, 1},
        {"\x81\x8e", 0, 1000, 16}, // the Celsius text of the Japanese table
        {"K", 273, 1573, 1},       // 273 K is not 0 degrees Celsius
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.unit) + " " + std::to_string(c.high));
        ChannelDecoder d(kVersion3, 1);
        ChannelFields fields;
        fields.unit = c.unit;
        fields.low = c.low;
        fields.high = c.high;
        ASSERT_TRUE(d.DecodeChannels({fields}));
        EXPECT_EQ(d.state.ChannelAt(0)->CurrentKind(), c.kind);
        EXPECT_EQ(d.records[0].U16(6), c.kind);
    }
}

TEST(Type2DecodeChannels, AHumidityChannelPairsWithTheChannelBeforeIt) {
    ChannelDecoder d(kVersion3, 2);
    ChannelFields air;
    ChannelFields humidity;
    humidity.type = 24;
    humidity.name = "Humidity";
    humidity.unit = "%rh";
    ASSERT_TRUE(d.DecodeChannels({air, humidity}));
    ASSERT_EQ(d.state.ChannelCount(), 2);
    const Channel* before = d.state.ChannelAt(0);
    const Channel* wet = d.state.ChannelAt(1);
    EXPECT_EQ(wet->CurrentKind(), 2);
    EXPECT_EQ(wet->Subcode(), 0);
    EXPECT_EQ(wet->DisplayCode(), 3);
    EXPECT_EQ(wet->PairMark(), 0xFFFF);
    EXPECT_EQ(before->PairMark(), 1);
    EXPECT_EQ(before->DisplayCode(), 2); // it measures alone
    EXPECT_EQ(before->CurrentKind(), 8); // its raw counts were hidden behind the humidity channel
    EXPECT_EQ(d.records[1].U16(6), 2);
    EXPECT_EQ(d.records[1].U16(12), 1);
    EXPECT_EQ(d.records[0].U16(12), 1);
    EXPECT_EQ(d.records[1].Text(1804), "Humidity");
    EXPECT_EQ(d.records[1].U16(8) & 0x0800, 0x0800); // a humidity channel carries its calibration date
}

TEST(Type2DecodeChannels, ACounterTakesItsSettingsFromTheEntry) {
    struct Case {
        uint8_t counter;  // b24
        uint32_t unit;    // setting 17
        bool perInterval; // bit 10 of the record's flags
    };
    const Case cases[] = {
        {0x0A | 0x40, 60, false}, // shift 2, minutes, setting 13 = 1
        {0x20, 900, true},        // the logging interval
        {0x18, 86400, false},     // days
        {0x38, 1, false},         // an undefined unit code: seconds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        ChannelDecoder d(kVersion3, 1);
        ChannelFields counter;
        counter.type = 62;
        counter.low = 0;    // rate divisor: 0 is taken as 1
        counter.high = 500; // high value
        counter.counter = c.counter;
        counter.divisor = 0;
        counter.values[0] = 10;
        counter.values[2] = -1; // read unsigned
        counter.unit = "l/h";
        ASSERT_TRUE(d.DecodeChannels({counter}));
        const Channel* channel = d.state.ChannelAt(0);
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->Kinds(), 0x8004);
        EXPECT_EQ(channel->CurrentKind(), 4);
        EXPECT_EQ(channel->Subcode(), 1);
        EXPECT_EQ(channel->DisplayCode(), 20);
        EXPECT_TRUE(channel->HasKindValue(2));
        EXPECT_DOUBLE_EQ(channel->SettingValue(7), 1.0);
        EXPECT_DOUBLE_EQ(channel->SettingValue(14), 1.0);
        EXPECT_DOUBLE_EQ(channel->SettingValue(11), 500.0);
        EXPECT_DOUBLE_EQ(channel->SettingValue(10), 900.0);
        EXPECT_DOUBLE_EQ(channel->SettingValue(17), c.unit);
        EXPECT_DOUBLE_EQ(channel->SettingValue(15), c.counter & 7);
        const CallerRecord& r = d.records[0];
        EXPECT_EQ(r.U16(12), 2);
        EXPECT_EQ((r.U16(8) & 0x0400) != 0, c.perInterval);
        EXPECT_DOUBLE_EQ(r.F64(Slot(2) + 28), 10.0);
        EXPECT_DOUBLE_EQ(r.F64(Slot(2) + 36), 65535.0);
    }
}

TEST(Type2DecodeChannels, EntriesThatDoNotHoldTheirFieldsAreRefused) {
    ChannelFields good;
    Bytes wide = good.Data(true);
    Bytes pastName = wide;
    pastName[26] = 200; // the name's length runs past the entry
    Bytes pastUnit = wide;
    pastUnit[26 + 1 + 3] = 9;
    Bytes shortFixed(16, 0); // a version-3 entry that ends before its texts
    shortFixed[0] = 16;
    Bytes empty(2, 0); // type 0: no channel, whatever follows
    struct Case {
        const char* name;
        Versions versions;
        Bytes data;
        uint32_t error;
        uint16_t count;
    };
    const Case cases[] = {
        {"a whole entry", kVersion3, wide, 0, 1},
        {"the older layout: texts from b18", kVersion2, good.Data(false), 0, 1},
        {"the name runs past the entry", kVersion3, pastName, kErrorChecksum, 0},
        {"the unit runs past the entry", kVersion3, pastUnit, kErrorChecksum, 0},
        {"fixed bytes without texts", kVersion3, shortFixed, kErrorChecksum, 0},
        {"a version-3 entry in the older layout", kVersion3, good.Data(false), kErrorChecksum, 0},
        {"no channel at this number", kVersion3, empty, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelDecoder d(c.versions, 1);
        EXPECT_EQ(d.Decode({StatusReply(Entry(81, c.data))}), c.error == 0);
        EXPECT_EQ(d.record->errorCode, c.error);
        EXPECT_EQ(d.state.ChannelCount(), c.count);
    }
}

TEST(Type2DecodeChannels, CurrentValuesStayInsideTheCallersChain) {
    ChannelDecoder d(kVersion3, 1);
    // One current-value record the caller asked for, then bytes of the caller's that are no record of it.
    Bytes chain(48, 0xCD);
    platform::StoreLE32(chain.data(), 24);
    platform::StoreLE16(chain.data() + 6, 0);
    platform::StoreLE32(chain.data() + 24, 24);
    d.request.probe = chain.data();
    ChannelFields first;
    first.exponent = 1;
    first.low = -400;
    first.high = 1250;
    first.current = 800;
    ChannelFields second = first;
    second.type = 17;
    second.current = 900;
    Bytes entries = Join({Entry(111, {1, 12}), Entry(81, first.Data(true)), Entry(82, second.Data(true)),
                          Entry(17, {0x03, 0x84}), Entry(16, {0x01, 0x00})});
    ASSERT_TRUE(d.Decode({StatusReply(entries)}));
    EXPECT_EQ(d.state.ChannelCount(), 2);
    EXPECT_EQ(platform::LoadLE16(chain.data() + 4), 1);
    EXPECT_EQ(platform::LoadLE16(chain.data() + 6), 0x8000);
    EXPECT_STREQ(reinterpret_cast<const char*>(chain.data() + 8), "\xB0"
                                                                  "C");
    // The tag-16 value came last: raw 256 of 4079 counts between -40 and 125.
    const double value = std::bit_cast<double>(platform::LoadLE64(chain.data() + 16));
    EXPECT_NEAR(value, -40.0 + 256.0 / 4079.0 * 165.0, 0.006);
    for (size_t i = 28; i < chain.size(); ++i) {
        EXPECT_EQ(chain[i], 0xCD) << "byte " << i << " lies past the caller's one record";
    }
}

TEST(Type2DecodeChannels, ACurrentValueByKind) {
    platform::FakeWallClock wall(1718452800);
    platform::ScopedWallClock scoped(wall);
    ChannelDecoder d({3, 2, 3, 1}, 3);
    ChannelFields oven;
    oven.low = 0;
    oven.high = 1300;
    ChannelFields humidity;
    humidity.type = 24;
    humidity.unit = "%rh";
    ChannelFields counter;
    counter.type = 61;
    counter.high = 1000;
    counter.unit = "l";
    ASSERT_TRUE(d.DecodeChannels({oven, humidity, counter}));
    // The humidity channel after it leaves the first one its temperature.
    ASSERT_EQ(d.state.ChannelAt(0)->CurrentKind(), 8);

    struct Value {
        Bytes bytes = Bytes(24, 0);
        Value(uint16_t flags) {
            platform::StoreLE32(bytes.data(), 24);
            platform::StoreLE16(bytes.data() + 6, flags);
        }
        uint16_t Kind() const { return platform::LoadLE16(bytes.data() + 4); }
        uint16_t Flags() const { return platform::LoadLE16(bytes.data() + 6); }
        std::string Unit() const { return reinterpret_cast<const char*>(bytes.data() + 8); }
        double Number() const { return std::bit_cast<double>(platform::LoadLE64(bytes.data() + 16)); }
    };
    // A temperature in the scale the record asks for, else in the channel's own, which the flags then name.
    Value own(0);
    ASSERT_TRUE(d.model.SetChannelValue(d.state, own.bytes.data(), 16, 2000, 0));
    EXPECT_EQ(own.Kind(), 8);
    EXPECT_EQ(own.Flags(), d.state.ChannelAt(0)->GetUnit());
    Value kelvin(kScaleKelvin);
    ASSERT_TRUE(d.model.SetChannelValue(d.state, kelvin.bytes.data(), 16, 2000, 0));
    EXPECT_EQ(kelvin.Flags(), kScaleKelvin);
    double expected = own.Number();
    ConvertTemperature(expected, kScaleKelvin, own.Flags());
    EXPECT_NEAR(kelvin.Number(), expected, 1e-6);

    // Humidity: flags 4 and its unit; with the channel before it measuring a temperature it is converted.
    Value wet(0);
    ASSERT_TRUE(d.model.SetChannelValue(d.state, wet.bytes.data(), 24, 500, 2000));
    EXPECT_EQ(wet.Kind(), 2);
    EXPECT_EQ(wet.Flags(), 4);
    EXPECT_EQ(wet.Unit(), "%RH"); // the report text of relative humidity

    // A counter counts over the time between its two latest dates; without them it reads 0.
    Value none(0);
    ASSERT_TRUE(d.model.SetChannelValue(d.state, none.bytes.data(), 61, 300, 0));
    EXPECT_EQ(none.Kind(), 4);
    EXPECT_EQ(none.Flags(), 0x8000);
    EXPECT_EQ(none.Number(), 0.0);
    ByteBuffer tag = StatusReply(Entry(61, {0x01, 0x2C}));
    d.model.OnReply(tag, nullptr);
    wall.Set(1718452800 + 60);
    d.model.OnReply(tag, nullptr);
    Value counted(0);
    ASSERT_TRUE(d.model.SetChannelValue(d.state, counted.bytes.data(), 61, 300, 0));
    EXPECT_NE(counted.Number(), 0.0);

    // No channel of that type code, or no record: nothing.
    Value other(0);
    EXPECT_FALSE(d.model.SetChannelValue(d.state, other.bytes.data(), 19, 1, 0));
    EXPECT_FALSE(d.model.SetChannelValue(d.state, nullptr, 16, 1, 0));
    EXPECT_EQ(other.Kind(), 0);
}

TEST(Type2DecodeChannels, TheImageAnswersTheReadListItHolds) {
    ChannelDecoder d(kVersion3, 1);
    CallerRecord status(kInformationRecordSize);
    CallerRecord about(kAboutRecordSize);
    d.request.information = status.get();
    d.request.about = about.get();
    BlockListSet lists;
    ASSERT_TRUE(d.model.BuildReadList(lists, &d.request));
    // The image holds a few tag entries, as the device splits them off its replies, and the serial number;
    // the configuration page and the other entries are missing.
    DeviceMemory image;
    for (const Bytes& entry : {Entry(111, {1, 12}), Entry(81, ChannelFields().Data(true)), Entry(5, {0x15, 0x03})}) {
        ByteBuffer block;
        block.areaKind = 2;
        block.address = entry[0];
        block.Append(entry.data(), static_cast<uint32_t>(entry.size()));
        ASSERT_TRUE(image.StoreBlock(block));
    }
    ByteBuffer serial = MemoryBlock(5, 0x8005, 8);
    std::memcpy(serial.Data(), "2301X044", 8);
    ASSERT_TRUE(image.StoreBlock(serial));
    d.record->errorCode = 0;
    ASSERT_TRUE(d.model.DecodeImage(&d.request, image)) << std::hex << d.record->errorCode;
    EXPECT_EQ(status.U16(8), 12);
    EXPECT_EQ(d.state.ChannelCount(), 1);
    EXPECT_EQ(d.records[0].Text(1804), "Air");
    EXPECT_EQ(status.Text(52), "2301-044");
    EXPECT_EQ(about.Text(24), ""); // the page with the title is not in the image
    EXPECT_FALSE(d.model.DecodeImage(nullptr, image));
    EXPECT_EQ(d.record->errorCode, kErrorBadArgument);
}
} // namespace
} // namespace kx::type2test
