#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DateTimeValue.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/models/DeviceMemory.h"
#include "devices/loggers/type13/Type13Model.h"
#include "devices/loggers/type13/Type13Records.h"
#include "devices/loggers/type13/Type13State.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"
#include "tests/support/ScopedConnection.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

// The decode of a type-13/14 logger: configuration and register bytes written out by hand from the logger's
// memory map (the places below), handed over as the read list's replies or as a memory image, into every
// record of an information request, the device state and the model's fields; and the damaged or short images
// a faulty logger or file gives.
namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;
using kx::test::ScopedConnection;
namespace r = type13records;

// Places in the configuration bytes (region 4), one per item.
namespace at {
constexpr uint32_t kDescription = 0; // item 14, 16 bytes
constexpr uint32_t kInterval = 16;   // item 21, minutes
constexpr uint32_t kSecond = 17;     // item 8, raw count
constexpr uint32_t kFirst = 18;      // item 7, raw count
constexpr uint32_t kVariant = 19;    // item 11, low nibble
constexpr uint32_t kStart = 20;      // item 29, 24-bit minutes since 2000
constexpr uint32_t kLimit = 23;      // item 25, i16
constexpr uint32_t kCount = 25;      // item 24, i16
constexpr uint32_t kStatus = 27;     // item 22
constexpr uint32_t kEnd = 28;        // item 12, u16
constexpr uint32_t kMark = 30;       // item 15, u16
constexpr uint32_t kSensor = 32;     // item 0
constexpr uint32_t kCounts = 33;     // items 5 (low nibble) and 6 (high nibble)
constexpr uint32_t kDelay = 48;      // item 28, minutes
constexpr uint32_t kLayout = 49;     // item 37
constexpr uint32_t kUses = 50;       // items 18 (0x7F) and 19 (0x80)
constexpr uint32_t kZone = 51;       // items 34 (0x80), 35 (0x40), 36 (0x1F, sign 0x20)
constexpr uint32_t kSerial = 52;     // item 27, 4 bytes
constexpr uint32_t kPassword = 56;   // item 26, packed BCD
constexpr uint32_t kSpan = 58;       // item 30, tenths
constexpr uint32_t kItem10 = 60;     // item 10
constexpr uint32_t kItem13 = 62;     // item 13, i16
} // namespace at

// 1 March 2024 12:00:00 UTC; the logger's run started at 10:30 that day (12710070 minutes since 2000).
constexpr int64_t kNow = 1709294400;
constexpr uint32_t kStartMinutes = 12710070;

// A logger: "Cold room", every 10 minutes since 2024-03-01 10:30, limit 1000, 300 readings logged (end 480, mark
// 180), running and logging in Celsius (status 0x8E), thresholds 96 and 108 (4.0 and 10.0 degrees Celsius),
// sensor flags 0x33 with counts 3 and 4, layout 1 with password switch 5, 5 uses (limited), zone UTC+1 recorded
// without daylight saving, serial VEDB033005, password 1234, span 1.5, item 13 = 7. Identity block: status 0x8E,
// control bits 0x80, firmware 1.1.
struct Logger {
    Bytes config = Bytes(64, 0);
    Bytes registers = Bytes(255, 0);

    Logger() {
        std::memcpy(&config[at::kDescription], "Cold room", 9);
        config[at::kInterval] = 10;
        config[at::kFirst] = 96;
        config[at::kSecond] = 108;
        Start(kStartMinutes);
        U16(at::kLimit, 1000);
        U16(at::kCount, 300);
        config[at::kStatus] = 0x8E;
        U16(at::kEnd, 480);
        U16(at::kMark, 180);
        config[at::kSensor] = 0x33;
        config[at::kCounts] = 0x43;
        config[at::kLayout] = 0x21;
        config[at::kUses] = 0x85;
        config[at::kZone] = 0x80 | 0x20 | 0x1E;
        const uint8_t serial[] = {0x05, 0x10, 0x02, 0x95};
        std::memcpy(&config[at::kSerial], serial, 4);
        config[at::kPassword] = 0x12;
        config[at::kPassword + 1] = 0x34;
        config[at::kSpan] = 15;
        U16(at::kItem13, 7);
        const uint8_t identity[] = {0x00, 0x8E, 0x80, 0x00, 0x00, 0x00, 0x11, 0x00};
        std::memcpy(&registers[160], identity, 8);
        const uint8_t clock[] = {0x00, 0x00, 0x86, 0xF0, 0xC1, 0x00, 0x00, 0x00};
        std::memcpy(&registers[144], clock, 8);
    }
    void U16(uint32_t a, uint16_t v) {
        config[a] = static_cast<uint8_t>(v);
        config[a + 1] = static_cast<uint8_t>(v >> 8);
    }
    void Start(uint32_t minutes) {
        config[at::kStart] = static_cast<uint8_t>(minutes);
        config[at::kStart + 1] = static_cast<uint8_t>(minutes >> 8);
        config[at::kStart + 2] = static_cast<uint8_t>(minutes >> 16);
    }
};

// A read's result block as the read list leaves it: the header byte 0x80 | (0x10 + n + 3), the data, the sum.
ByteBuffer Reply(uint32_t region, uint32_t address, const uint8_t* data, uint32_t n, uint8_t head = 0) {
    ByteBuffer block;
    block.areaKind = region;
    block.address = address;
    block.regionLength = n;
    block.prefixLengths = 1;
    block.SetLength(n + 2);
    block.Data()[0] = head != 0 ? head : static_cast<uint8_t>(0x80 | (0x10 + n + 3));
    std::memcpy(block.Data() + 1, data, n);
    uint8_t sum = 0;
    for (uint32_t i = 0; i < n + 1; ++i) {
        sum = static_cast<uint8_t>(sum + block.Data()[i]);
    }
    block.Data()[n + 1] = sum;
    return block;
}

// The replies of a read list: identity, clock, the configuration in eight reads.
BlockList Replies(const Logger& logger) {
    BlockList blocks;
    blocks.AppendBlock(Reply(3, 160, &logger.registers[160], 8));
    blocks.AppendBlock(Reply(3, 144, &logger.registers[144], 8));
    for (uint32_t a = 0; a < 64; a += 8) {
        blocks.AppendBlock(Reply(4, a, &logger.config[a], 8));
    }
    return blocks;
}

// A caller's record of exactly `size` bytes with its size in front.
struct Rec {
    explicit Rec(uint32_t size) : bytes(size, 0) { platform::StoreLE32(bytes.data(), size); }
    void* get() { return bytes.data(); }
    uint16_t U16(uint32_t a) const { return platform::LoadLE16(&bytes.at(a + 1) - 1); }
    int16_t I16(uint32_t a) const { return static_cast<int16_t>(U16(a)); }
    uint32_t U32(uint32_t a) const { return platform::LoadLE32(&bytes.at(a + 3) - 3); }
    int32_t I32(uint32_t a) const { return static_cast<int32_t>(U32(a)); }
    double F64(uint32_t a) const { return std::bit_cast<double>(platform::LoadLE64(&bytes.at(a + 7) - 7)); }
    std::string Text(uint32_t a) const { return std::string(reinterpret_cast<const char*>(&bytes.at(a))); }
    void SetU16(uint32_t a, uint16_t v) { platform::StoreLE16(&bytes.at(a + 1) - 1, v); }
    // year, month, day, hour, minute, second as "2024-03-01 10:30:00"
    std::string Time(uint32_t a) const {
        char text[64];
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", U16(a), U16(a + 2), U16(a + 6), U16(a + 8),
                      U16(a + 10), U16(a + 12));
        return text;
    }
    Bytes bytes;
};

// A type-13 model, its device state and the records of an information request, at kNow on a computer at
// UTC+1 without daylight saving.
struct Decoding {
    explicit Decoding(int32_t bias = -60, int32_t daylightShift = 0)
        : model(connection.get()), state(connection.get()), clock(kNow), useClock(clock) {
        clock.SetZone(bias, daylightShift);
        request.about = about.get();
        request.information = status.get();
        request.memory = settings.get();
        request.download = header.get();
        request.channels = channels;
        request.channelCount = 1;
        request.timing = option.get();
        request.display = info.get();
        request.state = &state;
    }
    bool Decode(const Logger& logger) { return model.DecodeBlocks(request, Replies(logger)); }
    uint32_t Error() const { return PendingError(connection.get()); }

    ScopedConnection connection;
    Type13Model model;
    Type13State state;
    platform::FakeWallClock clock;
    platform::ScopedWallClock useClock;
    Rec about{152}, status{264}, settings{74}, header{56}, channel{1876}, option{106}, info{34};
    void* channels[1] = {channel.get()};
    InformationRequest request;
};

constexpr uint32_t kEntry = 66 + 3 * 108; // the channel record's entry of channel type 8

TEST(Type13Decode, RunningLoggerFillsEveryRecordAndTheState) {
    Decoding d;
    ASSERT_TRUE(d.Decode(Logger())) << std::hex << d.Error();

    EXPECT_EQ(d.about.U32(4), 13u);
    EXPECT_EQ(d.about.Text(8), "VEDB033005");
    EXPECT_EQ(d.about.Text(24), "Cold room");

    const Rec& s = d.status;
    EXPECT_EQ(s.U32(4), 13u);
    EXPECT_EQ(s.I16(8), 8);
    EXPECT_EQ(s.I16(10), 1);
    EXPECT_EQ(s.I32(12), 1);
    EXPECT_EQ(s.I32(16), 3);
    EXPECT_EQ(s.U32(20), 1868u);
    // control bit 7 (bit 0) and logging (bit 2); running, so not stopped; the zone recorded (bit 11 clear)
    EXPECT_EQ(s.U16(24), 0x0005);
    EXPECT_EQ(s.I16(26), 100);
    EXPECT_EQ(s.Time(28), "2024-03-01 12:00:00");
    EXPECT_EQ(s.I32(44), 0);
    EXPECT_EQ(s.I16(48), 16);
    EXPECT_EQ(s.I16(50), 16);
    EXPECT_EQ(s.Text(52), "VEDB033005");
    EXPECT_EQ(s.Text(68), "Cold room");
    const std::string name = s.Text(196);
    EXPECT_EQ(name.rfind("SE-UG-", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), "-2-L") << name;
    EXPECT_EQ(s.Text(100), "");

    const Rec& g = d.settings;
    EXPECT_EQ(g.U32(4), 1868u);
    EXPECT_EQ(g.U32(12), 15300u);
    EXPECT_EQ(g.U32(16), 60u);
    EXPECT_EQ(g.U32(20), 600u);
    EXPECT_EQ(g.U16(24), 4);
    EXPECT_EQ(g.Time(38), "2024-03-01 10:30:00");
    EXPECT_EQ(g.I16(26), 36);
    EXPECT_EQ(g.U16(28), 0x0001); // logging; 4 uses left
    EXPECT_EQ(g.U32(30), 1000u);
    EXPECT_EQ(g.U32(34), 1868u);
    EXPECT_EQ(g.I32(54), 0);
    EXPECT_EQ(g.U32(62), 15300u);
    EXPECT_DOUBLE_EQ(g.F64(66), 1000.0 / 1868.0 * 100.0);

    const Rec& h = d.header;
    EXPECT_EQ(h.U16(4), 0x0001);
    EXPECT_EQ(h.U16(6), 1);
    EXPECT_EQ(h.U32(8), 1u);
    EXPECT_EQ(h.I32(12), 300);
    EXPECT_EQ(h.U32(16), 600u);
    EXPECT_EQ(h.Time(20), "2024-03-01 10:30:00");
    EXPECT_EQ(h.Time(36), "2024-03-01 10:30:00");

    const Rec& c = d.channel;
    EXPECT_EQ(c.U16(6), kChannelTemperature);
    EXPECT_EQ(c.U16(8), 1);
    EXPECT_EQ(c.I16(12), 2);
    EXPECT_EQ(c.I16(14), 2);
    EXPECT_EQ(c.I16(18), 8);
    EXPECT_EQ(c.I16(22), 1783);
    EXPECT_EQ(c.I16(24), 12);
    EXPECT_EQ(c.I16(26), 12); // sensor bits 0 and 1 as bits 3 and 2
    EXPECT_EQ(c.I16(28), 15);
    EXPECT_EQ(c.I16(30), 3);
    EXPECT_EQ(c.I16(32), 15);
    EXPECT_EQ(c.I16(34), 4);
    EXPECT_EQ(c.I16(kEntry), 33);
    EXPECT_EQ(c.U16(kEntry + 2), kScaleCelsius);
    EXPECT_DOUBLE_EQ(c.F64(kEntry + 20), 4.0);
    EXPECT_DOUBLE_EQ(c.F64(kEntry + 28), 10.0);
    EXPECT_DOUBLE_EQ(c.F64(kEntry + 4), 4.0);
    EXPECT_DOUBLE_EQ(c.F64(kEntry + 12), 10.0);
    EXPECT_DOUBLE_EQ(c.F64(kEntry + 36), 1.5);
    for (uint32_t range : {44u, 60u, 76u, 92u}) {
        EXPECT_DOUBLE_EQ(c.F64(kEntry + range), -40.0) << range;
        EXPECT_DOUBLE_EQ(c.F64(kEntry + range + 8), 72.0) << range;
    }
    EXPECT_EQ(c.I16(1794), kScaleCelsius);
    EXPECT_NE(c.Text(1844), "");

    EXPECT_EQ(d.option.bytes[4] & 1, 1);
    EXPECT_EQ(d.option.U16(8), 3);

    const Rec& i = d.info;
    EXPECT_EQ(i.U32(4), 13u);
    EXPECT_EQ(i.U32(8), 2048u);
    EXPECT_EQ(i.I16(12), 4); // 5 uses, one of them taken by the readings held
    EXPECT_EQ(i.I16(14), 0);
    EXPECT_EQ(i.I32(16), 0);
    EXPECT_EQ(i.I16(32), 7);

    EXPECT_EQ(d.state.capacityBits, 14944u);
    EXPECT_EQ(d.state.endBits, 480u * 8);
    EXPECT_EQ(d.state.markBits, 180 * 8);
    EXPECT_EQ(d.state.channelCount, 1);
    EXPECT_EQ(d.state.channelFlag, 1);
    EXPECT_EQ(d.state.useCount, 4);
    EXPECT_EQ(d.state.flagWord, kType13UsesLimited | kType13PasswordItem5);
    EXPECT_STREQ(d.state.passwordText, "1234");
    ASSERT_NE(d.state.GetChannel(), nullptr);
    EXPECT_EQ(d.state.GetChannel()->GetSetting7(), kScaleCelsius);
    EXPECT_EQ(d.model.StatusByte(), 0x8E);
    EXPECT_EQ(d.model.GetFamilyCode(), 13u);
}

// The variant nibble: the records say 14 only for variant 1, the model's family code for any variant but 0.
TEST(Type13Decode, VariantGivesTheFamilyOfRecordsAndModel) {
    const struct {
        uint8_t variant;
        uint32_t records;
        uint32_t model;
    } cases[] = {{0, 13, 13}, {1, 14, 14}, {2, 13, 14}, {0xF, 13, 14}};
    for (const auto& t : cases) {
        Decoding d;
        Logger logger;
        logger.config[at::kVariant] = static_cast<uint8_t>(0xA0 | t.variant);
        ASSERT_TRUE(d.Decode(logger));
        EXPECT_EQ(d.about.U32(4), t.records) << int{t.variant};
        EXPECT_EQ(d.status.U32(4), t.records) << int{t.variant};
        EXPECT_EQ(d.info.U32(4), t.records) << int{t.variant};
        EXPECT_EQ(d.model.Variant(), t.variant);
        EXPECT_EQ(d.model.GetFamilyCode(), t.model) << int{t.variant};
    }
}

// A delay gives start mode 32 with the minutes in the start time's minute field and nothing else of a time;
// without one, mode 4 with the start. Item 29 counts minutes from 2000-01-01 00:00.
TEST(Type13Decode, StartModeDelayOrStartTime) {
    const struct {
        uint8_t delay;
        uint32_t start;
        uint16_t mode;
        const char* time;
    } cases[] = {
        {90, kStartMinutes, 32, "0000-00-00 00:90:00"},
        {255, 0, 32, "0000-00-00 00:255:00"},
        {0, 0, 4, "2000-01-01 00:00:00"},
        {0, 1440, 4, "2000-01-02 00:00:00"},
        {0, kStartMinutes, 4, "2024-03-01 10:30:00"},
    };
    for (const auto& t : cases) {
        Decoding d;
        std::memset(d.settings.bytes.data() + 38, 0xEE, 16); // the caller's leftovers go
        Logger logger;
        logger.config[at::kDelay] = t.delay;
        logger.Start(t.start);
        ASSERT_TRUE(d.Decode(logger));
        EXPECT_EQ(d.settings.U16(24), t.mode) << int{t.delay};
        EXPECT_EQ(d.settings.Time(38), t.time) << int{t.delay};
        EXPECT_EQ(d.settings.U16(42), 0) << int{t.delay};
        EXPECT_EQ(d.settings.U16(52), 0) << int{t.delay};
    }
}

// The zone difference in seconds from the logger's clock to the computer's, and the zone flags.
TEST(Type13Decode, ZoneDifferenceAgainstTheComputersZone) {
    const struct {
        uint8_t zoneByte; // item 34 0x80, item 35 0x40, item 36 six bits
        int32_t bias;     // the computer's standard bias, minutes
        int32_t daylight; // minutes its clocks are forward
        int32_t dz;
        uint16_t flags; // status bits 11 and 12
    } cases[] = {
        {0x80 | 0x36, -300, 0, 0, 0x0000},           // -10 half hours on a computer at UTC+5
        {0x80 | 0x36, 0, 0, -18000, 0x0000},         // the same logger read at UTC
        {0x80 | 0x40 | 0x3E, -60, 60, 0, 0x1000},    // UTC+1 in summer both
        {0x80 | 0x40 | 0x3E, -60, 0, -3600, 0x1000}, // set in summer, read in winter
        {0x80 | 0x0A, 300, 0, 0, 0x0000},            // UTC-5
        {0x40 | 0x0A, 300, 0, 0, 0x0800},            // no zone recorded
    };
    for (const auto& t : cases) {
        Decoding d(t.bias, t.daylight);
        Logger logger;
        logger.config[at::kZone] = t.zoneByte;
        ASSERT_TRUE(d.Decode(logger));
        EXPECT_EQ(d.status.I32(44), t.dz) << std::hex << int{t.zoneByte};
        EXPECT_EQ(d.settings.I32(54), t.dz) << std::hex << int{t.zoneByte};
        EXPECT_EQ(d.header.I32(52), t.dz) << std::hex << int{t.zoneByte};
        EXPECT_EQ(d.status.U16(24) & 0x1800, t.flags) << std::hex << int{t.zoneByte};
        EXPECT_EQ(d.header.U16(4) & 0x0004, t.flags & 0x0800 ? 4 : 0) << std::hex << int{t.zoneByte};
    }
}

// Where the readings lie and how many are kept: the end held at 180 and above (past 2048 it stays for the read
// list to refuse), the mark within 180 and the end, the end itself on a wrapped memory; item 24 held within 0
// and 1868, a wrapped memory keeping 1868 whose oldest lies (item 24 - 1868) intervals after the start.
TEST(Type13Decode, ReadingsPlacedInsideTheMemory) {
    const struct {
        uint16_t end;
        uint16_t mark;
        int16_t count;
        uint8_t status;
        uint32_t endBits;
        int32_t markBits;
        int32_t kept;
        const char* first;
    } cases[] = {
        {480, 180, 300, 0x8E, 480 * 8, 180 * 8, 300, "2024-03-01 10:30:00"},
        {0, 0, 0, 0x04, 180 * 8, 180 * 8, 0, "2024-03-01 10:30:00"},              // blank logger
        {100, 50, 10, 0x8E, 180 * 8, 180 * 8, 0, "2024-03-01 10:30:00"},          // end below the readings: none
        {3000, 180, 300, 0x8E, 3000 * 8, 180 * 8, 300, "2024-03-01 10:30:00"},    // end past the memory
        {1000, 1500, 820, 0x8E, 1000 * 8, 1000 * 8, 0, "2024-03-01 10:30:00"},    // mark past the end: none
        {1000, 180, 2000, 0xCE, 1000 * 8, 1000 * 8, 1868, "2024-03-02 08:30:00"}, // wrapped: 132 later
        {1000, 180, 2000, 0x8E, 1000 * 8, 180 * 8, 820, "2024-03-01 10:30:00"},   // 2000 not wrapped: 820 held
        {480, 180, -5, 0x8E, 480 * 8, 180 * 8, 0, "2024-03-01 10:30:00"},
    };
    for (const auto& t : cases) {
        Decoding d;
        Logger logger;
        logger.U16(at::kEnd, t.end);
        logger.U16(at::kMark, t.mark);
        logger.U16(at::kCount, static_cast<uint16_t>(t.count));
        logger.config[at::kStatus] = t.status;
        ASSERT_TRUE(d.Decode(logger)) << t.end;
        EXPECT_EQ(d.state.endBits, t.endBits) << t.end;
        EXPECT_EQ(d.state.markBits, t.markBits) << t.end;
        EXPECT_EQ(d.header.I32(12), t.kept) << t.end << " " << t.count;
        EXPECT_EQ(d.header.Time(20), t.first) << t.end << " " << t.count;
        EXPECT_EQ(d.header.Time(36), "2024-03-01 10:30:00");
    }
}

// The status record's form goes by its size: 264 bytes or more the long form (the name at 196, the word at 260
// cleared), else the short one (the name at 100, the word at 164 cleared where the record holds it).
TEST(Type13Decode, StatusRecordFormBySize) {
    const struct {
        uint32_t size;
        uint32_t name;
        uint32_t cleared;
    } cases[] = {{264, 196, 260}, {300, 196, 260}, {263, 100, 164}, {168, 100, 164}, {167, 100, 0}};
    for (const auto& t : cases) {
        Decoding d;
        Rec status(t.size);
        std::memset(status.bytes.data() + 4, 0xEE, t.size - 4);
        platform::StoreLE32(status.bytes.data(), t.size);
        d.request.information = status.get();
        ASSERT_TRUE(d.Decode(Logger())) << t.size;
        EXPECT_EQ(status.Text(t.name).rfind("SE-UG-", 0), 0u) << t.size;
        const uint32_t other = t.name == 196 ? 100 : 196;
        if (other + 1 < t.size) {
            EXPECT_EQ(status.bytes[other], 0) << t.size;
        }
        if (t.cleared != 0) {
            EXPECT_EQ(status.U32(t.cleared), 0u) << t.size;
        }
        EXPECT_EQ(status.U32(4), 13u);
    }
}

// The thresholds come out in the scale the caller asks for and are held within the channel's range.
TEST(Type13Decode, ThresholdsHeldInsideTheRange) {
    const struct {
        uint8_t first;  // item 7
        uint8_t second; // item 8
        uint8_t status;
        uint16_t asked;
        double low;
        double high;
        double rangeLow;
        double rangeHigh;
    } cases[] = {
        {96, 108, 0x8E, 0, 4.0, 10.0, -40.0, 72.0},
        {0, 255, 0x8E, kScaleCelsius, -40.0, 72.0, -40.0, 72.0}, // -44 and 83.5 held in
        {96, 108, 0x8E, kScaleFahrenheit, 39.2, 50.0, -40.0, 161.6},
        {80, 90, 0x0E, kScaleFahrenheit, 32.0, 42.0, -40.0, 161.6}, // a Fahrenheit logger: count - 48
        {255, 0, 0x0E, kScaleFahrenheit, 161.6, -40.0, -40.0, 161.6},
    };
    for (const auto& t : cases) {
        Decoding d;
        Logger logger;
        logger.config[at::kFirst] = t.first;
        logger.config[at::kSecond] = t.second;
        logger.config[at::kStatus] = t.status;
        d.channel.SetU16(kEntry + 2, t.asked);
        ASSERT_TRUE(d.Decode(logger));
        EXPECT_NEAR(d.channel.F64(kEntry + 20), t.low, 1e-5) << int{t.first};
        EXPECT_NEAR(d.channel.F64(kEntry + 28), t.high, 1e-5) << int{t.second};
        EXPECT_NEAR(d.channel.F64(kEntry + 76), t.rangeLow, 1e-5);
        EXPECT_NEAR(d.channel.F64(kEntry + 84), t.rangeHigh, 1e-5);
        EXPECT_EQ(d.channel.I16(1794), (t.status & 0x80) != 0 ? kScaleCelsius : kScaleFahrenheit);
    }
}

// The caller's readings record (a KxReadingsRecord of 48 bytes): its size, scale words and two array pointers
// stay; the library's bytes are cleared and filled by the layout; the scale is the one the channel takes.
TEST(Type13Decode, ReadingsRecordKeepsTheCallersFields) {
    const struct {
        uint16_t layout;
        uint32_t mask;
        uint16_t asked;
        uint16_t scale;
    } cases[] = {
        {0, 1, kScaleFahrenheit, kScaleFahrenheit},
        {1, 1, kScaleKelvin, kScaleKelvin},
        {2, 1, kScaleFahrenheit, kScaleFahrenheit},
        {0, 1, 4, kScaleCelsius},    // %RH: the channel's own
        {2, 0, kScaleFahrenheit, 0}, // no channel named
        {1, 2, kScaleFahrenheit, 0}, // channel 1: none
    };
    for (const auto& t : cases) {
        Decoding d;
        Rec readings(48);
        std::memset(readings.bytes.data() + 4, 0xEE, 44);
        const uint32_t scaleAt = t.layout == 2 ? 8 : 12;
        readings.SetU16(scaleAt, t.asked);
        Bytes values(64);
        void* pointers[2] = {values.data(), values.data() + 8};
        std::memcpy(readings.bytes.data() + 32, pointers, sizeof pointers);
        d.request.status = readings.get();
        d.request.statusLayout = t.layout;
        d.request.channelMask = t.mask;
        ASSERT_TRUE(d.Decode(Logger()));
        void* kept[2] = {};
        std::memcpy(kept, readings.bytes.data() + 32, sizeof kept);
        EXPECT_EQ(kept[0], pointers[0]) << t.layout;
        EXPECT_EQ(kept[1], pointers[1]) << t.layout;
        EXPECT_EQ(readings.U32(0), 48u);
        EXPECT_EQ(readings.U16(scaleAt), t.scale) << t.layout << " " << t.asked;
        EXPECT_EQ(readings.U32(4), 300u);
        if (t.layout == 2) {
            EXPECT_EQ(readings.Time(10), "2024-03-01 10:30:00");
            EXPECT_EQ(readings.I32(26), 0);
            EXPECT_EQ(readings.I32(28), 0); // the library's bytes cleared
        } else {
            EXPECT_EQ(readings.U32(8), 600u);
            EXPECT_EQ(readings.Time(16), "2024-03-01 10:30:00");
        }
    }
}

// The information record: the uses left (-1 when unlimited), item 10 counted as one instance, item 13 only in a
// record of 34 bytes.
TEST(Type13Decode, InfoRecordUsesAndMarks) {
    const struct {
        uint8_t uses;
        int16_t count;
        uint8_t item10;
        uint32_t size;
        int16_t left;
        int16_t marks;
        int32_t offset;
        int16_t item13;
    } cases[] = {
        {0x85, 300, 200, 34, 4, 1, 20, 7}, {0x85, 0, 0, 34, 5, 0, 0, 7},      {0x05, 300, 181, 34, -1, 1, 1, 7},
        {0x80, 300, 180, 34, 0, 0, 0, 7},  {0x85, 300, 255, 32, 4, 1, 75, 0},
    };
    for (const auto& t : cases) {
        Decoding d;
        Logger logger;
        logger.config[at::kUses] = t.uses;
        logger.U16(at::kCount, static_cast<uint16_t>(t.count));
        logger.config[at::kItem10] = t.item10;
        logger.config[at::kItem10 + 1] = 0x99; // not item 10's
        Rec info(t.size);
        d.request.display = info.get();
        ASSERT_TRUE(d.Decode(logger));
        EXPECT_EQ(info.I16(12), t.left) << std::hex << int{t.uses};
        EXPECT_EQ(info.I16(14), t.marks) << int{t.item10};
        EXPECT_EQ(info.I32(16), t.offset) << int{t.item10};
        if (t.size >= 34) {
            EXPECT_EQ(info.I16(32), t.item13);
        }
        // Used up: the settings record says so.
        EXPECT_EQ((d.settings.U16(28) & 4) != 0, (t.uses & 0x80) != 0 && t.left == 0);
    }
}

// What the decode takes from a memory image (a data file, the device's read side) is what it takes from the
// replies themselves.
TEST(Type13Decode, MemoryImageDecodesAsTheReplies) {
    Decoding fromReplies;
    ASSERT_TRUE(fromReplies.Decode(Logger()));
    Decoding fromImage;
    const Logger logger;
    DeviceMemory image;
    for (uint32_t a : {144u, 160u}) {
        ByteBuffer page;
        page.areaKind = 3;
        page.address = a;
        page.regionLength = 8;
        page.SetLength(8);
        std::memcpy(page.Data(), &logger.registers[a], 8);
        ASSERT_TRUE(image.StoreBlock(page));
    }
    ByteBuffer config;
    config.areaKind = 4;
    config.regionLength = 64;
    config.SetLength(64);
    std::memcpy(config.Data(), logger.config.data(), 64);
    ASSERT_TRUE(image.StoreBlock(config));
    ASSERT_TRUE(fromImage.model.DecodeImage(&fromImage.request, image));
    EXPECT_EQ(fromImage.status.bytes, fromReplies.status.bytes);
    EXPECT_EQ(fromImage.settings.bytes, fromReplies.settings.bytes);
    EXPECT_EQ(fromImage.header.bytes, fromReplies.header.bytes);
    EXPECT_EQ(fromImage.channel.bytes, fromReplies.channel.bytes);
    EXPECT_EQ(fromImage.info.bytes, fromReplies.info.bytes);
}

// Damaged input: blocks that reach past their image are cut at its end, replies whose header byte says no data
// are left out, and a configuration without the end address, or a request without a state, is refused.
TEST(Type13Decode, DamagedBlocksNeverReachPastTheImages) {
    {
        Decoding d;
        BlockList blocks = Replies(Logger());
        const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        blocks.AppendBlock(Reply(3, 250, junk, 8));
        blocks.AppendBlock(Reply(3, 300, junk, 8));
        blocks.AppendBlock(Reply(4, 60, junk, 8));
        blocks.AppendBlock(Reply(4, 5000, junk, 8));
        ByteBuffer longer = Reply(4, 56, junk, 8);
        longer.regionLength = 0; // the whole block, header and sum taken as data
        blocks.AppendBlock(longer);
        ASSERT_TRUE(d.model.DecodeBlocks(d.request, blocks));
        EXPECT_EQ(d.info.I16(32), static_cast<int16_t>(0x0807)); // bytes 62 and 63 of the last block
    }
    {
        // A reply whose header byte lacks 0x90 is no data: the configuration's last page stays as the
        // logger's.
        Decoding d;
        BlockList blocks = Replies(Logger());
        const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        blocks.AppendBlock(Reply(4, 56, junk, 8, 0x8B));
        blocks.AppendBlock(Reply(4, 56, junk, 8, 0x1B));
        ASSERT_TRUE(d.model.DecodeBlocks(d.request, blocks));
        EXPECT_EQ(d.info.I16(32), 7);
    }
    {
        // No configuration page with the end address.
        Decoding d;
        BlockList blocks;
        Logger logger;
        for (uint32_t a : {0u, 8u, 16u, 32u, 40u, 48u, 56u}) {
            blocks.AppendBlock(Reply(4, a, &logger.config[a], 8));
        }
        EXPECT_FALSE(d.model.DecodeBlocks(d.request, blocks));
        EXPECT_EQ(d.Error(), kErrorObjectMissing);
    }
    {
        Decoding d;
        d.request.state = nullptr;
        EXPECT_FALSE(d.Decode(Logger()));
        EXPECT_EQ(d.Error(), kErrorObjectMissing);
    }
    {
        // Nothing at all, and null records everywhere: no crash.
        Decoding d;
        InformationRequest bare;
        bare.state = &d.state;
        DeviceMemory empty;
        EXPECT_FALSE(d.model.DecodeImage(&bare, empty));
        EXPECT_FALSE(d.model.DecodeImage(nullptr, empty));
        ASSERT_TRUE(d.model.DecodeBlocks(bare, Replies(Logger())));
    }
}

} // namespace
} // namespace kx
