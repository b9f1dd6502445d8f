#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DateTimeValue.h"
#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/CalibrationTables.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "core/channels/ChannelHumidity.h"
#include "core/models/DeviceMemory.h"
#include "core/settings/OptionsSettings.h"
#include "devices/loggers/type10/Type10DeviceState.h"
#include "devices/loggers/type10/Type10Model.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"
#include "tests/support/ScopedConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The decode of a type-10 memory image: configuration memories, custom-probe definitions, identification
// replies and tag lists built by hand from the logger's memory map (byte places written out below), into every
// record of an information request, the channel objects of the device state and the model's fields; and the
// damaged images and tag lists a faulty logger or file gives.
namespace kx::type10test {
namespace {

using Bytes = std::vector<uint8_t>;
using kx::test::ScopedConnection;

// Places in the configuration memory (the logger's memory map): one per item, three for channel items.
namespace at {
constexpr uint32_t kSerial = 8;                     // item 44, 4 bytes
constexpr uint32_t kItem8 = 12;                     // item 8
constexpr uint32_t kItem9 = 13;                     // item 9
constexpr uint32_t kLogOption = 16;                 // item 11 bit 0
constexpr uint32_t kEnabled = 17;                   // item 42: channel 0 bits 0 and 2, channel 1 bit 1, channel 2 bit 3
constexpr uint32_t kUnit = 18;                      // item 25: 2 minutes
constexpr uint32_t kInterval = 19;                  // item 24
constexpr uint32_t kDelay = 20;                     // item 45
constexpr uint32_t kCapacity = 23;                  // item 32, big-endian 16 bits
constexpr uint32_t kSlotsToUse = 27;                // item 33, big-endian 16 bits
constexpr uint32_t kSizeCode = 29;                  // item 10
constexpr uint32_t kWritePos = 34;                  // item 13, big-endian 16 bits
constexpr uint32_t kLastReading = 36;               // item 21, packed
constexpr uint32_t kStart = 42;                     // item 46, packed
constexpr uint32_t kItem14 = 46;                    // big-endian 16 bits
constexpr uint32_t kProbe = 48;                     // item 12: 48 + channel
constexpr uint32_t kOptions = 56;                   // item 17
constexpr uint32_t kRated = 112;                    // item 6, big-endian 32 bits
constexpr uint32_t kUsed = 116;                     // item 7
constexpr uint32_t kSwitches = 128;                 // items 15 (0x80), 40 (0x40), 48 (0x20), 53 (0x0F)
constexpr uint32_t kPresent = 129;                  // item 41: channel bits 0, 1, 2
constexpr uint32_t kAlarmDelay = 130;               // items 23 (0x80) and 22 (0x7F)
constexpr uint32_t kZone = 131;                     // items 49 (0x80), 50 (0x40), 51 (0x1F, sign 0x20)
constexpr uint32_t kPassword = 152;                 // item 37, 8 bytes
constexpr uint32_t kText = 160;                     // item 16, 24 bytes
constexpr uint32_t kResolution = 208;               // item 1
constexpr uint32_t kDisplay[3] = {57, 71, 85};      // item 18
constexpr uint32_t kAlarm[3] = {59, 73, 87};        // item 2
constexpr uint32_t kSecondCount[3] = {60, 74, 88};  // item 3
constexpr uint32_t kFirstCount[3] = {61, 75, 89};   // item 4
constexpr uint32_t kRawHigh[3] = {62, 76, 90};      // item 52
constexpr uint32_t kRawLow[3] = {64, 78, 92};       // item 30
constexpr uint32_t kProbeAddress[3] = {68, 82, 96}; // item 28
constexpr uint32_t kHigh[3] = {134, 140, 146};      // item 34, signed tenths
constexpr uint32_t kLow[3] = {136, 142, 148};       // item 35
constexpr uint32_t kSpan[3] = {138, 144, 150};      // item 47
constexpr uint32_t kName[3] = {200, 192, 184};      // item 43, 8 bytes
constexpr uint8_t kPresentBit[3] = {0x01, 0x02, 0x04};
constexpr uint8_t kEnabledBit[3] = {0x01, 0x02, 0x08};
} // namespace at

struct Version {
    uint16_t major;
    uint16_t minor;
    const char* name;
};
constexpr Version V10{1, 0, "1.0"}, V11{1, 1, "1.1"}, V20{2, 0, "2.0"}, V21{2, 1, "2.1"};

// The configuration memory, built byte by byte.
struct Memory {
    Bytes m = Bytes(768, 0);

    void Put16(uint32_t a, uint16_t v) {
        m[a] = static_cast<uint8_t>(v >> 8);
        m[a + 1] = static_cast<uint8_t>(v);
    }
    void Put32(uint32_t a, uint32_t v) {
        Put16(a, static_cast<uint16_t>(v >> 16));
        Put16(a + 2, static_cast<uint16_t>(v));
    }
    void Text(uint32_t a, uint32_t length, const char* text) {
        for (uint32_t i = 0; i < length; ++i) {
            m[a + i] = i < std::strlen(text) ? static_cast<uint8_t>(text[i]) : ' ';
        }
    }
    // The packed date: year - 2000 in bits 31-26, month 25-22, day 21-17, hour 16-12, minute 11-6, second 5-0.
    void Date(uint32_t a, uint32_t y, uint32_t mo, uint32_t d, uint32_t h, uint32_t mi, uint32_t s) {
        Put32(a, (y - 2000) << 26 | mo << 22 | d << 17 | h << 12 | mi << 6 | s);
    }
    void Channel(uint32_t c, bool present, bool enabled, uint8_t probe) {
        m[at::kPresent] = static_cast<uint8_t>(present ? m[at::kPresent] | at::kPresentBit[c]
                                                       : m[at::kPresent] & ~at::kPresentBit[c]);
        m[at::kEnabled] = static_cast<uint8_t>(enabled ? m[at::kEnabled] | at::kEnabledBit[c]
                                                       : m[at::kEnabled] & ~at::kEnabledBit[c]);
        m[at::kProbe + c] = probe;
    }
};

// Serial 05 1A 2B 3C ("051A-2B3C"), "Cold store", 12-bit readings, capacity 8000, 6000 slots to use, 300
// written, every 10 minutes, the last reading 2024-03-01 12:00:00, started 2024-02-28 10:00:00, item 14 0x0085,
// alarm delay 10 on, options 0x9B (display, bit 0, Fahrenheit shown, alarm time, option number 3), password
// "4711" with both switches, zone -2 half hours with daylight saving, battery 36000000 rated and 1000000 used.
// Channel 0 (probe code 2) present and enabled; the others absent. Per channel: display bits 0x1B, alarm bits
// 0x3D, counts 4 and 2, raw limits 0x0300 and 0x0C00, limits 30.0 and -5.0, span 1.0, a name.
Memory BaseMemory() {
    Memory x;
    x.m[at::kSerial] = 0x05;
    x.m[at::kSerial + 1] = 0x1A;
    x.m[at::kSerial + 2] = 0x2B;
    x.m[at::kSerial + 3] = 0x3C;
    x.m[at::kItem8] = 3;
    x.m[at::kItem9] = 7;
    x.m[at::kLogOption] = 0x01;
    x.m[at::kUnit] = 2;
    x.m[at::kInterval] = 10;
    x.Put16(at::kCapacity, 8000);
    x.Put16(at::kSlotsToUse, 6000);
    x.m[at::kSizeCode] = 6;
    x.Put16(at::kWritePos, 300);
    x.Date(at::kLastReading, 2024, 3, 1, 12, 0, 0);
    x.Date(at::kStart, 2024, 2, 28, 10, 0, 0);
    x.Put16(at::kItem14, 0x0085);
    x.m[at::kOptions] = 0x9B;
    x.Put32(at::kRated, 36000000);
    x.Put32(at::kUsed, 1000000);
    x.m[at::kSwitches] = 0xC0;
    x.m[at::kAlarmDelay] = 0x80 | 10;
    x.m[at::kZone] = 0x80 | 0x40 | 0x20 | 0x1E;
    x.Text(at::kPassword, 8, "4711");
    x.Text(at::kText, 24, "Cold store");
    x.m[at::kResolution] = 1;
    const char* names[3] = {"Room", "Door", "Shelf"};
    for (uint32_t c = 0; c < 3; ++c) {
        x.m[at::kDisplay[c]] = 0x1B;
        x.m[at::kAlarm[c]] = 0x3D;
        x.m[at::kSecondCount[c]] = 4;
        x.m[at::kFirstCount[c]] = 2;
        x.Put16(at::kRawHigh[c], 0x0C00);
        x.Put16(at::kRawLow[c], 0x0300);
        x.Put16(at::kHigh[c], 300);
        x.Put16(at::kLow[c], static_cast<uint16_t>(-50));
        x.Put16(at::kSpan[c], 10);
        x.Text(at::kName[c], 8, names[c]);
    }
    x.Channel(0, true, true, 2);
    x.Channel(1, false, false, 3);
    x.Channel(2, false, false, 3);
    return x;
}

// The identification block: A1 00 05, version, model id, status, 0, check flag.
Bytes Identification(Version v, uint8_t status, uint8_t flag = 1) {
    return {0xA1, 0x00, 0x05, static_cast<uint8_t>(v.major << 4 | v.minor), 0x03, status, 0x00, flag};
}

// A tag list: D1, the total of the bytes after these three, then the records as given.
Bytes TagList(const Bytes& records) {
    Bytes b = {0xD1, static_cast<uint8_t>(records.size() >> 8), static_cast<uint8_t>(records.size())};
    b.insert(b.end(), records.begin(), records.end());
    return b;
}

// Tag 32 of 2024-03-01 12:13:30: ms/250, second, minute, hour, day, month, year - 2000.
const Bytes kClockTag = {32, 7, 0, 30, 13, 12, 1, 3, 24};

// The mod-255 pair that brings both running sums over the bytes and the pair to zero.
void AppendPair(Bytes& b) {
    uint32_t s1 = 0;
    uint32_t s2 = 0;
    for (uint8_t byte : b) {
        s1 = (s1 + byte) % 255;
        s2 = (s2 + s1) % 255;
    }
    const uint32_t c0 = 255 - (s1 + s2) % 255;
    const uint32_t c1 = 255 - (s1 + c0) % 255;
    b.push_back(static_cast<uint8_t>(c0));
    b.push_back(static_cast<uint8_t>(c1));
}

// A custom-probe definition: 1, length, calibration day, month, year (BCD), segment count, the segments (a
// key in signed tenths of a degree Celsius, then the counts of 0, 10, ... 100 %RH), the pair, padded to 128.
struct Segment {
    int16_t key;
    uint16_t firstCount;
};
Bytes CustomProbe(const std::vector<Segment>& segments, uint8_t length = 0, uint8_t count = 0xFF) {
    Bytes b = {1, 0, 0x15, 0x06, 0x23, static_cast<uint8_t>(count == 0xFF ? segments.size() : count)};
    for (const Segment& s : segments) {
        b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s.key) >> 8));
        b.push_back(static_cast<uint8_t>(s.key));
        for (uint16_t i = 0; i < 11; ++i) {
            const uint16_t c = static_cast<uint16_t>(s.firstCount + 100 * i);
            b.push_back(static_cast<uint8_t>(c >> 8));
            b.push_back(static_cast<uint8_t>(c));
        }
    }
    const uint32_t l = length != 0 ? length : static_cast<uint32_t>(b.size() + 2);
    b[1] = static_cast<uint8_t>(l);
    b.resize(l - 2, 0);
    AppendPair(b);
    b.resize(128, 0xEE);
    return b;
}

ByteBuffer Block(uint32_t areaKind, uint32_t address, const Bytes& bytes) {
    ByteBuffer block;
    block.areaKind = areaKind;
    block.address = address;
    block.regionLength = static_cast<uint32_t>(bytes.size());
    block.SetLength(static_cast<uint32_t>(bytes.size()));
    if (!bytes.empty()) {
        std::memcpy(block.Data(), bytes.data(), bytes.size());
    }
    return block;
}

// A caller's record: its size, then zeros, then guard bytes 0xCC (a field written past the record shows).
struct CallerRecord {
    explicit CallerRecord(uint32_t size, uint32_t room = 0) : bytes(std::max(size, room) + 16, 0), size(size) {
        std::fill(bytes.begin() + size, bytes.end(), 0xCC);
        platform::StoreLE32(bytes.data(), size);
    }
    uint8_t* data() { return bytes.data(); }
    uint16_t U16(uint32_t a) const { return platform::LoadLE16(bytes.data() + a); }
    int16_t I16(uint32_t a) const { return static_cast<int16_t>(U16(a)); }
    uint32_t U32(uint32_t a) const { return platform::LoadLE32(bytes.data() + a); }
    int32_t I32(uint32_t a) const { return static_cast<int32_t>(U32(a)); }
    double F64(uint32_t a) const { return std::bit_cast<double>(platform::LoadLE64(bytes.data() + a)); }
    void SetU16(uint32_t a, uint16_t v) { platform::StoreLE16(bytes.data() + a, v); }
    std::string Text(uint32_t a) const { return std::string(reinterpret_cast<const char*>(bytes.data() + a)); }
    std::string Time(uint32_t a) const {
        char text[40];
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", U16(a), U16(a + 2), U16(a + 6), U16(a + 8),
                      U16(a + 10), U16(a + 12));
        return text;
    }
    bool GuardsIntact() const {
        return std::all_of(bytes.begin() + size, bytes.end(), [](uint8_t b) { return b == 0xCC; });
    }
    std::vector<uint8_t> bytes;
    uint32_t size;
};

std::string TimeText(const SystemTime& t) {
    char text[40];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

// Channel record places.
constexpr uint32_t kEntries = 66;
constexpr uint32_t kEntrySize = 108;
constexpr uint32_t kEntryTemperature = kEntries + 3 * kEntrySize; // kind 8
constexpr uint32_t kEntryHumidity = kEntries + 1 * kEntrySize;    // kind 2
constexpr uint32_t kEntryDisplay = kEntries + 15 * kEntrySize;

class Type10Decode : public ::testing::Test {
protected:
    void SetUp() override {
        savedScale_ = GetOptionsSettings().api.temperatureScale;
        GetOptionsSettings().api.temperatureScale = kScaleCelsius;
        wallClock_.SetZone(0);
        previousClock_ = platform::SetCurrentWallClock(&wallClock_);
        for (auto& r : channelRecords_) {
            r = std::make_unique<CallerRecord>(1876);
        }
    }
    void TearDown() override {
        platform::SetCurrentWallClock(previousClock_);
        GetOptionsSettings().api.temperatureScale = savedScale_;
    }

    void UseVersion(Version v) {
        model_.SetVersion(v.major, v.minor);
        DateTimeValue reference{};
        reference.year = 2024;
        reference.month = 3;
        reference.day = 1;
        reference.hour = 12;
        model_.SetReferenceTime(reference);
    }

    // Every record of a request at its full size, with three channel records; each channel record asks for
    // Fahrenheit in the temperature entry and keeps bit 10 of its flags.
    void Attach(uint16_t records = 3) {
        request_.about = about_.data();
        request_.information = status_.data();
        request_.memory = settings_.data();
        request_.download = clock_.data();
        request_.timing = option_.data();
        request_.display = info_.data();
        for (uint32_t k = 0; k < 3; ++k) {
            pointers_[k] = channelRecords_[k]->data();
            channelRecords_[k]->SetU16(kEntryTemperature + 2, kScaleFahrenheit);
            channelRecords_[k]->SetU16(8, 0x0400);
        }
        request_.channels = pointers_;
        request_.channelCount = records;
        request_.state = &state_;
    }

    // The blocks as the read list fetches them: identification, the configuration in four pieces, the custom
    // probe when given, the tag list when given.
    BlockList Blocks(const Memory& memory, const Bytes& identification, const Bytes& probe = {},
                     const Bytes& tags = {}) {
        BlockList blocks;
        if (!identification.empty()) {
            blocks.AppendBlock(Block(2, 0xA1, identification));
        }
        for (uint32_t piece = 0; piece < 4; ++piece) {
            blocks.AppendBlock(
                Block(3, 192 * piece, Bytes(memory.m.begin() + 192 * piece, memory.m.begin() + 192 * (piece + 1))));
        }
        if (!probe.empty()) {
            blocks.AppendBlock(Block(4, 1024, probe));
        }
        if (!tags.empty()) {
            blocks.AppendBlock(Block(2, 0xD1, tags));
        }
        return blocks;
    }

    bool Decode(const BlockList& blocks) {
        connection_->errorCode = 0;
        connection_->extendedError = 0;
        return model_.DecodeBlocks(request_, blocks);
    }
    uint32_t Code() const { return connection_->errorCode; }
    uint32_t Extended() const { return connection_->extendedError; }
    CallerRecord& ChannelRecordAt(uint32_t k) { return *channelRecords_[k]; }

    ScopedConnection connection_;
    Type10Model model_{connection_.get()};
    Type10DeviceState state_{connection_.get()};
    InformationRequest request_;
    CallerRecord about_{152};
    CallerRecord status_{264};
    CallerRecord settings_{74};
    CallerRecord clock_{56};
    CallerRecord option_{106};
    CallerRecord info_{60};
    std::unique_ptr<CallerRecord> channelRecords_[3];
    void* pointers_[3] = {};
    platform::FakeWallClock wallClock_{1709294400}; // 2024-03-01 12:00:00 UTC
    platform::WallClock* previousClock_ = nullptr;
    uint16_t savedScale_ = 0;
};

// A temperature channel of the logger's probes, as the decode is to make it, for the conversions expected.
std::unique_ptr<Channel> ProbeChannel(ConnectionRecord* connection, uint8_t code, uint16_t bits, uint16_t unit) {
    auto channel = ChannelFactory(connection, kChannelTemperature, 10);
    EXPECT_TRUE(channel && channel->SetSubcode(code));
    channel->SetBits(bits);
    channel->SetUnit(unit);
    return channel;
}

// Every version, two channels (0 and 1, both temperature probes): every field of every record, the device
// state and the model.
TEST_F(Type10Decode, EveryVersionIntoEveryRecord) {
    struct Case {
        Version v;
        uint16_t display;        // channel record +22 for display bits 0x1B
        uint16_t alarmSupported; // +24
        uint16_t alarm;          // +26 for alarm bits 0x3D
        uint16_t batteryLife;    // typed +52
        uint32_t batteryLeft;    // typed +56
    };
    const Case cases[] = {
        {V10, 0x2B7, 15, 0x07, 0, 0},
        {V11, 0x2B7, 31, 0x17, 0, 0},
        {V20, 0x2B7, 63, 0x37, 10000, 35000000},
        {V21, 0x2E7, 63, 0x37, 10000, 35000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v.name);
        state_.Reset();
        UseVersion(c.v);
        Memory memory = BaseMemory();
        memory.Channel(1, true, true, 3);
        Attach();
        // Status 0xA0: bits 7 and 5; identification flag set.
        ASSERT_TRUE(Decode(Blocks(memory, Identification(c.v, 0xA0), {}, TagList(kClockTag)))) << std::hex << Code();
        EXPECT_EQ(Code(), 0u);

        // About.
        EXPECT_EQ(about_.U32(4), 10u);
        EXPECT_EQ(about_.Text(8), "051A-2B3C");
        EXPECT_EQ(about_.Text(24), "Cold store");
        // Status.
        EXPECT_EQ(status_.U32(4), 10u);
        EXPECT_EQ(status_.U16(8), 12u);
        EXPECT_EQ(status_.U16(10), 2u);
        EXPECT_EQ(status_.U32(12), 3u);
        EXPECT_EQ(status_.U32(16), 3u);
        EXPECT_EQ(status_.U32(20), 8000u);
        EXPECT_EQ(status_.U16(24), 0x0001 | 0x0004 | 0x0008 | 0x1000);
        EXPECT_EQ(status_.U16(26), 100u);
        EXPECT_EQ(status_.Time(28), "2024-03-01 12:13:30"); // the computer's time plus the logger's offset
        EXPECT_EQ(status_.I32(44), -7200); // -2 half hours in summer time, the computer on UTC
        EXPECT_EQ(status_.U16(48), 24u);
        EXPECT_EQ(status_.U16(50), 24u);
        EXPECT_EQ(status_.Text(52), "051A-2B3C");
        EXPECT_EQ(status_.Text(68), "Cold store");
        EXPECT_FALSE(status_.Text(196).empty());
        // Logging settings.
        EXPECT_EQ(settings_.U32(4), 8000u);
        EXPECT_EQ(settings_.U16(8), 7u);
        EXPECT_EQ(settings_.bytes[10], 0x05); // item 11 bit 0 into bits 0 and 2; status bit 4 clear
        EXPECT_EQ(settings_.U32(12), 918000u);
        EXPECT_EQ(settings_.U32(16), 1u);
        EXPECT_EQ(settings_.U32(20), 600u);
        EXPECT_EQ(settings_.U16(24), 8u);
        EXPECT_EQ(settings_.U16(26), 58u);
        EXPECT_EQ(settings_.U16(28), 0x0003u);
        EXPECT_EQ(settings_.U32(30), 3000u);
        EXPECT_EQ(settings_.U32(34), 4000u);
        EXPECT_EQ(settings_.Time(38), "2024-02-28 10:00:00");
        EXPECT_EQ(settings_.I32(54), -7200);
        EXPECT_EQ(settings_.U32(62), 15300u);
        EXPECT_DOUBLE_EQ(settings_.F64(66), 75.0);
        // Clock record: 150 readings per channel, the first 149 intervals before the last.
        EXPECT_EQ(clock_.U16(4), 0x0001u);
        EXPECT_EQ(clock_.U16(6), 2u);
        EXPECT_EQ(clock_.U32(8), 3u);
        EXPECT_EQ(clock_.U32(12), 150u);
        EXPECT_EQ(clock_.U32(16), 600u);
        EXPECT_EQ(clock_.Time(20), "2024-02-29 11:10:00");
        EXPECT_EQ(clock_.Time(36), "2024-02-28 10:00:00");
        EXPECT_EQ(clock_.I32(52), -7200);
        // Typed record.
        EXPECT_EQ(info_.U32(4), 10u);
        EXPECT_EQ(info_.U32(8), 24576u);
        EXPECT_EQ(info_.U16(12), 0x0085u);
        EXPECT_EQ(info_.I16(14), 5);
        EXPECT_EQ(info_.I16(16), 7);
        EXPECT_EQ(info_.U16(52), c.batteryLife);
        EXPECT_EQ(info_.U16(54), 0u);
        EXPECT_EQ(info_.U32(56), c.batteryLeft);
        // Option record.
        EXPECT_EQ(option_.U16(4), 0x0011u);
        EXPECT_EQ(option_.U16(6), 1779u);
        EXPECT_EQ(option_.U16(8), 3u);
        EXPECT_EQ(option_.U16(10), 2u);
        EXPECT_EQ(option_.U16(100), 3u);
        EXPECT_EQ(option_.U16(102), 1u);
        EXPECT_EQ(option_.U16(104), 4u);
        // Channel records 0 and 1; record 2 has no channel.
        for (uint32_t k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            const CallerRecord& r = ChannelRecordAt(k);
            EXPECT_EQ(r.U16(4), kChannelTemperature);
            EXPECT_EQ(r.U16(6), kChannelTemperature);
            EXPECT_EQ(r.U16(8), 0x0400 | 0x0001 | (k << 2));
            EXPECT_EQ(r.U16(12), 2u);
            EXPECT_EQ(r.U16(14), 2u);
            EXPECT_EQ(r.I16(16), 1);
            EXPECT_EQ(r.U16(18), 12u);
            EXPECT_EQ(r.U16(20), 0u);
            EXPECT_EQ(r.U16(22), c.display);
            EXPECT_EQ(r.U16(24), c.alarmSupported);
            EXPECT_EQ(r.U16(26), c.alarm);
            EXPECT_EQ(r.U16(28), 256u);
            EXPECT_EQ(r.U16(30), 3u);
            EXPECT_EQ(r.U16(32), 256u);
            EXPECT_EQ(r.U16(34), 5u);
            EXPECT_EQ(r.U16(kEntryTemperature), 1u);
            EXPECT_EQ(r.U16(kEntryTemperature + 2), kScaleFahrenheit);
            EXPECT_NEAR(r.F64(kEntryTemperature + 20), 23.0, 1e-4); // -5.0 C
            EXPECT_NEAR(r.F64(kEntryTemperature + 28), 86.0, 1e-4); // 30.0 C
            EXPECT_NEAR(r.F64(kEntryTemperature + 36), 1.8, 1e-4);  // 1.0 C
            auto reference = ProbeChannel(connection_.get(), k == 0 ? 2 : 3, 12, kScaleFahrenheit);
            double low = 0.0;
            double high = 0.0;
            reference->ReadValue(nullptr, &low, 0x0300, nullptr);
            reference->ReadValue(nullptr, &high, 0x0C00, nullptr);
            EXPECT_DOUBLE_EQ(r.F64(kEntryTemperature + 4), low);
            EXPECT_DOUBLE_EQ(r.F64(kEntryTemperature + 12), high);
            EXPECT_DOUBLE_EQ(r.F64(kEntryTemperature + 76), r.F64(kEntryTemperature + 92));
            EXPECT_DOUBLE_EQ(r.F64(kEntryTemperature + 84), r.F64(kEntryTemperature + 100));
            EXPECT_LT(r.F64(kEntryTemperature + 60), r.F64(kEntryTemperature + 68));
            EXPECT_EQ(r.U16(kEntryDisplay + 2), kScaleFahrenheit);
            EXPECT_EQ(r.U16(kEntryDisplay + 68), 0u);
            EXPECT_EQ(r.U16(kEntryDisplay + 70), 8u);
            EXPECT_EQ(r.U16(kEntryDisplay + 72), 8u);
            EXPECT_EQ(r.U16(kEntryDisplay + 74), 0u);
            EXPECT_EQ(r.Text(kEntryDisplay + 76), k == 0 ? "Room" : "Door");
            EXPECT_EQ(r.Text(1804), k == 0 ? "Room" : "Door");
            EXPECT_FALSE(r.Text(1844).empty());
            EXPECT_TRUE(r.GuardsIntact());
            EXPECT_EQ(state_.ChannelAt(k)->GetUnit(), kScaleFahrenheit);
        }
        EXPECT_EQ(ChannelRecordAt(2).U16(4), 0u);
        EXPECT_EQ(ChannelRecordAt(2).U16(6), 0u);
        EXPECT_EQ(ChannelRecordAt(2).U16(8) & 1u, 0u);
        EXPECT_EQ(ChannelRecordAt(2).U16(12), 0u);
        // The device state and the model.
        EXPECT_EQ(state_.ChannelCount(), 2u);
        EXPECT_EQ(state_.Word(kType10WordItem8), 3u);
        EXPECT_EQ(state_.Word(kType10WordItem9), 7u);
        EXPECT_EQ(state_.Word(kType10WordAlarmDelay), 10u);
        EXPECT_STREQ(state_.Password(), "4711");
        EXPECT_EQ(state_.StatusBits(),
                  kType10PasswordItem15 | kType10PasswordItem40 | kType10StateDisplay | kType10StateAlarmDelay);
        EXPECT_EQ(state_.StartPosition(), 16u * 300);
        EXPECT_EQ(state_.RegionBits(), 16u * 8000);
        EXPECT_EQ(state_.EndPosition(), 0u);
        EXPECT_EQ(model_.Capacity(), 8000u);
        EXPECT_EQ(model_.WritePosition(), 300);
        EXPECT_EQ(model_.ResolutionCode(), 1u);
        EXPECT_EQ(model_.Status(), 0xA0u);
        EXPECT_EQ(model_.ClockOffset(), 810);
        for (CallerRecord* r : {&about_, &status_, &settings_, &clock_, &option_, &info_}) {
            EXPECT_TRUE(r->GuardsIntact());
        }
    }
}

// Records smaller than their full form get only the fields they hold whole; the short status form takes the
// model name at 100; without the display flag the option record and the display words stay empty.
TEST_F(Type10Decode, SmallRecordsAndNoDisplay) {
    UseVersion(V21);
    Memory memory = BaseMemory();
    memory.m[at::kOptions] = 0x00;
    Attach();
    CallerRecord info(52, 60);
    CallerRecord status(180, 264);
    CallerRecord settings(60, 74);
    CallerRecord option(20, 106);
    request_.display = info.data();
    request_.information = status.data();
    request_.memory = settings.data();
    request_.timing = option.data();
    ASSERT_TRUE(Decode(Blocks(memory, Identification(V21, 0)))) << std::hex << Code();
    for (CallerRecord* r : {&info, &status, &settings, &option}) {
        EXPECT_TRUE(r->GuardsIntact());
    }
    EXPECT_EQ(info.U16(12), 0x0085u);
    EXPECT_FALSE(status.Text(100).empty());
    EXPECT_EQ(status.U32(16), 1u);
    EXPECT_EQ(option.U16(6), 0u);
    EXPECT_EQ(ChannelRecordAt(0).U16(22), 0u);
    EXPECT_EQ(ChannelRecordAt(0).U16(kEntryDisplay + 2), 0u);
    EXPECT_EQ(ChannelRecordAt(0).U16(kEntryTemperature + 2), kScaleFahrenheit); // the caller's unit stays
    EXPECT_EQ(state_.StatusBits() & kType10StateDisplay, 0u);
}

// Which channels are made, counted and logged, from the present and enabled bits, by version.
TEST_F(Type10Decode, ChannelSelection) {
    struct Case {
        const char* name;
        Version v;
        uint8_t present; // hardware channels
        uint8_t enabled;
        uint32_t objects;
        uint16_t counted; // status record
        uint32_t enabledCount;
        uint32_t clockMask;
        uint8_t logged; // channel records with bit 0
    };
    const Case cases[] = {
        {"one channel", V21, 0b001, 0b001, 1, 1, 1, 0b001, 0b001},
        {"three channels", V21, 0b111, 0b111, 3, 3, 3, 0b111, 0b111},
        {"channel 2 alone logs", V21, 0b101, 0b100, 2, 2, 1, 0b010, 0b010},
        {"none enabled: channel 0", V21, 0b011, 0b000, 2, 2, 1, 0b001, 0b001},
        {"1.x drops channel 1", V11, 0b111, 0b111, 2, 2, 2, 0b011, 0b011},
        {"1.x drops the only one enabled", V10, 0b111, 0b010, 2, 2, 1, 0b001, 0b001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state_.Reset();
        UseVersion(c.v);
        Memory memory = BaseMemory();
        for (uint32_t w = 0; w < 3; ++w) {
            memory.Channel(w, (c.present >> w) & 1, (c.enabled >> w) & 1, static_cast<uint8_t>(w == 0 ? 2 : 3));
        }
        Attach();
        ASSERT_TRUE(Decode(Blocks(memory, Identification(c.v, 0)))) << std::hex << Code();
        EXPECT_EQ(state_.ChannelCount(), c.objects);
        EXPECT_EQ(status_.U16(10), c.counted);
        EXPECT_EQ(status_.U32(12), (1u << c.counted) - 1);
        EXPECT_EQ(clock_.U16(6), c.enabledCount);
        EXPECT_EQ(clock_.U32(8), c.clockMask);
        EXPECT_EQ(settings_.U32(34), 8000u / c.enabledCount);
        for (uint32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(ChannelRecordAt(k).U16(8) & 1u, (c.logged >> k) & 1u) << k;
        }
    }
}

// Reading counts, the time of the first reading and the readings position, wrapped and not, by the number of
// logged channels; a wrapped ring of fewer slots than the capacity; a write position beyond the capacity, and
// capacity 0.
TEST_F(Type10Decode, ReadingsWrappedAndNot) {
    struct Case {
        const char* name;
        uint8_t channels; // enabled and present: 1 to 3
        bool wrapped;
        uint16_t capacity, position, slotsToUse;
        uint32_t slots, readings;
        double percentage;
        uint32_t clockReadings;
        const char* first;
        uint32_t start, region, end;
        uint32_t code, extended;
    };
    const Case cases[] = {
        {"one channel", 1, false, 8000, 300, 6000, 8000, 6000, 75.0, 300, "2024-02-28 10:10:00", 4800, 128000, 0, 0, 0},
        {"three, slots to use above the capacity", 3, false, 8000, 300, 9000, 2666, 2666, 100.0, 100,
         "2024-02-29 19:30:00", 4800, 128000, 0, 0, 0},
        {"two, wrapped", 2, true, 200, 50, 0, 100, 99, 99.0, 99, "2024-02-29 19:40:00", 800, 3200, 832, 0, 0},
        {"three, wrapped at the end", 3, true, 200, 199, 0, 66, 65, 65.0 / 66 * 100, 65, "2024-03-01 01:20:00", 3184,
         3200, 32, 0, 0},
        // The ring is the slots to use (60 rows of two), not the capacity: its count and its first reading's time.
        {"two, wrapped round fewer slots than the capacity", 2, true, 200, 50, 120, 100, 59, 59.0, 59,
         "2024-03-01 02:20:00", 800, 3200, 832, 0, 0},
        {"capacity 0", 1, false, 0, 0, 0, 0, 0, 0.0, 0, "2024-03-01 12:00:00", 0, 0, 0, 0, 0},
        {"capacity 0, wrapped", 2, true, 0, 0, 0, 0, 0, 0.0, 0, "2024-03-01 12:00:00", 0, 0, 0, 0, 0},
        {"write position beyond the capacity", 1, false, 8000, 9000, 6000, 8000, 6000, 75.0, 8000,
         "2024-01-05 22:50:00", 128000, 128000, 0, kErrorFamilyConsistency, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state_.Reset();
        UseVersion(V21);
        Memory memory = BaseMemory();
        for (uint32_t w = 0; w < 3; ++w) {
            memory.Channel(w, w < c.channels, w < c.channels, static_cast<uint8_t>(w == 0 ? 2 : 3));
        }
        memory.Put16(at::kCapacity, c.capacity);
        memory.Put16(at::kWritePos, c.position);
        memory.Put16(at::kSlotsToUse, c.slotsToUse);
        Attach();
        ASSERT_TRUE(Decode(Blocks(memory, Identification(V21, c.wrapped ? 0x08 : 0x00)))) << std::hex << Code();
        EXPECT_EQ(Code(), c.code);
        EXPECT_EQ(Extended(), c.extended);
        EXPECT_EQ(settings_.U32(34), c.slots);
        EXPECT_EQ(settings_.U32(30), c.readings);
        EXPECT_DOUBLE_EQ(settings_.F64(66), c.percentage);
        EXPECT_EQ(clock_.U32(12), c.clockReadings);
        EXPECT_EQ(clock_.U16(4) & 2u, c.wrapped ? 2u : 0u);
        EXPECT_EQ(clock_.Time(20), c.first);
        EXPECT_EQ(state_.StartPosition(), c.start);
        EXPECT_EQ(state_.RegionBits(), c.region);
        EXPECT_EQ(state_.EndPosition(), c.end);
        EXPECT_LE(static_cast<uint32_t>(model_.WritePosition()), model_.Capacity());
    }
}

// The start mode: a delay (item 45) puts its minutes into the start fields, logging (status bit 6) and a start
// at a time leave item 46 there.
TEST_F(Type10Decode, StartModes) {
    struct Case {
        uint8_t delay, status;
        uint16_t mode;
        const char* start;
        uint16_t minute;
    };
    const Case cases[] = {{0, 0x00, 8, "2024-02-28 10:00:00", 0},
                          {0, 0x40, 2, "2024-02-28 10:00:00", 0},
                          {45, 0x40, 32, "0000-00-00 00:45:00", 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        UseVersion(V21);
        Memory memory = BaseMemory();
        memory.m[at::kDelay] = c.delay;
        Attach();
        // Tag 33 asks for a start 90 minutes on: it takes the start fields, except those of a delay.
        ASSERT_TRUE(Decode(Blocks(memory, Identification(V21, c.status), {}, TagList({33, 4, 0, 0, 0, 90}))));
        EXPECT_EQ(settings_.U16(24), c.mode);
        if (c.mode == 32) {
            EXPECT_EQ(settings_.Time(38), c.start);
        } else {
            EXPECT_EQ(settings_.Time(38), "2024-03-01 13:30:00");
        }
        EXPECT_EQ(clock_.Time(36), "2024-02-28 10:00:00");
    }
}

// The zone difference, only when item 49 is set: the logger's clock runs on the local time in force when it was
// configured (the standard bias of item 51, less an hour when item 50 says daylight saving was in force), the
// computer's on the time in force now. Item 51 is a six-bit two's complement number whose sign (bit 5) lies
// outside its five-bit mask.
TEST_F(Type10Decode, ZoneDifference) {
    struct Case {
        int32_t bias;
        int32_t daylightShift; // the computer's, now
        uint8_t zoneByte;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 0, 0x80 | 0x20 | 0x1E, -3600},  // -2
        {-60, 0, 0x80 | 0x20 | 0x1E, 0},    // -2 against UTC+1
        {60, 0, 0x80 | 0x03, 1800},         // +3 against UTC-1
        {0, 0, 0x80 | 0x20 | 0x00, -57600}, // -32
        {0, 0, 0x03, 0},                    // not valid
        // UTC+1: set and read in summer, set in summer and read in winter, set in winter and read in summer.
        {-60, 60, 0x80 | 0x40 | 0x20 | 0x1E, 0},
        {-60, 0, 0x80 | 0x40 | 0x20 | 0x1E, -3600},
        {-60, 60, 0x80 | 0x20 | 0x1E, 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bias << " " << c.daylightShift << " " << int{c.zoneByte});
        wallClock_.SetZone(c.bias, c.daylightShift);
        UseVersion(V21);
        Memory memory = BaseMemory();
        memory.m[at::kZone] = c.zoneByte;
        Attach();
        ASSERT_TRUE(Decode(Blocks(memory, Identification(V21, 0))));
        EXPECT_EQ(status_.I32(44), c.expected);
        EXPECT_EQ(settings_.I32(54), c.expected);
        EXPECT_EQ(clock_.I32(52), c.expected);
    }
}

// The typed record: battery life and count left (item 6 = 0 counts as 81000000; nothing left once 90 % is
// used or without the identification flag), the alarm delay (-1 when off).
TEST_F(Type10Decode, TypedRecord) {
    struct Case {
        uint32_t rated, used;
        uint8_t flag;
        uint8_t alarmDelay;
        uint16_t life;
        uint32_t left;
        int16_t delay;
    };
    const Case cases[] = {
        {0, 0, 1, 0x80 | 3, 22500, 0, 126}, // 3 - 5 + 128
        {3600000, 3239999, 1, 0x80 | 5, 1000, 360001, 0},
        {3600000, 3240000, 1, 0x00, 1000, 0, -1},
        {3600000, 100, 0, 0x00, 1000, 0, -1},
        {0xFFFFFFFF, 0, 1, 0x00, 65535, 0x7FFFFFFF, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rated << " " << c.used);
        UseVersion(V21);
        Memory memory = BaseMemory();
        memory.Put32(at::kRated, c.rated);
        memory.Put32(at::kUsed, c.used);
        memory.m[at::kAlarmDelay] = c.alarmDelay;
        Attach();
        ASSERT_TRUE(Decode(Blocks(memory, Identification(V21, 0, c.flag))));
        EXPECT_EQ(info_.U16(52), c.life);
        EXPECT_EQ(info_.U32(56), c.left);
        EXPECT_EQ(info_.I16(14), c.delay);
        EXPECT_EQ((state_.StatusBits() & kType10StateAlarmDelay) != 0, c.delay >= 0);
    }
}

// A password set through the library and not yet written stays; the image's switches are not taken.
TEST_F(Type10Decode, PendingPasswordStays) {
    UseVersion(V21);
    state_.SetPassword("9999", -1);
    state_.SetStatusBits(kType10PasswordPending);
    Attach();
    ASSERT_TRUE(Decode(Blocks(BaseMemory(), Identification(V21, 0))));
    EXPECT_STREQ(state_.Password(), "9999");
    EXPECT_EQ(state_.StatusBits() & (kType10PasswordPending | kType10PasswordItem15 | kType10PasswordItem40),
              kType10PasswordPending);
}

// The custom probe of channel 1: a humidity channel paired with channel 0, its points and calibration date
// from the definition block.
class Type10DecodeCustom : public Type10Decode {
protected:
    Memory CustomMemory() {
        Memory memory = BaseMemory();
        memory.Channel(1, true, true, 240);
        memory.Channel(0, true, false, 2); // the custom probe enables channel 0
        memory.Put16(at::kProbeAddress[1], 1024);
        return memory;
    }
    const std::vector<Segment> segments_ = {{100, 200}, {250, 260}};
};

TEST_F(Type10DecodeCustom, GoodDefinition) {
    UseVersion(V21);
    Attach();
    ASSERT_TRUE(Decode(Blocks(CustomMemory(), Identification(V21, 0), CustomProbe(segments_)))) << std::hex << Code();
    ASSERT_EQ(state_.ChannelCount(), 2u);
    Channel* first = state_.ChannelAt(0);
    Channel* custom = state_.ChannelAt(1);
    ASSERT_EQ(custom->GetChannelType(), kChannelHumidity);
    auto* humidity = dynamic_cast<HumidityChannel*>(custom);
    ASSERT_NE(humidity, nullptr);
    ASSERT_EQ(humidity->PointCount(), 2);
    for (int p = 0; p < 2; ++p) {
        const CalibrationPoint& point = humidity->Points()[p];
        EXPECT_DOUBLE_EQ(point.key, segments_[p].key * 0.1);
        ASSERT_EQ(point.pairCount, 11u);
        for (uint32_t i = 0; i < 11; ++i) {
            EXPECT_EQ(point.pairs[i].count, segments_[p].firstCount + 100 * i);
            EXPECT_DOUBLE_EQ(point.pairs[i].value, 10.0 * i);
        }
    }
    EXPECT_EQ(TimeText(custom->CalibrationDate()), "2023-06-15 00:00:00");
    EXPECT_EQ(first->PairMark(), 2u);
    EXPECT_EQ(custom->PairMark(), 3u);
    uint16_t companion = 0;
    ASSERT_NE(custom->GetSetting(5, &companion), 0u);
    EXPECT_EQ(static_cast<int16_t>(companion), -1);
    ASSERT_NE(first->GetSetting(5, &companion), 0u);
    EXPECT_EQ(static_cast<int16_t>(companion), 1);
    EXPECT_TRUE(custom->HasOption(1));
    EXPECT_FALSE(custom->HasOption(2));
    EXPECT_TRUE(first->HasOption(1));
    EXPECT_FALSE(first->HasOption(2));
    EXPECT_EQ(custom->Bits(), 16u);
    EXPECT_EQ(first->Bits(), 12u);
    // Records: the custom probe counts as a logged channel; option record kinds 3 | 4.
    EXPECT_EQ(clock_.U16(6), 2u);
    EXPECT_EQ(clock_.U32(8), 3u);
    EXPECT_EQ(option_.U16(8), 7u);
    const CallerRecord& r = ChannelRecordAt(1);
    EXPECT_EQ(r.U16(6), kChannelHumidity);
    EXPECT_EQ(r.U16(8), 0x0400 | 0x0001); // kind 2: no place bits
    EXPECT_EQ(r.U16(12), 1u);
    EXPECT_EQ(r.U16(kEntryHumidity), 1u);
    EXPECT_EQ(r.U16(kEntryHumidity + 2), kScaleRelativeHumidity);
    EXPECT_DOUBLE_EQ(r.F64(kEntryHumidity + 4), 0x0300 * 0.1);
    EXPECT_DOUBLE_EQ(r.F64(kEntryHumidity + 12), 0x0C00 * 0.1);
    EXPECT_DOUBLE_EQ(r.F64(kEntryHumidity + 20), -5.0); // limits in tenths, not converted
    EXPECT_EQ(r.U16(kEntryDisplay + 2), kScaleRelativeHumidity);
    EXPECT_EQ(ChannelRecordAt(0).U16(12), 1u); // channel 0 without option 2
}

// Every bad form of the definition (and a missing one) is refused with 0x2000001A; channel 0 stays made. The
// shortest definition is one segment's, 32 bytes.
TEST_F(Type10DecodeCustom, BadDefinitions) {
    struct Case {
        const char* name;
        Bytes block;
    };
    Bytes badMark = CustomProbe(segments_);
    badMark[0] = 2;
    Bytes badSum = CustomProbe(segments_);
    badSum[20] ^= 1;
    Bytes longer = CustomProbe(segments_, 129);
    Bytes cut = CustomProbe(segments_);
    cut.resize(40);
    const Case cases[] = {
        {"no definition", {}},
        {"first byte", badMark},
        {"length 31", CustomProbe({{100, 200}}, 31)},
        {"length 129", longer},
        {"length past the block", cut},
        {"no segments", CustomProbe({}, 38, 0)},
        {"six segments", CustomProbe({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}, 128, 6)},
        {"segments past the length", CustomProbe(segments_, 38)},
        {"checksum", badSum},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state_.Reset();
        UseVersion(V21);
        Attach();
        EXPECT_FALSE(Decode(Blocks(CustomMemory(), Identification(V21, 0), c.block)));
        EXPECT_EQ(Code(), kErrorSensors);
        EXPECT_EQ(state_.ChannelCount(), 1u);
    }
    state_.Reset();
    UseVersion(V21);
    Attach();
    ASSERT_EQ(CustomProbe({{100, 200}})[1], 32);
    EXPECT_TRUE(Decode(Blocks(CustomMemory(), Identification(V21, 0), CustomProbe({{100, 200}}))));
    EXPECT_EQ(state_.ChannelCount(), 2u);
}

// A custom probe on channel 0 is made as a standard channel, whose probe codes do not hold 240.
TEST_F(Type10DecodeCustom, OnChannelZero) {
    UseVersion(V21);
    Memory memory = BaseMemory();
    memory.Channel(0, true, true, 240);
    Attach();
    EXPECT_FALSE(Decode(Blocks(memory, Identification(V21, 0), CustomProbe(segments_))));
    EXPECT_EQ(Code(), kErrorSensors);
    EXPECT_EQ(Extended(), 240u);
}

// Current values: tag 112 (channel 0, channel 1 when a temperature), tag 128 (the humidity with channel 0's
// temperature), tag 136 (the humidity in tenths), into the current-value chain one after another; the mask
// becomes channel 0 filled and the channels there.
TEST_F(Type10DecodeCustom, CurrentValues) {
    for (Version v : {V21, V10}) {
        SCOPED_TRACE(v.name);
        state_.Reset();
        UseVersion(v);
        CallerRecord current[3] = {CallerRecord(24), CallerRecord(24), CallerRecord(24)};
        Bytes chain(72);
        for (uint32_t i = 0; i < 3; ++i) {
            platform::StoreLE32(chain.data() + 24 * i, 24);
        }
        platform::StoreLE16(chain.data() + 6, kScaleFahrenheit);
        request_ = InformationRequest{};
        request_.probe = chain.data();
        request_.channelCount = 3;
        request_.channelMask = 0b011;
        request_.state = &state_;
        Memory memory = CustomMemory();
        memory.m[at::kOptions] = 0x00;
        ASSERT_TRUE(Decode(Blocks(memory, Identification(v, 0), CustomProbe(segments_),
                                  TagList({112, 4, 0x0A, 0xBC, 0x01, 0x23, 128, 2, 0x02, 0x00}))))
            << std::hex << Code();
        EXPECT_EQ(request_.channelMask, 0b011u);
        const uint16_t bits = v.major == 1 && v.minor == 0 ? 10 : 12;
        auto reference = ProbeChannel(connection_.get(), 2, bits, state_.ChannelAt(0)->GetUnit());
        double temperature = 0.0;
        reference->ReadValue(nullptr, &temperature, 0x0ABC, nullptr);
        double shown = temperature;
        ConvertTemperature(shown, kScaleFahrenheit, reference->GetUnit());
        EXPECT_EQ(platform::LoadLE16(chain.data() + 4), kChannelTemperature);
        EXPECT_EQ(platform::LoadLE16(chain.data() + 6), kScaleFahrenheit);
        EXPECT_DOUBLE_EQ(std::bit_cast<double>(platform::LoadLE64(chain.data() + 16)), shown);
        // The humidity: the channel's conversion of 0x200 at channel 0's temperature.
        ChannelCompanion companion{temperature, reference->GetUnit(), 0};
        double humidity = 0.0;
        state_.ChannelAt(1)->ReadValue(nullptr, &humidity, 0x200, &companion);
        EXPECT_EQ(platform::LoadLE16(chain.data() + 24 + 4), kChannelHumidity);
        EXPECT_EQ(platform::LoadLE16(chain.data() + 24 + 6), kScaleRelativeHumidity);
        EXPECT_DOUBLE_EQ(std::bit_cast<double>(platform::LoadLE64(chain.data() + 24 + 16)), humidity);
        EXPECT_EQ(platform::LoadLE16(chain.data() + 48 + 4), 0u);
    }
    // Tag 136 gives the humidity in tenths.
    Bytes chain(48);
    platform::StoreLE32(chain.data(), 24);
    platform::StoreLE32(chain.data() + 24, 24);
    request_.probe = chain.data();
    request_.channelCount = 2;
    request_.channelMask = 0b001;
    ASSERT_TRUE(Decode(Blocks(CustomMemory(), Identification(V21, 0), CustomProbe(segments_),
                              TagList({112, 4, 0x0A, 0xBC, 0x01, 0x23, 136, 2, 0x02, 0x1C}))));
    EXPECT_EQ(platform::LoadLE16(chain.data() + 24 + 4), kChannelHumidity);
    EXPECT_DOUBLE_EQ(std::bit_cast<double>(platform::LoadLE64(chain.data() + 24 + 16)), 54.0);
    // Without channels nothing is filled and the mask is 0.
    BlockList tagsOnly;
    tagsOnly.AppendBlock(Block(2, 0xD1, TagList({112, 4, 0x0A, 0xBC, 0x01, 0x23})));
    state_.Reset();
    request_.channelMask = 0b001;
    ASSERT_TRUE(Decode(tagsOnly));
    EXPECT_EQ(request_.channelMask, 0u);
}

// Tag lists: the clock (the logger's offset from the time it was read), the start (minutes on from the logger's
// present time, or the seven time bytes on 1.0), and damaged lists.
TEST_F(Type10Decode, TagLists) {
    struct Case {
        const char* name;
        Version v;
        Bytes list;
        bool ok;
        uint32_t extended; // the tag of 0x20000005
        int32_t offset;    // the clock offset after (55 before)
        const char* start;
    };
    const std::string item46 = "2024-02-28 10:00:00";
    Bytes clockThenStart = kClockTag;
    clockThenStart.insert(clockThenStart.end(), {33, 4, 0, 0, 0, 90});
    Bytes longTotal = TagList(kClockTag);
    longTotal[2] = 40; // claims more than the block holds: the walk stops at the data end
    Bytes pastTotal = TagList(kClockTag);
    pastTotal.insert(pastTotal.end(), {33, 9, 1, 2}); // bytes after the total are not read
    Bytes cutRecord = TagList(kClockTag);
    cutRecord.insert(cutRecord.end(), {33, 4, 0, 0});
    cutRecord[2] = static_cast<uint8_t>(kClockTag.size() + 4);
    const Case cases[] = {
        {"clock", V21, TagList(kClockTag), true, 0, 810, item46.c_str()},
        {"clock of zeros", V21, TagList({32, 7, 0, 0, 0, 0, 0, 0, 0}), true, 0, 55, item46.c_str()},
        {"clock, then start in minutes", V21, TagList(clockThenStart), true, 0, 810, "2024-03-01 13:43:30"},
        {"start in minutes on 1.1", V11, TagList({33, 4, 0, 0, 1, 0}), true, 0, 55, "2024-03-01 16:16:55"},
        {"start as time bytes on 1.0", V10, TagList({33, 7, 0, 0, 30, 14, 2, 3, 24}), true, 0, 55,
         "2024-03-02 14:30:00"},
        {"start of zeros on 1.0", V10, TagList({33, 7, 0, 0, 0, 0, 0, 0, 0}), true, 0, 55, item46.c_str()},
        {"other tags skipped", V21, TagList({80, 4, 1, 2, 3, 4, 34, 1, 0}), true, 0, 55, item46.c_str()},
        {"total past the block", V21, longTotal, true, 0, 810, item46.c_str()},
        {"bytes past the total", V21, pastTotal, true, 0, 810, item46.c_str()},
        {"short clock", V21, TagList({32, 6, 0, 30, 13, 12, 1, 3}), false, 32, 55, ""},
        {"short start", V21, TagList({33, 3, 0, 0, 90}), false, 33, 55, ""},
        {"start of four bytes on 1.0", V10, TagList({33, 4, 0, 0, 0, 90}), false, 33, 55, ""},
        {"short humidity", V21, TagList({128, 1, 2}), false, 128, 55, ""},
        {"short current", V21, TagList({112, 3, 1, 2, 3}), false, 112, 55, ""},
        {"record past the total", V21, cutRecord, false, 33, 810, ""},
        {"record past the block", V21, TagList({32, 7, 0, 30}), false, 32, 55, ""},
        {"a lone tag byte", V21, TagList({80}), false, 80, 55, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state_.Reset();
        UseVersion(c.v);
        model_.SetClockOffset(55);
        Attach();
        Bytes list = c.list;
        if (std::string(c.name) == "record past the block") {
            list[2] = 9; // the total fits the record, the block does not
        }
        const bool ok = Decode(Blocks(BaseMemory(), Identification(c.v, 0), {}, list));
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(Code(), c.ok ? 0u : kErrorUnexpectedReply);
        EXPECT_EQ(Extended(), c.extended);
        EXPECT_EQ(model_.ClockOffset(), c.offset);
        if (c.ok) {
            EXPECT_EQ(settings_.Time(38), c.start);
        }
    }
}

// An image shorter than the configuration memory decodes only the identification and the tags; more than
// 768 bytes of configuration are taken as the first 768.
TEST_F(Type10Decode, ShortAndLongImages) {
    UseVersion(V21);
    Attach();
    BlockList shortList;
    shortList.AppendBlock(Block(2, 0xA1, Identification(V21, 0xA0)));
    const Memory memory = BaseMemory();
    for (uint32_t piece = 0; piece < 3; ++piece) {
        shortList.AppendBlock(
            Block(3, 192 * piece, Bytes(memory.m.begin() + 192 * piece, memory.m.begin() + 192 * (piece + 1))));
    }
    shortList.AppendBlock(Block(2, 0xD1, TagList(kClockTag)));
    ASSERT_TRUE(Decode(shortList)) << std::hex << Code();
    EXPECT_EQ(status_.U16(24), 0x0001 | 0x0004 | 0x0008);
    EXPECT_EQ(status_.U16(8), 0u);
    EXPECT_EQ(about_.Text(8), "");
    EXPECT_EQ(state_.ChannelCount(), 0u);
    EXPECT_EQ(model_.ClockOffset(), 810);
    EXPECT_EQ(model_.Capacity(), 0u);
    EXPECT_EQ(model_.Status(), 0xA0u);

    // Five pieces: the fifth (all 0xFF) lies past the configuration memory.
    BlockList longList = Blocks(memory, Identification(V21, 0));
    longList.AppendBlock(Block(3, 768, Bytes(192, 0xFF)));
    ASSERT_TRUE(Decode(longList)) << std::hex << Code();
    EXPECT_EQ(about_.Text(8), "051A-2B3C");
    EXPECT_EQ(state_.ChannelCount(), 1u);
    EXPECT_EQ(model_.Capacity(), 8000u);
    // One piece larger than the whole memory.
    Bytes whole = memory.m;
    whole.resize(1000, 0xFF);
    BlockList oneList;
    oneList.AppendBlock(Block(3, 0, whole));
    state_.Reset();
    ASSERT_TRUE(Decode(oneList)) << std::hex << Code();
    EXPECT_EQ(state_.ChannelCount(), 1u);
    // An identification block of 7 bytes: the status, no flag.
    BlockList sevenList;
    Bytes seven = Identification(V21, 0xA0);
    seven.resize(7);
    sevenList.AppendBlock(Block(2, 0xA1, seven));
    ASSERT_TRUE(Decode(sevenList));
    EXPECT_EQ(status_.U16(24), 0x0004 | 0x0008);
    EXPECT_EQ(status_.U16(26), 0u);
}

// The reading summaries: one per channel of the request's mask, in the three forms; a channel the clock record
// does not log gets zeros; the caller's units and output pointers stay.
TEST_F(Type10Decode, ReadingSummaries) {
    for (uint16_t form = 0; form < 3; ++form) {
        SCOPED_TRACE(form);
        state_.Reset();
        UseVersion(V21);
        Memory memory = BaseMemory();
        memory.Channel(1, true, false, 3);
        memory.Channel(2, true, true, 3);
        Attach();
        CallerRecord summaries[3] = {CallerRecord(48), CallerRecord(48), CallerRecord(48)};
        Bytes chain(3 * 48, 0);
        for (uint32_t i = 0; i < 3; ++i) {
            platform::StoreLE32(chain.data() + 48 * i, 48);
            std::fill(chain.begin() + 48 * i + 32, chain.begin() + 48 * i + 48, 0xAB); // output pointers
            platform::StoreLE16(chain.data() + 48 * i + 8, 0x1234); // data the decode may not touch in form 2
        }
        platform::StoreLE16(chain.data() + 48 * 2 + 12, kScaleKelvin); // a unit asked for
        request_.status = chain.data();
        request_.statusLayout = form;
        request_.channelMask = 0b111;
        ASSERT_TRUE(Decode(Blocks(memory, Identification(V21, 0)))) << std::hex << Code();
        ASSERT_EQ(clock_.U32(8), 0b101u); // channels 0 and 2 log
        const uint32_t readings = clock_.U32(12);
        EXPECT_EQ(readings, 150u);
        for (uint32_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const uint8_t* s = chain.data() + 48 * i;
            const bool logged = i != 1;
            EXPECT_EQ(platform::LoadLE32(s + 4), logged ? readings : 0u);
            EXPECT_TRUE(std::all_of(s + 32, s + 48, [](uint8_t b) { return b == 0xAB; }));
            const uint32_t timeAt = form == 2 ? 10 : 16;
            char text[40];
            std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", platform::LoadLE16(s + timeAt),
                          platform::LoadLE16(s + timeAt + 2), platform::LoadLE16(s + timeAt + 6),
                          platform::LoadLE16(s + timeAt + 8), platform::LoadLE16(s + timeAt + 10));
            EXPECT_EQ(std::string(text), logged ? "2024-02-29 11:10" : "0000-00-00 00:00");
            if (form == 2) {
                EXPECT_EQ(platform::LoadLE16(s + 8), 0x1234u);
            } else {
                EXPECT_EQ(platform::LoadLE32(s + 8), logged ? 600u : 0u);
                EXPECT_EQ(platform::LoadLE16(s + 14), 0u);
                const uint16_t unit = platform::LoadLE16(s + 12);
                EXPECT_EQ(unit, i == 2 ? kScaleKelvin : (logged ? state_.ChannelAt(i)->GetUnit() : 0u));
            }
        }
    }
}

// The image of a device: the identification, the configuration memory, the custom-probe definition at the
// address the image names, and the tags kept one by one.
TEST_F(Type10DecodeCustom, FromTheImage) {
    UseVersion(V21);
    model_.SetCustomProbeAddress(0); // as after loading a file: the image names it
    DeviceMemory image;
    ASSERT_TRUE(image.StoreBlock(Block(2, 0xA1, Identification(V21, 0xA0))));
    ASSERT_TRUE(image.StoreBlock(Block(3, 0, CustomMemory().m)));
    ASSERT_TRUE(image.StoreBlock(Block(4, 1024, CustomProbe(segments_))));
    ASSERT_TRUE(image.StoreBlock(Block(2, 32, kClockTag)));
    ASSERT_TRUE(image.StoreBlock(Block(2, 33, {33, 4, 0, 0, 0, 90})));
    Attach();
    connection_->errorCode = 0;
    ASSERT_TRUE(model_.DecodeImage(&request_, image)) << std::hex << Code();
    EXPECT_EQ(about_.Text(8), "051A-2B3C");
    ASSERT_EQ(state_.ChannelCount(), 2u);
    EXPECT_EQ(state_.ChannelAt(1)->GetChannelType(), kChannelHumidity);
    EXPECT_EQ(model_.ClockOffset(), 810);
    EXPECT_EQ(settings_.Time(38), "2024-03-01 13:43:30");
    EXPECT_EQ(status_.U16(24) & 0x000D, 0x000D);

    // A kept tag whose value runs past its entry is a damaged reply.
    ASSERT_TRUE(image.StoreBlock(Block(2, 33, {33, 4, 0, 0})));
    EXPECT_FALSE(model_.DecodeImage(&request_, image));
    EXPECT_EQ(Code(), kErrorUnexpectedReply);
    EXPECT_EQ(Extended(), 33u);

    // A whole tag list serves when no tag is kept alone.
    DeviceMemory whole;
    ASSERT_TRUE(whole.StoreBlock(Block(3, 0, BaseMemory().m)));
    ASSERT_TRUE(whole.StoreBlock(Block(2, 0xD1, TagList(kClockTag))));
    model_.SetClockOffset(0);
    connection_->errorCode = 0;
    ASSERT_TRUE(model_.DecodeImage(&request_, whole)) << std::hex << Code();
    EXPECT_EQ(model_.ClockOffset(), 810);
    EXPECT_EQ(model_.DecodeImage(nullptr, whole), false);
    EXPECT_EQ(Code(), kErrorBadArgument);
}

} // namespace
} // namespace kx::type10test
