#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelRecord.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"
#include "devices/loggers/type1/Type1Records.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"
#include "tests/library/devices/loggers/LoggerBlockTesting.h"
#include "tests/support/ScopedConnection.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The encoder against the decode: configuration areas written out byte by byte after the logger's item table
// (C n: configuration address n; D n: byte n of the data area), decoded by the real DecodeImage into the
// caller's records, then encoded back. Records left as the decode filled them write nothing but the clock;
// one field changed writes its item's bytes and only them.
namespace kx {
namespace {

namespace r = type1records;
using Bytes = std::vector<uint8_t>;
using Poke = std::pair<uint32_t, uint8_t>;

// 1 January 2020 00:00 UTC: a count from 1990 holds it (item 41 stays 0).
constexpr int64_t k2020 = 1577836800;

constexpr uint32_t kEntrySize = sizeof(ChannelRecordEntry);
uint32_t EntryOf(uint16_t kind) {
    return offsetof(ChannelRecord, entries) + static_cast<uint32_t>(std::countr_zero(kind)) * kEntrySize;
}

struct Records {
    Bytes information = Sized(r::status::kLongFormSize);
    Bytes settings = Sized(74);
    Bytes header = Sized(56);
    Bytes memory = Sized(r::memory::kSize);
    Bytes timing = Sized(106);
    Bytes channel0 = Sized(ChannelRecord::kSize);
    Bytes channel1 = Sized(ChannelRecord::kSize);
    void* channels[2] = {channel0.data(), channel1.data()};

    static Bytes Sized(uint32_t size) {
        Bytes record(size);
        platform::StoreLE32(record.data(), size);
        return record;
    }
    void Into(InformationRequest& request) {
        request.information = information.data();
        request.memory = settings.data();
        request.download = header.data();
        request.display = memory.data();
        request.timing = timing.data();
        request.channels = channels;
        request.channelCount = 2;
    }
};

void PutU16(Bytes& record, uint32_t at, uint16_t value) {
    platform::StoreLE16(record.data() + at, value);
}
void PutF64(Bytes& record, uint32_t at, double value) {
    platform::StoreLE64(record.data() + at, std::bit_cast<uint64_t>(value));
}
void PutText(Bytes& record, uint32_t at, uint32_t size, const char* text) {
    std::memset(record.data() + at, 0, size);
    std::memcpy(record.data() + at, text, std::strlen(text));
}
uint16_t GetU16(const Bytes& record, uint32_t at) {
    return platform::LoadLE16(record.data() + at);
}
double GetF64(const Bytes& record, uint32_t at) {
    return std::bit_cast<double>(platform::LoadLE64(record.data() + at));
}

class Type1EncodeRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        clock_.SetZone(0);
        model.AttachReadSide(&readSide);
        model.AttachState(&state);
    }

    // The logger's configuration area (48 bytes on generations 1 and 9, 96 on the others), its bytes as
    // given; with `seal` the settings record's check byte (C 63, the one-byte sum of C 64 to 95).
    void Holds(uint16_t generation, uint16_t revision, const std::vector<Poke>& pokes, bool seal) {
        model.SetVersion(generation, revision);
        Bytes area(generation == 1 || generation == 9 ? 48 : 96, 0);
        for (const auto& [at, value] : pokes) {
            area[at] = value;
        }
        if (seal) {
            uint8_t sum = 0;
            for (uint32_t i = 64; i < 96; ++i) {
                sum = static_cast<uint8_t>(sum + area[i]);
            }
            area[63] = sum;
        }
        Store(Type1Model::kAreaConfiguration, 0, area);
    }
    // The data area's record at its start (the memory's last 32 bytes): length 19 at D 1, kind 1 at D 2, the
    // pokes, the sum at D 18.
    void HoldsDataArea(uint32_t word, const std::vector<Poke>& pokes) {
        model.SetMemoryWord(word);
        model.UpdateDataAreaStart();
        const uint32_t address = model.DataAreaStart();
        ASSERT_NE(address, 0u);
        Bytes area(32, 0);
        area[1] = 0x13;
        area[2] = 0x01;
        for (const auto& [at, value] : pokes) {
            area[at] = value;
        }
        uint8_t sum = 0;
        for (int i = 0; i < 18; ++i) {
            sum = static_cast<uint8_t>(sum + area[i]);
        }
        area[18] = sum;
        Store(Type1Model::kAreaData, address, area);
    }
    void Store(uint32_t kind, uint32_t address, const Bytes& bytes) {
        ASSERT_TRUE(readSide.StoreBlock(loggertest::MemoryBlock(kind, address, bytes)));
    }

    bool Decode() {
        records.Into(request);
        request.state = &state;
        return model.DecodeImage(&request, readSide.Image());
    }
    bool Encode() {
        lists = std::make_unique<BlockListSet>();
        connection->errorCode = 0;
        return model.EncodeConfiguration(*lists, &request, writeImage);
    }
    // The memory writes queued (the set-clock command, always last, left off).
    std::vector<Bytes> Writes() const {
        std::vector<Bytes> all = loggertest::RequestsOf(*lists);
        if (!all.empty() && all.back()[0] == 0xE0) {
            all.pop_back();
        }
        return all;
    }

    test::ScopedConnection connection;
    Type1Model model{connection.get()};
    Type1DeviceState state{connection.get()};
    TransferBuffer readSide;
    DeviceMemory writeImage;
    Records records;
    InformationRequest request;
    std::unique_ptr<BlockListSet> lists;

private:
    platform::FakeWallClock clock_{k2020};
    platform::ScopedWallClock useClock_{clock_};
};

// Serial bytes 05 12 03 4F: "0512-34F" (C 0 to 3).
const std::vector<Poke> kSerial = {{0, 0x05}, {1, 0x12}, {2, 0x03}, {3, 0x4F}};

std::vector<Poke> With(std::vector<Poke> pokes, const std::vector<Poke>& more) {
    pokes.insert(pokes.end(), more.begin(), more.end());
    return pokes;
}

struct Logger {
    const char* name;
    uint16_t generation;
    uint16_t revision;
    std::vector<Poke> area;
    bool seal;
    uint16_t kinds[2];
    bool dataArea; // the logger holds a data area (the memory's last 32 bytes)
};

// Every logger below counts 0x0600 readings to log (item 60, C 5-6), which each row width divides. Those of
// generations 2 to 4 keep item 50 set (C 26 bit 7) with item 49 (C 26 bits 0 to 6) equal to item 14 (0); the
// generation-1 logger keeps both clear: either way the memory record as the decode fills it says the same.
const Logger kLoggers[] = {
    // Generation 1 revision 2: one channel, sensor code 1 (C 16), interval 5 minutes (C 4), 40 bytes logged
    // (C 7-8), option byte 0x80 (C 12), the alarm bits and count (C 17: items 2 and 9 set, count 3) and the
    // description at C 32.
    {"generation 1, kind 8",
     1,
     2,
     With(kSerial, {{4, 5}, {5, 0x06}, {8, 40}, {12, 0x80}, {16, 0x01}, {17, 0x3A}, {32, 'C'}, {33, 'o'}}),
     false,
     {kChannelTemperature, 0},
     false},
    // Generation 2: channel 0 extended (item 12 = 15, C 16 low nibble) with code 2 (C 64 low nibble): its own
    // range -40 to 125 (C 65-66, C 67-68); channel 1 sensor code 3; memory word 0x1F00 (C 61-62); both logged.
    // The channels' names at C 79 and C 84.
    {"generation 2, kinds 16 and 8",
     2,
     0,
     With(kSerial, {{4, 1},
                    {5, 0x06},
                    {26, 0x80},
                    {8, 100},
                    {12, 0x03},
                    {16, 0x3F},
                    {61, 0x1F},
                    {64, 0x02},
                    {65, 0xFF},
                    {66, 0xD8},
                    {68, 125},
                    {79, 'T'},
                    {80, 'C'},
                    {84, 'A'},
                    {85, 'i'},
                    {86, 'r'}}),
     true,
     {kChannelThermocouple, kChannelTemperature},
     false},
    // Generation 2: channel 1 linear (item 12 = 15 in C 16's high nibble, code 1 in C 64's), raw range 0 to
    // 1000 (C 72-73, C 74-75), exponent 1 (C 76 low nibble): 0 to 100.
    {"generation 2, kinds 8 and 1",
     2,
     0,
     With(kSerial, {{4, 1},
                    {5, 0x06},
                    {8, 10},
                    {12, 0x01},
                    {26, 0x80},
                    {16, 0xF1},
                    {61, 0x1F},
                    {64, 0x10},
                    {74, 0x03},
                    {75, 0xE8},
                    {76, 0x01}}),
     true,
     {kChannelTemperature, kChannelRawCount},
     false},
    // Generation 3: channel 0 sensor code 1, channel 1 humidity with its calibration record (C 64-71: 15 03 05,
    // version 0) and point tables (C 72, C 84); wrapped (option byte 0x0B).
    {"generation 3, kinds 8 and 2, wrapped",
     3,
     1,
     With(kSerial, {{4, 2},
                    {5, 0x06},
                    {26, 0x80},
                    {8, 10},
                    {12, 0x0B},
                    {16, 0x01},
                    {61, 0x1F},
                    {64, 0x15},
                    {65, 0x03},
                    {66, 0x05}}),
     true,
     {kChannelTemperature, kChannelHumidity},
     false},
    // Generation 4: channel 0 sensor code 1, channel 1 a counter (C 64 low nibble 15; item 75 at C 70); its data
    // area at the memory's end with the first channel's alarm bits (D 7) and count (D 12).
    {"generation 4, kinds 8 and 4",
     4,
     0,
     With(kSerial, {{4, 1}, {5, 0x06}, {8, 30}, {26, 0x80}, {12, 0x03}, {16, 0x01}, {61, 0x1F}, {64, 0x0F}, {70, 10}}),
     true,
     {kChannelTemperature, kChannelCounter},
     true},
    // Generation 9: two channels at C 20 (codes 1 and 3), item 13 at C 9-10, option byte at C 15, items 54 and
    // 56 at C 7 and C 8.
    {"generation 9, two kind 8",
     9,
     0,
     With(kSerial, {{4, 1}, {5, 0x06}, {7, 0x80}, {8, 0x40}, {10, 20}, {15, 0x03}, {20, 0x31}}),
     false,
     {kChannelTemperature, kChannelTemperature},
     false},
};

TEST_F(Type1EncodeRoundTrip, RecordsAsDecodedWriteNothing) {
    for (const Logger& logger : kLoggers) {
        SCOPED_TRACE(logger.name);
        readSide.Image() = DeviceMemory();
        records = Records();
        Holds(logger.generation, logger.revision, logger.area, logger.seal);
        if (logger.dataArea) {
            // The first channel's alarm bits (D 7: items 2 and 6), its count (D 12 bits 4 to 7: 3) and bits no
            // field shows (D 6 item 28, D 14 and 15 items 8 and 5).
            HoldsDataArea(0x1F00, {{6, 0x80}, {7, 0x24}, {12, 0x30}, {14, 0x12}, {15, 0x34}});
        }
        ASSERT_TRUE(Decode()) << std::hex << connection->errorCode;
        for (uint32_t i = 0; i < 2; ++i) {
            Channel* channel = state.ChannelAt(i);
            ASSERT_EQ(channel != nullptr ? channel->GetChannelType() : 0, logger.kinds[i]) << i;
        }
        ASSERT_TRUE(Encode()) << std::hex << connection->errorCode;
        EXPECT_EQ(connection->errorCode, 0u);
        EXPECT_EQ(Writes(), std::vector<Bytes>{});
        // The clock goes out whatever changed.
        ASSERT_GT(lists->Requests().Size(), 0u);
        EXPECT_EQ(lists->Requests()[lists->Requests().Size() - 1].Data()[0], 0xE0);
    }
}

// The logger of the table by its name.
const Logger& LoggerNamed(const std::string& name) {
    for (const Logger& logger : kLoggers) {
        if (name == logger.name) {
            return logger;
        }
    }
    ADD_FAILURE() << name;
    return kLoggers[0];
}

constexpr uint32_t kName = offsetof(ChannelRecord, name);
constexpr uint32_t kKind = offsetof(ChannelRecord, currentType);
constexpr uint32_t kCode = offsetof(ChannelRecord, recordWord);
constexpr uint32_t kDecimals = offsetof(ChannelRecord, decimals);
constexpr uint32_t kValues = offsetof(ChannelRecordEntry, values);
constexpr uint32_t kAlarmCount = r::channel::kAlarm + r::alarm::kCount;

// One field of the records as the decode filled them changed: the bytes of its item written (F0, length,
// address high and low, the bytes; generations 1 and 9 address A0 + 2 x page, low byte), or the code and
// nothing queued.
TEST_F(Type1EncodeRoundTrip, OneFieldChangedWritesItsItem) {
    struct Case {
        const char* name;
        const char* logger;
        std::function<void(Records&)> change;
        uint32_t error; // 0: encoded
        std::vector<Bytes> writes;
    };
    const Case cases[] = {
        // Item 3 (C 17 bits 4 to 7 on generation 1) two higher than the logger's 3; the other bits stay.
        {"alarm count",
         "generation 1, kind 8",
         [](Records& rec) {
             PutU16(rec.channel0, kAlarmCount, static_cast<uint16_t>(GetU16(rec.channel0, kAlarmCount) + 2));
         },
         0,
         {{0xF0, 0x01, 0xA0, 0x11, 0x5A}}},
        // Item 3 holds four bits: 20 is more than it keeps.
        {"alarm count past its item",
         "generation 1, kind 8",
         [](Records& rec) { PutU16(rec.channel0, kAlarmCount, 20); },
         kErrorCapacity,
         {}},
        // The second channel logged besides the first (option byte C 12 bit 1) at the same readings per channel
        // (0x0600): item 60 (C 5-6) counts the two channels' bytes, 0x0C00.
        {"second channel logged",
         "generation 2, kinds 8 and 1",
         [](Records& rec) {
             const uint32_t flags = offsetof(ChannelRecord, flags);
             PutU16(rec.channel1, flags, GetU16(rec.channel1, flags) | 1);
         },
         0,
         {{0xF0, 0x01, 0x00, 0x05, 0x0C}, {0xF0, 0x01, 0x00, 0x0C, 0x03}}},
        // The serial number (item 77, C 0 to 3).
        {"serial",
         "generation 1, kind 8",
         [](Records& rec) { PutText(rec.information, r::status::kSerial, r::status::kSerialSize, "0613-45A"); },
         0,
         {{0xF0, 0x04, 0xA0, 0x00, 0x06, 0x13, 0x04, 0x5A}}},
        {"serial of another shape",
         "generation 1, kind 8",
         [](Records& rec) { PutText(rec.information, r::status::kSerial, r::status::kSerialSize, "12345"); },
         kErrorInvalidItem,
         {}},
        // A high limit past the 16-bit count item 63 holds.
        {"limit past its item",
         "generation 1, kind 8",
         [](Records& rec) {
             const uint32_t entry = EntryOf(kChannelTemperature);
             PutU16(rec.channel0, entry, 1);
             PutF64(rec.channel0, entry + offsetof(ChannelRecordEntry, highLimit), 40000.0);
         },
         kErrorCapacity,
         {}},
        // Limits given in Fahrenheit go into the logger in Celsius: 212 F is 100 C for item 63 (C 29-30: only
        // C 30 changes, 00 to 64), 32 F is the 0 C item 62 holds already, and a span of 3.6 F is 2 C for item
        // 81 (C 31).
        {"limits in Fahrenheit",
         "generation 1, kind 8",
         [](Records& rec) {
             const uint32_t entry = EntryOf(kChannelTemperature);
             PutU16(rec.channel0, entry, 1);
             PutU16(rec.channel0, entry + 2, 2);
             PutF64(rec.channel0, entry + offsetof(ChannelRecordEntry, highLimit), 212.0);
             PutF64(rec.channel0, entry + offsetof(ChannelRecordEntry, lowLimit), 32.0);
             PutF64(rec.channel0, entry + offsetof(ChannelRecordEntry, classWidth), 3.6);
         },
         0,
         {{0xF0, 0x02, 0xA0, 0x1E, 0x64, 0x02}}},
        // Channel 0's table sensor from code 1 to 3 (item 12, C 16 low nibble).
        {"sensor code",
         "generation 2, kinds 8 and 1",
         [](Records& rec) { PutU16(rec.channel0, kCode, 3); },
         0,
         {{0xF0, 0x01, 0x00, 0x10, 0xF3}}},
        {"sensor code the table does not have",
         "generation 2, kinds 8 and 1",
         [](Records& rec) { PutU16(rec.channel0, kCode, 5); },
         kErrorSensorConfiguration,
         {}},
        // A record of no kind names no channel: its sensor code and name are not taken.
        {"record of no kind",
         "generation 2, kinds 8 and 1",
         [](Records& rec) {
             PutU16(rec.channel0, kKind, 0);
             PutU16(rec.channel0, kCode, 5);
             PutText(rec.channel0, kName, 40, "Oven");
         },
         0,
         {}},
        // The linear channel's range 0 to 100 becomes 0 to 200: with its exponent 1 (C 76) item 40 (C 74-75) is
        // 2000 (07 D0); the settings record's check byte (C 63) from FC to E8.
        {"linear range",
         "generation 2, kinds 8 and 1",
         [](Records& rec) { PutF64(rec.channel1, EntryOf(kChannelRawCount) + kValues + 8, 200.0); },
         0,
         {{0xF0, 0x01, 0x00, 0x3F, 0xE8}, {0xF0, 0x02, 0x00, 0x4A, 0x07, 0xD0}}},
        // Channel 1 from a table sensor to a linear value 0 to 50 of 3 decimals: item 12 = 15 (C 16 high nibble),
        // item 39 = 1 (C 64 high nibble), item 40 = 50 (C 75) with the exponent it had (0); check byte 09 to 4B.
        // A page ends at C 63: the check byte and C 64 go in two writes.
        {"table sensor to linear",
         "generation 2, kinds 16 and 8",
         [](Records& rec) {
             PutU16(rec.channel1, kKind, kChannelRawCount);
             PutU16(rec.channel1, kCode, 0);
             PutU16(rec.channel1, kDecimals, 3);
             PutF64(rec.channel1, EntryOf(kChannelRawCount) + kValues, 0.0);
             PutF64(rec.channel1, EntryOf(kChannelRawCount) + kValues + 8, 50.0);
         },
         0,
         {{0xF0, 0x01, 0x00, 0x10, 0xFF},
          {0xF0, 0x01, 0x00, 0x3F, 0x4B},
          {0xF0, 0x01, 0x00, 0x40, 0x12},
          {0xF0, 0x01, 0x00, 0x4B, 0x32}}},
        // The first channel's option word 2 (it shares the sensor byte): item 0 set (C 23 bit 4).
        {"shared sensor byte",
         "generation 2, kinds 8 and 1",
         [](Records& rec) { PutU16(rec.channel0, offsetof(ChannelRecord, words), 2); },
         0,
         {{0xF0, 0x01, 0x00, 0x17, 0x10}}},
        // A linear range no exponent holds in 16 bits.
        {"linear range past its items",
         "generation 2, kinds 8 and 1",
         [](Records& rec) { PutF64(rec.channel1, EntryOf(kChannelRawCount) + kValues + 8, 1e12); },
         kErrorCapacity,
         {}},
        // Channel 0's name (item 86, C 79 to 83; revision 0 pads with spaces); check byte 09 to 2A.
        {"name",
         "generation 2, kinds 16 and 8",
         [](Records& rec) { PutText(rec.channel0, kName, 40, "Oven"); },
         0,
         {{0xF0, 0x01, 0x00, 0x3F, 0x2A}, {0xF0, 0x05, 0x00, 0x4F, 'O', 'v', 'e', 'n', ' '}}},
        // Channel 0's own range -40 to 125 degrees Celsius becomes -50 to 150: item 88 (C 65-66) FF CE, item 40
        // (C 67-68) 00 96, of which C 66 and C 68 change; check byte 09 to 18.
        {"range of a temperature of its own range",
         "generation 2, kinds 16 and 8",
         [](Records& rec) {
             PutF64(rec.channel0, EntryOf(kChannelThermocouple) + kValues, -50.0);
             PutF64(rec.channel0, EntryOf(kChannelThermocouple) + kValues + 8, 150.0);
         },
         0,
         {{0xF0, 0x01, 0x00, 0x3F, 0x18}, {0xF0, 0x01, 0x00, 0x42, 0xCE}, {0xF0, 0x01, 0x00, 0x44, 0x96}}},
        // On generation 3 the name's place lies in the point tables: the logger's bytes stay.
        {"name on generation 3",
         "generation 3, kinds 8 and 2, wrapped",
         [](Records& rec) { PutText(rec.channel0, kName, 40, "Oven"); },
         0,
         {}},
        // The humidity logger's sensor byte holds its calibration record: no linear channel there.
        {"linear on a humidity logger",
         "generation 3, kinds 8 and 2, wrapped",
         [](Records& rec) { PutU16(rec.channel0, kKind, kChannelRawCount); },
         kErrorSensorConfiguration,
         {}},
        // The counter's top of range 50 at 3 decimals: item 72 (C 74-75) 50 with the exponent it had (0, C 76);
        // check byte 19 to 4B (a page ends at C 63).
        {"counter range",
         "generation 4, kinds 8 and 4",
         [](Records& rec) {
             PutU16(rec.channel1, kDecimals, 3);
             PutF64(rec.channel1, EntryOf(kChannelCounter) + kValues + 8, 50.0);
         },
         0,
         {{0xF0, 0x01, 0x00, 0x3F, 0x4B}, {0xF0, 0x01, 0x00, 0x4B, 0x32}}},
        // Item 20 (D 3 bit 0, data area at 0x1FE0) from bit 3 of the clock-capability record's flags: E7, the
        // length plus 2, the address high and low; the record's sum (D 18) from 14 to 15.
        {"item 20",
         "generation 4, kinds 8 and 4",
         [](Records& rec) { PutU16(rec.timing, r::clockcaps::kFlags, GetU16(rec.timing, r::clockcaps::kFlags) | 8); },
         0,
         {{0xE7, 0x03, 0x1F, 0xE3, 0x01}, {0xE7, 0x03, 0x1F, 0xF2, 0x15}}},
        // Generation 4 keeps the alarm bits in the data area: item 4 of the first channel on (D 7 bit 4, data
        // area at 0x1FE0); the record's sum (D 18) from 14 to 24.
        {"alarm flag in the data area",
         "generation 4, kinds 8 and 4",
         [](Records& rec) {
             const uint32_t flags = r::channel::kAlarm + r::alarm::kFlags;
             PutU16(rec.channel0, flags, GetU16(rec.channel0, flags) | 2);
         },
         0,
         {{0xE7, 0x03, 0x1F, 0xE7, 0x10}, {0xE7, 0x03, 0x1F, 0xF2, 0x24}}},
        // The counter input stays a counter.
        {"counter to temperature",
         "generation 4, kinds 8 and 4",
         [](Records& rec) { PutU16(rec.channel1, kKind, kChannelTemperature); },
         kErrorSensorConfiguration,
         {}},
        // Item 54 (C 7) given as the value item 56 (C 8, 0x40) reads as: its byte becomes 0x40.
        {"item 54",
         "generation 9, two kind 8",
         [](Records& rec) { PutF64(rec.memory, r::memory::kItem54, GetF64(rec.memory, r::memory::kItem56)); },
         0,
         {{0xF0, 0x01, 0xA0, 0x07, 0x40}}},
        {"item 54 past the sensor",
         "generation 9, two kind 8",
         [](Records& rec) { PutF64(rec.memory, r::memory::kItem54, 1e6); },
         kErrorCapacity,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Logger& logger = LoggerNamed(c.logger);
        readSide.Image() = DeviceMemory();
        records = Records();
        Holds(logger.generation, logger.revision, logger.area, logger.seal);
        if (logger.dataArea) {
            HoldsDataArea(0x1F00, {});
        }
        ASSERT_TRUE(Decode()) << std::hex << connection->errorCode;
        c.change(records);
        if (c.error != 0) {
            EXPECT_FALSE(Encode());
            EXPECT_EQ(connection->errorCode, c.error);
            EXPECT_EQ(lists->Requests().Size(), 0u);
            continue;
        }
        ASSERT_TRUE(Encode()) << std::hex << connection->errorCode;
        EXPECT_EQ(connection->errorCode, 0u);
        EXPECT_EQ(Writes(), c.writes);
    }
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// A logger that holds readings of a log started at once (option byte 0xE0: options 0, 2 and 5) reads back
// with no start asked for: its records written back unchanged keep the log (items 13 and 48) as it is.
TEST_F(Type1EncodeRoundTrip, ARunningLogWrittenBackIsKept) {
    // Generation 1 revision 2, interval 5 minutes (C 4), 40 bytes logged (C 7-8), start minute 0x0A8C00
    // (C 9-11), option byte 0xE0 (C 12), sensor code 1 (C 16).
    Holds(1, 2, With(kSerial, {{4, 5}, {8, 40}, {9, 0x0A}, {10, 0x8C}, {12, 0xE0}, {16, 0x01}}), false);
    // The status reply: A0, seconds, the clock's minute count, the start's, 0, generation 1 revision 2, model id
    // 0 with the supply good, the raw values.
    Store(Type1Model::kAreaKeyed, 0xA0,
          Bytes{0xA0, 0x00, 0x0A, 0x90, 0x00, 0x0A, 0x8C, 0x00, 0x00, 0x12, 0x02, 0x50, 0x00});
    ASSERT_TRUE(Decode()) << connection->errorCode;
    EXPECT_EQ(GetU16(records.settings, r::settings::kStartFlags) & r::settings::kStartOption2, 0);
    ASSERT_TRUE(Encode()) << connection->errorCode;
    for (const Bytes& write : Writes()) {
        ASSERT_GE(write.size(), 4u);
        ASSERT_EQ(write[0], 0xF0);
        const uint32_t address = write[3] + 256u * ((write[2] - 0xA0u) / 2u);
        const uint32_t end = address + write[1];
        EXPECT_TRUE(end <= 7 || address >= 12)
            << "a write of C " << address << " to " << end - 1 << " touches the log's count or start";
    }
}

} // namespace
} // namespace kx
