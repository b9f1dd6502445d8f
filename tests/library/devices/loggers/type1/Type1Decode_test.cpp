#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelRecord.h"
#include "core/models/DeviceMemory.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"
#include "devices/loggers/type1/Type1Records.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"
#include "tests/library/devices/loggers/type1/Type1DecodeTesting.h"
#include "tests/support/ScopedConnection.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// The decode of a type-1 image: configuration areas, data areas and status replies written out byte by byte
// after the logger's item table (C n: configuration address n), decoded into the information request's
// records.
namespace kx {
namespace {

namespace r = type1records;
using test::ScopedConnection;
using Poke = std::pair<uint32_t, uint8_t>;

struct Identity {
    uint16_t generation;
    uint16_t revision;
};

uint32_t AreaSize(const Identity& id) {
    return id.generation == 1 || id.generation == 9 ? 48 : 96;
}

// Caller's records, each with its size word.
struct Records {
    std::vector<uint8_t> information = Sized(r::status::kLongFormSize);
    std::vector<uint8_t> settings = Sized(74);
    std::vector<uint8_t> header = Sized(56);
    std::vector<uint8_t> memory = Sized(r::memory::kSize);
    std::vector<uint8_t> timing = Sized(106);
    std::vector<uint8_t> about = Sized(kAboutRecordSize);
    std::vector<uint8_t> channel0 = Sized(ChannelRecord::kSize);
    std::vector<uint8_t> channel1 = Sized(ChannelRecord::kSize);
    std::vector<uint8_t> probe = std::vector<uint8_t>(2 * r::current::kSize);
    void* channels[2] = {channel0.data(), channel1.data()};

    static std::vector<uint8_t> Sized(uint32_t size) {
        std::vector<uint8_t> record(size);
        platform::StoreLE32(record.data(), size);
        return record;
    }
    void Into(InformationRequest& request) {
        request.information = information.data();
        request.memory = settings.data();
        request.download = header.data();
        request.display = memory.data();
        request.timing = timing.data();
        request.about = about.data();
        request.channels = channels;
        request.channelCount = 2;
    }
};

uint16_t U16(const std::vector<uint8_t>& record, uint32_t at) {
    return platform::LoadLE16(record.data() + at);
}
uint32_t U32(const std::vector<uint8_t>& record, uint32_t at) {
    return platform::LoadLE32(record.data() + at);
}
double F64(const std::vector<uint8_t>& record, uint32_t at) {
    return std::bit_cast<double>(platform::LoadLE64(record.data() + at));
}
std::string Text(const std::vector<uint8_t>& record, uint32_t at) {
    return std::string(reinterpret_cast<const char*>(record.data() + at));
}

class Type1DecodeTest : public ::testing::Test {
protected:
    void SetUp() override { model.AttachState(&state); }

    void Identify(const Identity& id) { model.SetVersion(id.generation, id.revision); }

    void StoreArea(uint32_t area, uint32_t address, uint32_t size, const std::vector<Poke>& pokes) {
        ByteBuffer block;
        block.areaKind = area;
        block.address = address;
        block.regionLength = size;
        block.SetLength(size);
        for (const auto& [at, value] : pokes) {
            block.Data()[at] = value;
        }
        ASSERT_TRUE(image.StoreBlock(block));
    }
    void StoreConfiguration(const Identity& id, std::vector<Poke> pokes, bool seal = false) {
        const uint32_t size = AreaSize(id);
        if (seal) {
            // The settings record C 64 to 95 and its one-byte sum at C 63.
            std::vector<uint8_t> bytes(size);
            for (const auto& [at, value] : pokes) {
                bytes[at] = value;
            }
            uint8_t sum = 0;
            for (uint32_t i = 64; i < 96; ++i) {
                sum = static_cast<uint8_t>(sum + bytes[i]);
            }
            pokes.push_back({63, sum});
        }
        StoreArea(Type1Model::kAreaConfiguration, 0, size, pokes);
    }
    void StoreKeyed(const std::vector<uint8_t>& bytes) {
        ByteBuffer block;
        block.areaKind = Type1Model::kAreaKeyed;
        block.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
        ASSERT_TRUE(image.StoreBlock(block));
    }
    bool Decode() {
        records.Into(request);
        request.state = &state;
        return model.DecodeImage(&request, image);
    }

    ScopedConnection connection;
    type1test::DecodeModel model{connection.get()};
    Type1DeviceState state{connection.get()};
    DeviceMemory image;
    Records records;
    InformationRequest request;
};

// Serial bytes 85 12 03 4F: "0512-34F" (C 0 to 3; the top bit of C 0 is item 78).
const std::vector<Poke> kSerial = {{0, 0x85}, {1, 0x12}, {2, 0x03}, {3, 0x4F}};

std::vector<Poke> With(std::vector<Poke> pokes, const std::vector<Poke>& more) {
    pokes.insert(pokes.end(), more.begin(), more.end());
    return pokes;
}

TEST_F(Type1DecodeTest, GenerationsAndChannelKinds) {
    struct Case {
        const char* name;
        Identity id;
        std::vector<Poke> area;
        bool seal;
        uint16_t kinds[2];
        uint32_t word;
        uint16_t logged;
        uint32_t count;
        uint32_t interval;
        bool noTimeZone;
    };
    const Case cases[] = {
        // Generation 1: one channel, sensor code 1 at C 16; interval 5 minutes (C 4); 40 bytes logged (C 7);
        // option byte 0x80 (C 12); item 52 at C 17 (zone 0).
        {"generation 1, kind 8",
         {1, 0},
         With(kSerial, {{4, 5}, {8, 40}, {12, 0x80}, {16, 0x01}}),
         false,
         {kChannelTemperature, 0},
         2000,
         1,
         40,
         300,
         false},
        // Generation 2: channel 0 extended (item 12 = 15) with code 2 in the sensor byte (C 64): its own range
        // -40 to 125 (C 65, C 67); channel 1 sensor code 3 (C 16 high nibble). Memory word 0x1F00 at C 61;
        // both logged (option byte 0x03), 100 bytes: 50 readings each.
        {"generation 2, kinds 16 and 8",
         {2, 0},
         With(kSerial, {{4, 1},
                        {8, 100},
                        {12, 0x03},
                        {16, 0x3F},
                        {61, 0x1F},
                        {62, 0x00},
                        {64, 0x02},
                        {65, 0xFF},
                        {66, 0xD8},
                        {68, 125}}),
         true,
         {kChannelThermocouple, kChannelTemperature},
         0x1F00,
         2,
         50,
         60,
         false},
        // Generation 2: channel 1 linear (item 12 of channel 1 = 15, code 1 in the sensor byte's high nibble),
        // raw range 0 to 1000 (C 72, C 74), exponent 1 (C 76 low nibble).
        {"generation 2, kinds 8 and 1",
         {2, 0},
         With(kSerial,
              {{4, 1}, {8, 10}, {12, 0x01}, {16, 0xF1}, {61, 0x1F}, {64, 0x10}, {74, 0x03}, {75, 0xE8}, {76, 0x01}}),
         true,
         {kChannelTemperature, kChannelRawCount},
         0x1F00,
         1,
         10,
         60,
         false},
        // Generation 3: channel 0 sensor code 1, channel 1 humidity with its calibration record (C 64) and
        // point tables (C 72, C 84). Wrapped (option byte 0x0B: both logged and option 7, which revision 1
        // has).
        {"generation 3, kinds 8 and 2, wrapped",
         {3, 1},
         With(kSerial, {{4, 2}, {8, 10}, {12, 0x0B}, {16, 0x01}, {61, 0x1F}, {64, 0x15}, {65, 0x03}, {66, 0x05}}),
         true,
         {kChannelTemperature, kChannelHumidity},
         0x1F00,
         2,
         0x1F00 / 2 - 1,
         120,
         false},
        // Generation 4: channel 0 sensor code 1, channel 1 a counter (sensor byte low nibble 15).
        {"generation 4, kinds 8 and 4",
         {4, 0},
         With(kSerial, {{4, 1}, {8, 30}, {12, 0x03}, {16, 0x01}, {61, 0x1F}, {64, 0x0F}, {75, 10}}),
         true,
         {kChannelTemperature, kChannelCounter},
         0x1F00,
         2,
         10,
         60,
         false},
        // Generation 9: two channels at C 20 (codes 1 and 3), item 13 at C 9, option byte at C 15; no item 52.
        {"generation 9, two kind 8",
         {9, 0},
         With(kSerial, {{4, 1}, {10, 20}, {15, 0x03}, {20, 0x31}}),
         false,
         {kChannelTemperature, kChannelTemperature},
         2000,
         2,
         10,
         60,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image = DeviceMemory();
        records = Records();
        connection->errorCode = 0;
        Identify(c.id);
        StoreConfiguration(c.id, c.area, c.seal);
        ASSERT_TRUE(Decode()) << std::hex << connection->errorCode;
        EXPECT_EQ(connection->errorCode, 0u);
        for (uint32_t i = 0; i < 2; ++i) {
            Channel* channel = state.ChannelAt(i);
            EXPECT_EQ(channel != nullptr ? channel->GetChannelType() : 0, c.kinds[i]) << i;
            const std::vector<uint8_t>& record = i == 0 ? records.channel0 : records.channel1;
            EXPECT_EQ(U16(record, offsetof(ChannelRecord, currentType)), c.kinds[i]) << i;
        }
        const uint16_t channels = c.kinds[1] != 0 ? 2 : 1;
        EXPECT_EQ(U16(records.information, r::status::kChannelCount), channels);
        EXPECT_EQ(U32(records.information, r::status::kChannelMask), channels == 2 ? 3u : 1u);
        EXPECT_EQ(U32(records.information, r::status::kMemory), c.word);
        EXPECT_EQ(Text(records.information, r::status::kSerial), "0512-34F");
        EXPECT_EQ(Text(records.about, kAboutTextOffset), "0512-34F");
        EXPECT_EQ(U16(records.header, r::header::kChannelCount), c.logged);
        EXPECT_EQ(U32(records.header, r::header::kCount), c.count);
        EXPECT_EQ(U32(records.header, r::header::kInterval), c.interval);
        EXPECT_EQ((U16(records.header, r::header::kFlags) & r::header::kFlagNoTimeZone) != 0, c.noTimeZone);
        EXPECT_EQ(U32(records.settings, r::settings::kMemory), c.word);
        EXPECT_EQ(U32(records.memory, r::memory::kMemorySize), model.MemorySize());
        EXPECT_EQ(state.Year(), 1990);
        EXPECT_NE(state.Flags() & kType1FlagItem78, 0u); // the top bit of C 0
        // The first channel record is logged.
        EXPECT_NE(U16(records.channel0, offsetof(ChannelRecord, flags)) & 1, 0);
    }
}

TEST_F(Type1DecodeTest, RangesAndLimitsInTheChannelRecords) {
    // Generation 2, channel 0 of its own range -40 to 125 C: entry 4 (kind 16) on the caller's Fahrenheit.
    const Identity id{2, 0};
    Identify(id);
    StoreConfiguration(id,
                       With(kSerial, {{8, 10},
                                      {12, 0x01},
                                      {16, 0x3F},
                                      {61, 0x1F},
                                      {64, 0x02},
                                      {65, 0xFF},
                                      {66, 0xD8},
                                      {68, 125},
                                      {27, 0x00},
                                      {28, 20},
                                      {29, 0x00},
                                      {30, 90},
                                      {31, 2}}),
                       true);
    const uint32_t entry = offsetof(ChannelRecord, entries) + 4 * sizeof(ChannelRecordEntry);
    platform::StoreLE16(records.channel0.data() + offsetof(ChannelRecord, currentType), kChannelThermocouple);
    platform::StoreLE16(records.channel0.data() + entry + 2, kScaleFahrenheit);
    ASSERT_TRUE(Decode());
    EXPECT_EQ(U16(records.channel0, entry + 2), kScaleFahrenheit);
    EXPECT_EQ(state.ChannelAt(0)->GetUnit(), kScaleFahrenheit);
    // Items 62, 63 and 81 of channel 0 (C 27, C 29, C 31), not scaled for exponent 0, kept in Celsius (item
    // 84 clear) and given in the record's Fahrenheit: 20 and 90 C, a span of 2 C.
    EXPECT_NEAR(F64(records.channel0, entry + offsetof(ChannelRecordEntry, lowLimit)), 68.0, 1e-5);
    EXPECT_NEAR(F64(records.channel0, entry + offsetof(ChannelRecordEntry, highLimit)), 194.0, 1e-5);
    EXPECT_NEAR(F64(records.channel0, entry + offsetof(ChannelRecordEntry, classWidth)), 3.6, 1e-5);
    EXPECT_EQ(U16(records.channel0, entry) & 1, 1);
    // The second pair a reading is judged by is the channel's range, -40 to 125 C.
    EXPECT_NEAR(F64(records.channel0, entry + offsetof(ChannelRecordEntry, secondLowLimit)), -40.0, 1e-4);
    EXPECT_NEAR(F64(records.channel0, entry + offsetof(ChannelRecordEntry, secondHighLimit)), 257.0, 1e-4);
}

TEST_F(Type1DecodeTest, BadImagesGiveTheirCodes) {
    struct Case {
        const char* name;
        Identity id;
        std::vector<Poke> area;
        bool decoded;
        uint32_t code;
        uint32_t extended;
        uint32_t count;
    };
    const Case cases[] = {
        {"memory word 0", {2, 0}, With(kSerial, {{16, 0x11}}), false, kErrorMemoryCorrupt, 0, 0},
        {"memory word of no size",
         {2, 0},
         With(kSerial, {{16, 0x11}, {61, 0x02}}),
         false,
         kErrorMemoryCorrupt,
         0x0200,
         0},
        // Word 0x1FFF (8191) in 8192 bytes: 8150 bytes logged run 54 past the memory's end.
        {"logged past the memory",
         {2, 0},
         With(kSerial, {{7, 0x1F}, {8, 0xD6}, {12, 0x01}, {16, 0x11}, {61, 0x1F}, {62, 0xFF}}),
         true,
         kErrorMemoryCorrupt,
         54,
         8096},
        // Word 0x1F00 (7936): 8000 bytes run 64 past the word.
        {"logged past the word",
         {2, 0},
         With(kSerial, {{7, 0x1F}, {8, 0x40}, {12, 0x01}, {16, 0x11}, {61, 0x1F}}),
         true,
         kErrorFamilyConsistency,
         64,
         7936},
        {"sensor code no channel takes", {1, 0}, With(kSerial, {{16, 0x04}}), false, kErrorSensors, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image = DeviceMemory();
        records = Records();
        connection->errorCode = 0;
        connection->extendedError = 0;
        Identify(c.id);
        StoreConfiguration(c.id, c.area);
        EXPECT_EQ(Decode(), c.decoded);
        EXPECT_EQ(connection->errorCode, c.code);
        EXPECT_EQ(connection->extendedError, c.extended);
        if (c.decoded) {
            EXPECT_EQ(U32(records.header, r::header::kCount), c.count);
        }
    }

    // Without a configuration area nothing is decoded.
    image = DeviceMemory();
    connection->errorCode = 0;
    EXPECT_FALSE(Decode());
    EXPECT_EQ(connection->errorCode, kErrorObjectMissing);
}

TEST_F(Type1DecodeTest, DataAreaRecordOnlyWhenWhole) {
    // Generation 4 with a data area at 8192 - 32: a record of length 19, kind 1, sum of 18 bytes at byte 18.
    const Identity id{4, 0};
    struct Case {
        const char* name;
        uint8_t length;
        uint8_t sumDelta;
        bool present;
    };
    const Case cases[] = {{"whole", 19, 0, true}, {"length 18", 18, 0, false}, {"bad sum", 19, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image = DeviceMemory();
        records = Records();
        Identify(id);
        StoreConfiguration(id, With(kSerial, {{12, 0x01}, {16, 0x01}, {61, 0x1F}, {64, 0x0F}}), true);
        std::vector<Poke> data = {{0, 0}, {1, c.length}, {2, 1}, {5, 0x22}};
        const uint8_t sum = static_cast<uint8_t>(c.length + 1 + 0x22 + c.sumDelta);
        data.push_back({18, sum});
        StoreArea(Type1Model::kAreaData, 8192 - 32, 32, data);
        ASSERT_TRUE(Decode());
        // Without items 42 and 43 the data-present flag is whether the data area holds its record.
        EXPECT_EQ((U16(records.information, r::status::kFlags) & r::status::kFlagLevelReported) != 0, c.present);
    }
}

TEST_F(Type1DecodeTest, StatusReplyAndCurrentReadings) {
    // Generation 2: two kind 8 channels; option byte 0x23 (option 2, both logged).
    const Identity id{2, 0};
    Identify(id);
    StoreConfiguration(id, With(kSerial, {{12, 0x23}, {16, 0x11}, {61, 0x1F}}));
    // Status reply: A0, seconds 7, current minute 0x010000, start minute 44640 (1 February 1990), byte 8,
    // generation and revision 0x20, model id and bit 1 (supply good), raw values 100 and 200.
    StoreKeyed({0xA0, 7, 0x01, 0x00, 0x00, 0x00, 0xAE, 0x60, 0, 0x20, 0x02, 100, 200});
    uint8_t* probe = records.probe.data();
    for (uint32_t i = 0; i < 2; ++i) {
        platform::StoreLE32(probe + i * r::current::kSize, r::current::kSize);
        platform::StoreLE16(probe + i * r::current::kSize + r::current::kUnit, kScaleKelvin);
    }
    request.probe = probe;
    request.channelMask = 3;
    ASSERT_TRUE(Decode());
    EXPECT_EQ(U16(records.information, r::status::kLevel), 100);
    EXPECT_NE(U16(records.information, r::status::kFlags) & r::status::kFlagLevelReported, 0);
    EXPECT_NE(U16(records.information, r::status::kFlags) & r::status::kFlagOption2, 0);
    EXPECT_EQ(U16(records.settings, r::settings::kStateWord), 8);
    EXPECT_EQ(U16(records.settings, r::settings::kStartTime), 1990);
    EXPECT_EQ(U16(records.settings, r::settings::kStartTime + 2), 2);
    EXPECT_EQ(U16(records.settings, r::settings::kStartTime + 6), 1);
    EXPECT_EQ(model.StatusSeconds(), 7);
    EXPECT_EQ(model.StatusValue(), 0x010000u);
    EXPECT_EQ(request.channelMask, 3u);
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        Channel* channel = state.ChannelAt(i);
        ASSERT_NE(channel, nullptr);
        double expected = 0.0;
        channel->ReadValue(nullptr, &expected, i == 0 ? 100 : 200, nullptr);
        ConvertTemperature(expected, kScaleKelvin, channel->GetUnit());
        EXPECT_EQ(platform::LoadLE16(probe + i * r::current::kSize + r::current::kKind), kChannelTemperature);
        EXPECT_EQ(platform::LoadLE16(probe + i * r::current::kSize + r::current::kUnit), kScaleKelvin);
        EXPECT_NEAR(std::bit_cast<double>(platform::LoadLE64(probe + i * r::current::kSize + r::current::kValue)),
                    expected, 1e-9);
    }
}

TEST_F(Type1DecodeTest, TimesZoneAndRingPosition) {
    // Generation 2 revision 2, wrapped (option byte 0x09: channel 0 logged, option 7), 100 bytes logged
    // (C 7), interval 1 minute (C 4), item 52 = 3600 s (C 17), start minute 44640 (C 9: 1 February 1990).
    // The host's zone is UTC. The ring holds 0x1F00 one-byte rows, one of them the write position.
    platform::FakeWallClock clock(1700000000);
    clock.SetZone(0);
    platform::ScopedWallClock installed(clock);
    const Identity id{2, 2};
    const uint32_t slots = 0x1F00 - 1;
    struct Case {
        const char* name;
        uint32_t newest; // minute of the newest reading (C 13)
        uint32_t count;
        uint32_t firstIndex; // ring offset of reading 0
        uint32_t firstMinute;
    };
    const Case cases[] = {
        // 10001 readings logged: the ring has gone round; reading 0, the oldest, is the row after the write
        // position.
        {"gone round", 54640, slots, 101, 54640 - (slots - 1)},
        // 100 readings logged (the write position's 100 bytes): the ring has not gone round; its other rows
        // hold nothing logged, and reading 0 is the first row, logged at the start.
        {"not gone round yet", 44739, 100, 0, 44640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Identify(id);
        StoreConfiguration(id, With(kSerial, {{4, 1},
                                              {8, 100},
                                              {9, 0x00},
                                              {10, 0xAE},
                                              {11, 0x60},
                                              {12, 0x09},
                                              {13, 0x00},
                                              {14, static_cast<uint8_t>(c.newest >> 8)},
                                              {15, static_cast<uint8_t>(c.newest)},
                                              {16, 0x11},
                                              {17, 0x00},
                                              {18, 0x0E},
                                              {19, 0x10},
                                              {61, 0x1F}}));
        ASSERT_TRUE(Decode());
        EXPECT_EQ(U32(records.header, r::header::kCount), c.count);
        EXPECT_NE(U16(records.header, r::header::kFlags) & r::header::kFlagWrapped, 0);
        EXPECT_EQ(U16(records.header, r::header::kFlags) & r::header::kFlagNoTimeZone, 0);
        EXPECT_EQ(static_cast<int32_t>(U32(records.header, r::header::kTimeShift)), -3600);
        DateTimeValue start{};
        start.SetFromMinutes(44640 + 60, 1990);
        DateTimeValue first{};
        first.SetFromMinutes(c.firstMinute + 60, 1990);
        const auto timeAt = [&](uint32_t at) {
            DateTimeValue time{};
            time.year = U16(records.header, at);
            time.month = U16(records.header, at + 2);
            time.day = U16(records.header, at + 6);
            time.hour = U16(records.header, at + 8);
            time.minute = U16(records.header, at + 10);
            time.second = U16(records.header, at + 12);
            return time;
        };
        EXPECT_EQ(timeAt(r::header::kStart).MinutesSince(1990), start.MinutesSince(1990));
        EXPECT_EQ(timeAt(r::header::kFirstReading).MinutesSince(1990), first.MinutesSince(1990));
        EXPECT_EQ(model.Position().loggedBits, 800u);
        EXPECT_EQ(model.Position().firstIndex, c.firstIndex);
        EXPECT_EQ(model.Position().secondBits, c.firstIndex * 8);
        EXPECT_EQ(model.ZoneOffset(), 3600);
    }
}

// A wall clock a millisecond on after every reading, so that two readings in a row may fall in two seconds.
class TickingWallClock : public platform::FakeWallClock {
public:
    using FakeWallClock::FakeWallClock;
    timespec Now() override {
        const timespec now = FakeWallClock::Now();
        const int64_t next = int64_t{now.tv_nsec} + 1000000;
        Set(now.tv_sec + next / 1000000000, static_cast<int32_t>(next % 1000000000));
        return now;
    }
};

TEST_F(Type1DecodeTest, ClockOffsetOfTheStatusReply) {
    // Generation 2 revision 2 with item 52 = 3600 s (C 17). The status reply (seconds 12, current minute 86400:
    // 2 March 1990 00:00) was applied at 31 January 1990 00:00:09.250 UTC: the logger's clock, its zone
    // offset on, ran 30 days, 1 hour and 2.75 s ahead of the host's, which is the offset (to the second)
    // whenever the decode runs.
    const Identity id{2, 2};
    const std::vector<uint8_t> status = {0xA0, 12, 0x01, 0x51, 0x80, 0x00, 0xAE, 0x60, 0, 0x22, 0x02, 100, 200};
    const DateTimeValue applied{{1990, 1, 3, 31, 0, 0, 9, 250}};
    constexpr int32_t kLoggerAhead = 30 * 86400 + 3600 + 3;
    // The host's clock at the decode, 1 January 1970 on.
    struct Case {
        const char* name;
        int64_t seconds;
        int32_t milliseconds;
    };
    const Case cases[] = {
        {"a second on, its fraction past the reply's", 633744010, 500},
        {"a second on, its fraction short of the reply's", 633744010, 100},
        {"on the last day of the next month, shorter than the reply's", 636206400, 900},
        {"decades on", 1797466689, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::FakeWallClock clock(c.seconds, c.milliseconds * 1000000);
        clock.SetZone(0);
        platform::ScopedWallClock installed(clock);
        Identify(id);
        StoreConfiguration(id, With(kSerial, {{12, 0x23}, {16, 0x11}, {17, 0x00}, {18, 0x0E}, {19, 0x10}, {61, 0x1F}}));
        StoreKeyed(status);
        ByteBuffer reply;
        reply.areaKind = Type1Model::kAreaKeyed;
        reply.address = Type1Model::kCommandStatus;
        reply.Append(status.data(), static_cast<uint32_t>(status.size()));
        ASSERT_TRUE(model.OnReply(reply, &applied));
        ASSERT_TRUE(Decode());
        ASSERT_EQ(model.ZoneOffset(), 3600);
        EXPECT_EQ(model.ClockOffset(), -kLoggerAhead);
    }

    // On a host clock the logger's time is the host's, read at the decode: the offset is the host's own (UTC:
    // none; local time: the zone's; shifted: the shift it holds), even when the clock's second turns between
    // two readings of it.
    struct HostCase {
        const char* name;
        uint16_t source;
        int32_t offset;
    };
    const HostCase hostCases[] = {
        {"UTC", Type1Model::kTimeHostUtc, 0},
        {"local time an hour east", Type1Model::kTimeHostLocal, -3600},
        {"shifted", Type1Model::kTimeHostShifted, 125},
    };
    for (const HostCase& c : hostCases) {
        SCOPED_TRACE(c.name);
        TickingWallClock clock(1772619695, 999000000);
        clock.SetZone(-60);
        platform::ScopedWallClock installed(clock);
        model.SetTimeSource(c.source);
        model.SetClockOffset(125);
        ASSERT_TRUE(Decode());
        EXPECT_EQ(model.ClockOffset(), c.offset);
    }
}

TEST_F(Type1DecodeTest, CounterFromTwoRecentReadingCounts) {
    // Generation 4: channel 1 a counter (item 72 = 100 at C 74). Count 9990, then a minute later 20: 30
    // counted (20 + 9999 - 9990 + 1).
    platform::FakeWallClock clock(1700000000);
    platform::ScopedWallClock installed(clock);
    const Identity id{4, 0};
    Identify(id);
    StoreConfiguration(id, With(kSerial, {{12, 0x03}, {16, 0x01}, {61, 0x1F}, {64, 0x0F}, {75, 100}}), true);
    auto probeExchange = [&](uint8_t high, uint8_t low) {
        ByteBuffer reply;
        reply.areaKind = Type1Model::kAreaKeyed;
        reply.address = Type1Model::kCommandRecent;
        const uint8_t bytes[] = {0xE8, 0x01, 0xA2, high, low};
        reply.Append(bytes, sizeof bytes);
        model.OnReply(reply, nullptr);
        StoreKeyed({0xE8, 0x01, 0xA2, high, low});
    };
    auto decodeCounter = [&](bool filled = true) {
        records.probe.assign(2 * r::current::kSize, 0);
        platform::StoreLE32(records.probe.data(), r::current::kSize);
        request.probe = records.probe.data();
        request.channelMask = 2;
        EXPECT_TRUE(Decode());
        EXPECT_EQ(platform::LoadLE16(records.probe.data() + r::current::kKind), filled ? kChannelCounter : 0);
        EXPECT_EQ(request.channelMask, filled ? 2u : 0u);
        return std::bit_cast<double>(platform::LoadLE64(records.probe.data() + r::current::kValue));
    };
    probeExchange(0x99, 0x90);
    EXPECT_EQ(decodeCounter(), 0.0); // no earlier count
    EXPECT_EQ(model.RecentCount(), 9990);
    clock.Set(1700000060);
    probeExchange(0x00, 0x20);
    const double value = decodeCounter();
    EXPECT_EQ(model.RecentCount(), 20);
    double expected = 0.0;
    const ChannelCompanion span{60.0, 0, 16};
    state.ChannelAt(1)->ReadValue(nullptr, &expected, 30, &span);
    EXPECT_DOUBLE_EQ(value, expected);
    EXPECT_NE(value, 0.0);
    EXPECT_EQ(request.channelMask, 2u);

    // 07 35 is the count 735; a nibble that is no digit leaves the saved count.
    probeExchange(0x07, 0x35);
    decodeCounter();
    EXPECT_EQ(model.RecentCount(), 735);
    probeExchange(0x0A, 0x35);
    decodeCounter(false);
    EXPECT_EQ(model.RecentCount(), 735);
}

TEST_F(Type1DecodeTest, OneChannelIsAlwaysLogged) {
    const Identity id{2, 0};
    Identify(id);
    StoreConfiguration(id, With(kSerial, {{12, 0x00}, {16, 0x11}, {61, 0x1F}}));
    ASSERT_TRUE(Decode());
    EXPECT_EQ(U16(records.channel0, offsetof(ChannelRecord, flags)) & 1, 1);
    EXPECT_EQ(U16(records.channel1, offsetof(ChannelRecord, flags)) & 1, 0);
    EXPECT_EQ(U16(records.header, r::header::kChannelCount), 1);
}

TEST_F(Type1DecodeTest, RandomAreasAndRepliesNeverReadPastTheirBlocks) {
    std::mt19937 random(51);
    const Identity ids[] = {{1, 0}, {1, 2}, {2, 0}, {2, 4}, {3, 0}, {3, 3}, {4, 0}, {9, 0}, {9, 1}};
    for (int round = 0; round < 300; ++round) {
        const Identity id = ids[round % std::size(ids)];
        image = DeviceMemory();
        records = Records();
        model.Init();
        Identify(id);
        const uint32_t size = AreaSize(id);
        std::vector<Poke> pokes;
        for (uint32_t i = 0; i < size; ++i) {
            pokes.push_back({i, static_cast<uint8_t>(random())});
        }
        StoreConfiguration(id, pokes);
        std::vector<uint8_t> status(1 + random() % 16);
        for (uint8_t& b : status) {
            b = static_cast<uint8_t>(random());
        }
        status[0] = 0xA0;
        StoreKeyed(status);
        std::vector<uint8_t> recent(1 + random() % 6);
        for (uint8_t& b : recent) {
            b = static_cast<uint8_t>(random());
        }
        recent[0] = 0xE8;
        StoreKeyed(recent);
        request = InformationRequest();
        request.probe = records.probe.data();
        platform::StoreLE32(records.probe.data(), r::current::kSize);
        request.channelMask = 1 + random() % 3;
        Decode();
    }
    SUCCEED();
}

} // namespace
} // namespace kx
