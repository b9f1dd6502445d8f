#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionParameters.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "core/models/DeviceMemory.h"
#include "devices/loggers/type13/Type13Model.h"
#include "devices/loggers/type13/Type13State.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"
#include "tests/support/ScopedConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// The encode of a type-13/14 configuration: a logger's configuration bytes written out by hand (the places
// below), decoded into the records as a caller gets them, changed where a test says, and encoded into the
// writes; the writes are read back as "region@address data" and laid over the bytes the logger held.
namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;
using Writes = std::vector<std::string>;
using kx::test::ScopedConnection;

// Places in the configuration bytes (region 4), one per item.
namespace at {
constexpr uint32_t kInterval = 16; // item 21
constexpr uint32_t kSecond = 17;   // item 8
constexpr uint32_t kFirst = 18;    // item 7
constexpr uint32_t kStart = 20;    // item 29
constexpr uint32_t kLimit = 23;    // item 25
constexpr uint32_t kCount = 25;    // item 24
constexpr uint32_t kStatus = 27;   // item 22
constexpr uint32_t kEnd = 28;      // item 12
constexpr uint32_t kMark = 30;     // item 15
constexpr uint32_t kSensor = 32;   // item 0
constexpr uint32_t kCounts = 33;   // items 5 and 6
constexpr uint32_t kResets = 36;   // items 32 and 33: 00 00 AA each
constexpr uint32_t kItem23 = 43;
constexpr uint32_t kDelay = 48;    // item 28
constexpr uint32_t kLayout = 49;   // item 37
constexpr uint32_t kUses = 50;     // items 18 (0x7F) and 19 (0x80)
constexpr uint32_t kZone = 51;     // items 34, 35, 36
constexpr uint32_t kSerial = 52;   // item 27
constexpr uint32_t kPassword = 56; // item 26
constexpr uint32_t kSpan = 58;     // item 30
constexpr uint32_t kItem10 = 60;
constexpr uint32_t kItem13 = 62;
} // namespace at

// 1 March 2024 12:00:00 UTC.
constexpr int64_t kNow = 1709294400;

// A logger configured and waiting for its delayed start: "Cold room", every 10 minutes, limit 1000, no readings
// (end and mark 180), status 0xAC (Celsius, armed, logging enabled, configured, not running), a delay of 90
// minutes, thresholds 96 and 108 (4.0 and 10.0 degrees Celsius), sensor flags 0x33 with counts 3 and 4, the
// resets of items 32 and 33, item 23 FF, layout 1, 5 uses (limited), zone UTC+1 recorded, serial VEDB033005,
// password 1234, span 1.5, item 13 = 7: what a configuration leaves, so that writing back its records changes
// nothing.
struct Logger {
    Bytes config = Bytes(64, 0);

    Logger() {
        std::memcpy(config.data(), "Cold room", 9);
        config[at::kInterval] = 10;
        config[at::kFirst] = 96;
        config[at::kSecond] = 108;
        U16(at::kLimit, 1000);
        config[at::kStatus] = 0xAC;
        U16(at::kEnd, 180);
        U16(at::kMark, 180);
        config[at::kSensor] = 0x33;
        config[at::kCounts] = 0x43;
        config[at::kResets + 2] = 0xAA;
        config[at::kResets + 5] = 0xAA;
        config[at::kItem23] = 0xFF;
        config[at::kDelay] = 90;
        config[at::kLayout] = 0x01;
        config[at::kUses] = 0x85;
        config[at::kZone] = 0x80 | 0x20 | 0x1E;
        const uint8_t serial[] = {0x05, 0x10, 0x02, 0x95};
        std::memcpy(&config[at::kSerial], serial, 4);
        config[at::kPassword] = 0x12;
        config[at::kPassword + 1] = 0x34;
        config[at::kSpan] = 15;
        U16(at::kItem13, 7);
    }
    void U16(uint32_t a, uint16_t v) {
        config[a] = static_cast<uint8_t>(v);
        config[a + 1] = static_cast<uint8_t>(v >> 8);
    }
    uint16_t Get16(uint32_t a) const { return static_cast<uint16_t>(config[a] | config[a + 1] << 8); }
};

ByteBuffer Region(uint32_t region, uint32_t address, const uint8_t* data, uint32_t n) {
    ByteBuffer block;
    block.areaKind = region;
    block.address = address;
    block.regionLength = n;
    block.SetLength(n);
    std::memcpy(block.Data(), data, n);
    return block;
}

// A read's result block as the read list leaves it: header byte, data, sum.
ByteBuffer Reply(uint32_t region, uint32_t address, const uint8_t* data, uint32_t n) {
    ByteBuffer block;
    block.areaKind = region;
    block.address = address;
    block.regionLength = n;
    block.prefixLengths = 1;
    block.SetLength(n + 2);
    block.Data()[0] = static_cast<uint8_t>(0x80 | (0x10 + n + 3));
    std::memcpy(block.Data() + 1, data, n);
    return block;
}

struct Rec {
    explicit Rec(uint32_t size) : bytes(size, 0) { platform::StoreLE32(bytes.data(), size); }
    void* get() { return bytes.data(); }
    uint16_t U16(uint32_t a) const { return platform::LoadLE16(&bytes.at(a + 1) - 1); }
    void SetU16(uint32_t a, uint16_t v) { platform::StoreLE16(&bytes.at(a + 1) - 1, v); }
    void SetU32(uint32_t a, uint32_t v) { platform::StoreLE32(&bytes.at(a + 3) - 3, v); }
    void SetF64(uint32_t a, double v) { platform::StoreLE64(&bytes.at(a + 7) - 7, std::bit_cast<uint64_t>(v)); }
    // year, month, day of week, day, hour, minute, second, millisecond
    void SetTime(uint32_t a, uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                 uint16_t second) {
        const uint16_t fields[8] = {year, month, 0, day, hour, minute, second, 0};
        for (uint32_t i = 0; i < 8; ++i) {
            SetU16(a + 2 * i, fields[i]);
        }
    }
    Bytes bytes;
};

constexpr uint32_t kEntry = 66 + 3 * 108; // the channel record's entry of channel type 8

// A type-13 model on a serial line with the device's read side attached and a device state, at kNow on a
// computer at UTC+1: the logger's bytes decoded into the records of an information request, ready to encode.
struct Encoding {
    explicit Encoding(const Logger& held = Logger(), bool serial = true)
        : logger(held), model(connection.get()), state(connection.get()), clock(kNow), useClock(clock) {
        clock.SetZone(-60);
        if (serial) {
            connection->parameters.kind = kConnectionKindSerial;
        }
        model.AttachReadSide(&readSide);
        request.about = about.get();
        request.information = status.get();
        request.memory = settings.get();
        request.download = header.get();
        request.channels = channels;
        request.channelCount = 1;
        request.timing = option.get();
        request.display = info.get();
        request.state = &state;
        EXPECT_TRUE(readSide.StoreBlock(Region(4, 0, logger.config.data(), 64)));
        BlockList replies;
        const uint8_t identity[8] = {0x00, logger.config[at::kStatus], 0x00, 0x00, 0x00, 0x00, 0x11, 0x00};
        replies.AppendBlock(Reply(3, 160, identity, 8));
        for (uint32_t a = 0; a < 64; a += 8) {
            replies.AppendBlock(Reply(4, a, &logger.config[a], 8));
        }
        EXPECT_TRUE(model.DecodeBlocks(request, replies)) << std::hex << Error();
    }
    // Only the records given.
    void Only(std::initializer_list<void**> kept) {
        void** all[] = {&request.about,    &request.information, &request.memory,
                        &request.download, &request.timing,      &request.display};
        for (void** slot : all) {
            if (std::find(kept.begin(), kept.end(), slot) == kept.end()) {
                *slot = nullptr;
            }
        }
        request.channels = nullptr;
        request.channelCount = 0;
    }
    bool Encode() { return model.EncodeConfiguration(lists, &request, written); }
    uint32_t Error() const { return PendingError(connection.get()); }

    // Each write as "region@address data".
    Writes Sent() const {
        Writes out;
        for (const ByteBuffer& block : *lists.List(BlockListSet::kRequests)) {
            const uint8_t* d = block.Data();
            std::string text = std::to_string(block.areaKind) + "@" + std::to_string(block.address);
            for (uint32_t i = 4; i < block.Length(); ++i) {
                char byte[4];
                std::snprintf(byte, sizeof byte, " %02X", d[i]);
                text += byte;
            }
            out.push_back(text);
        }
        return out;
    }
    // The configuration as the logger holds it after the writes.
    Logger After() const {
        Logger after = logger;
        for (const ByteBuffer& block : *lists.List(BlockListSet::kRequests)) {
            const uint8_t* d = block.Data();
            for (uint32_t i = 0; block.areaKind == 4 && i < d[3] && block.address + i < 64; ++i) {
                after.config[block.address + i] = d[4 + i];
            }
        }
        return after;
    }

    Logger logger;
    ScopedConnection connection;
    Type13Model model;
    Type13State state;
    platform::FakeWallClock clock;
    platform::ScopedWallClock useClock;
    TransferBuffer readSide;
    DeviceMemory written;
    BlockListSet lists;
    Rec about{152}, status{264}, settings{74}, header{56}, channel{1876}, option{106}, info{34};
    void* channels[1] = {channel.get()};
    InformationRequest request;
};

// The writes that stop the logger (status byte with its scale and running bits, the control register) and
// restart it with the status byte given.
Writes Restart(const std::string& status, const Writes& between = {}) {
    Writes writes = {"4@27 82", "3@164 00"};
    writes.insert(writes.end(), between.begin(), between.end());
    writes.push_back("4@27 " + status);
    writes.push_back("3@164 00");
    return writes;
}

// Writing back the records of a decode changes no configuration byte: the delayed start, the thresholds in
// whatever scale the caller reads them, the use count and item 10 come back as they were.
TEST(Type13Encode, UnchangedRecordsWriteNoConfiguration) {
    for (uint16_t scale : {uint16_t{0}, kScaleCelsius, kScaleFahrenheit, kScaleKelvin}) {
        Logger logger;
        Encoding e(logger);
        e.channel.SetU16(kEntry + 2, scale);
        ASSERT_TRUE(e.model.DecodeBlocks(e.request, [&] {
            BlockList replies;
            for (uint32_t a = 0; a < 64; a += 8) {
                replies.AppendBlock(Reply(4, a, &logger.config[a], 8));
            }
            return replies;
        }()));
        ASSERT_TRUE(e.Encode()) << std::hex << e.Error();
        EXPECT_EQ(e.Sent(), Restart("AC")) << scale;
        EXPECT_EQ(e.state.useCount, 5);
        EXPECT_EQ(e.state.flagWord & kType13UsesLimited, kType13UsesLimited);
    }
    // The information record alone, on a logger whose item 10 lies above 180: item 10 stays.
    Logger marked;
    marked.config[at::kItem10] = 200;
    Encoding e(marked);
    e.Only({&e.request.display});
    ASSERT_TRUE(e.Encode()) << std::hex << e.Error();
    EXPECT_EQ(e.Sent(), Restart("AC"));
}

// The password goes only when one was set through the library: a password the decode could not read (a nibble
// from A to E) stays on the logger through a write that did not ask for it; a pending one is written and the
// pending mark cleared.
TEST(Type13Encode, ThePasswordOnlyWhenSet) {
    Logger damaged;
    damaged.config[at::kPassword] = 0x1A;
    damaged.config[at::kPassword + 1] = 0x00;
    Encoding kept(damaged);
    EXPECT_STREQ(kept.state.passwordText, "");
    ASSERT_TRUE(kept.Encode()) << std::hex << kept.Error();
    EXPECT_EQ(kept.Sent(), Restart("AC"));

    Encoding set(damaged);
    std::strcpy(set.state.passwordText, "98");
    set.state.flagWord |= kType13PasswordPending;
    ASSERT_TRUE(set.Encode()) << std::hex << set.Error();
    EXPECT_EQ(set.Sent(), Restart("AC", {"4@56 98 FF"}));
    EXPECT_EQ(set.state.flagWord & kType13PasswordPending, 0u);
}

// Only the status byte differs (the start disarmed): its two writes and the two control writes, and the clock
// write when the status record asks for a clock mode (the zone the logger holds is the computer's).
TEST(Type13Encode, OnlyTheStatusByteDiffers) {
    for (uint16_t mode : {0, 1, 2, 3}) {
        Encoding e;
        e.settings.SetU16(24, 8);
        e.status.SetU16(24, static_cast<uint16_t>(e.status.U16(24) | mode << 4));
        e.status.SetTime(28, 2024, 3, 1, 12, 0, 0);
        ASSERT_TRUE(e.Encode()) << std::hex << e.Error();
        const Writes clock = mode != 0 ? Writes{"3@144 00 00 00 00 00"} : Writes{};
        EXPECT_EQ(e.Sent(), Restart("8C", clock)) << mode;
    }
}

// A change at 25-28 writes 25-26 as one block and 28 as another: address 27 only by the status writes.
TEST(Type13Encode, ChangedBytesAroundTheStatusByte) {
    Encoding e;
    Logger wrote = e.logger;
    wrote.config[25] = 0x11;
    wrote.config[26] = 0x22;
    wrote.config[27] = 0xB3; // the same scale
    wrote.config[28] = 0x44;
    ASSERT_TRUE(e.written.StoreBlock(Region(4, 0, wrote.config.data(), 64)));
    ASSERT_TRUE(e.Encode()) << std::hex << e.Error();
    EXPECT_EQ(e.Sent(), Restart("AC", {"4@25 00 00", "4@28 B4"}));

    // Runs of changes: cut at 8 bytes, at the 16-byte page, before address 27; trailing equal bytes left out.
    Encoding f;
    Logger old = f.logger;
    for (uint32_t a : {0u, 7u, 9u, 15u, 16u, 20u, 22u, 26u, 40u, 47u, 48u, 63u}) {
        old.config[a] ^= 0xFF;
    }
    ASSERT_TRUE(f.written.StoreBlock(Region(4, 0, old.config.data(), 64)));
    ASSERT_TRUE(f.Encode()) << std::hex << f.Error();
    const Writes sent = f.Sent();
    const Writes expected = {"4@0 43 6F 6C 64 20 72 6F 6F",
                             "4@9 00 00 00 00 00 00 00",
                             "4@16 0A 6C 60 00 00 00 00",
                             "4@26 00",
                             "4@40 00 AA 00 FF 00 00 00 00",
                             "4@48 5A",
                             "4@63 00"};
    ASSERT_EQ(sent.size(), expected.size() + 4) << ::testing::PrintToString(sent);
    EXPECT_EQ(Writes(sent.begin() + 2, sent.end() - 2), expected);
}

// The interval in whole minutes from 1 to 255.
TEST(Type13Encode, IntervalInMinutes) {
    const struct {
        uint32_t seconds;
        uint8_t minutes;
    } cases[] = {{30, 1}, {0, 1}, {59, 1}, {60, 1}, {600, 10}, {3600, 60}, {15300, 255}, {20000, 255}};
    for (const auto& t : cases) {
        Encoding e;
        e.settings.SetU32(20, t.seconds);
        ASSERT_TRUE(e.Encode());
        EXPECT_EQ(e.After().config[at::kInterval], t.minutes) << t.seconds;
    }
}

// The readings limit: from a percentage (1868 unless strictly between 0 and 100) or a count (1868 for 0 or
// more than the memory holds).
TEST(Type13Encode, ReadingsLimit) {
    const struct {
        bool percentage;
        double percent;
        uint32_t count;
        uint16_t limit;
    } cases[] = {
        {true, 50.0, 0, 934},     {true, 100.0, 0, 1868},   {true, 0.0, 0, 1868},    {true, 99.99, 0, 1867},
        {true, -5.0, 0, 1868},    {true, 1.0, 500, 18},     {false, 50.0, 500, 500}, {false, 0.0, 0, 1868},
        {false, 0.0, 1868, 1868}, {false, 0.0, 5000, 1868},
    };
    for (const auto& t : cases) {
        Encoding e;
        e.settings.SetU16(28, static_cast<uint16_t>(e.settings.U16(28) | (t.percentage ? 0x20 : 0)));
        e.settings.SetF64(66, t.percent);
        e.settings.SetU32(30, t.count);
        ASSERT_TRUE(e.Encode());
        EXPECT_EQ(e.After().Get16(at::kLimit), t.limit) << t.percent << " " << t.count;
    }
}

// The start: a delay in whole minutes (one more for a second, at most 255) and the start armed; at once; or
// not armed.
TEST(Type13Encode, StartModeAndDelay) {
    const struct {
        uint16_t mode;
        uint16_t day, hour, minute, second;
        uint8_t delay;
        uint8_t status;
    } cases[] = {
        {32, 1, 0, 0, 1, 255, 0xAC}, {32, 0, 1, 30, 0, 90, 0xAC}, {32, 0, 0, 5, 1, 6, 0xAC},  {32, 0, 0, 0, 0, 0, 0xAC},
        {4, 0, 0, 5, 0, 0, 0xAC},    {8, 0, 0, 5, 0, 90, 0x8C},   {16, 0, 0, 5, 0, 90, 0xAC},
    };
    for (const auto& t : cases) {
        Encoding e;
        e.settings.SetU16(24, t.mode);
        e.settings.SetTime(38, 0, 0, t.day, t.hour, t.minute, t.second);
        ASSERT_TRUE(e.Encode());
        const Logger after = e.After();
        EXPECT_EQ(after.config[at::kDelay], t.delay) << t.mode << " " << t.day << " " << t.second;
        EXPECT_EQ(after.config[at::kStatus], t.status) << t.mode;
    }
}

// A fresh run: the readings memory starts empty, logging is enabled only when asked for.
TEST(Type13Encode, SettingsStartAFreshRun) {
    Logger running;
    running.config[at::kStatus] = 0xCE; // running, wrapped
    running.U16(at::kCount, 2000);
    running.U16(at::kEnd, 1000);
    running.U16(at::kMark, 180);
    running.config[at::kStart] = 0x12;
    running.config[at::kItem23] = 0x00;
    running.config[at::kResets] = 0x55;
    running.config[at::kUses] = 0x05; // not limited
    running.config[at::kDelay] = 0;
    {
        Encoding e(running);
        ASSERT_TRUE(e.Encode()) << std::hex << e.Error();
        const Logger after = e.After();
        EXPECT_EQ(after.Get16(at::kCount), 0);
        EXPECT_EQ(after.Get16(at::kEnd), 180);
        EXPECT_EQ(after.Get16(at::kMark), 180);
        EXPECT_EQ(after.config[at::kStart], 0);
        EXPECT_EQ(after.config[at::kItem23], 0xFF);
        EXPECT_EQ(after.config[at::kResets], 0);
        EXPECT_EQ(after.config[at::kResets + 2], 0xAA);
        EXPECT_EQ(after.Get16(at::kItem13), 8); // a configuration with readings held
        // A running logger decodes as not waiting to run: the settings ask for no logging; the start stays at
        // once (armed).
        EXPECT_EQ(after.config[at::kStatus], 0xA4);
    }
    {
        Encoding e(running);
        e.settings.SetU16(28, 0x0002);
        ASSERT_TRUE(e.Encode()) << std::hex << e.Error();
        EXPECT_EQ(e.After().config[at::kStatus], 0xAC);
    }
}

// The clock mode of the status record: the model takes the logger's time from the computer's local time, its
// UTC time, or a time given, on a serial line; the zone items take the computer's zone.
TEST(Type13Encode, ClockModeSetsTheLoggersTime) {
    const struct {
        uint16_t mode;
        bool serial;
        uint16_t hour; // of the status record's time, 1 March 2024
        uint16_t timeMode;
        int32_t offset;
    } cases[] = {
        {1, true, 0, 1, 3600},   {2, true, 0, 2, 0},   {3, true, 13, 3, 3600},
        {3, true, 11, 3, -3600}, {3, false, 13, 0, 0},
    };
    for (const auto& t : cases) {
        Encoding e(Logger(), t.serial);
        e.status.SetU16(24, static_cast<uint16_t>(t.mode << 4));
        e.status.SetTime(28, 2024, 3, 1, t.hour, 0, 0);
        ASSERT_TRUE(e.Encode());
        EXPECT_EQ(e.model.TimeMode(), t.timeMode) << t.mode << " " << t.hour;
        EXPECT_EQ(e.model.ClockOffset(), t.offset) << t.mode << " " << t.hour;
        EXPECT_EQ(e.Sent()[e.Sent().size() - 3], "3@144 00 00 00 00 00");
    }
    // A computer at UTC-5 in summer: 10 half hours of standard bias, daylight saving.
    Encoding e;
    e.clock.SetZone(300, 60);
    e.status.SetU16(24, 0x10);
    ASSERT_TRUE(e.Encode());
    EXPECT_EQ(e.After().config[at::kZone], 0x80 | 0x40 | 10);
}

// A time given as far off as the clock offset reaches (2^31 seconds behind to 2^31 - 1 ahead of kNow) is taken;
// one a second further is refused, nothing queued and the model's clock as it was, where it was held at the
// offset's end and the logger set to a time other than the one asked for.
TEST(Type13Encode, AGivenClockBeyondTheOffsetsReachIsRefused) {
    const struct {
        const char* name;
        uint16_t year, month, day, hour, minute, second;
        bool taken;
        int32_t offset;
    } cases[] = {
        {"the furthest ahead", 2092, 3, 19, 15, 14, 7, true, INT32_MAX},
        {"a second past the furthest ahead", 2092, 3, 19, 15, 14, 8, false, 0},
        {"the furthest behind", 1956, 2, 12, 8, 45, 52, true, INT32_MIN},
        {"a second past the furthest behind", 1956, 2, 12, 8, 45, 51, false, 0},
        {"no time given", 0, 0, 0, 0, 0, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Encoding e;
        e.model.SetTimeMode(Type13Model::kTimeLocal);
        e.model.SetClockOffset(77);
        e.status.SetU16(24, 3 << 4);
        e.status.SetTime(28, c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(e.Encode(), c.taken) << std::hex << e.Error();
        if (c.taken) {
            EXPECT_EQ(e.model.TimeMode(), Type13Model::kTimeGiven);
            EXPECT_EQ(e.model.ClockOffset(), c.offset);
            continue;
        }
        EXPECT_EQ(e.Error(), kErrorInvalidItem) << std::hex << e.Error();
        EXPECT_TRUE(e.Sent().empty());
        EXPECT_EQ(e.model.TimeMode(), Type13Model::kTimeLocal);
        EXPECT_EQ(e.model.ClockOffset(), 77);
    }
}

// The use count: none (-1) lifts the limit; a count above 127 is kept at 127; a count of 0 while readings are
// held refuses the configuration before anything is queued.
TEST(Type13Encode, UseCount) {
    const struct {
        int16_t uses;
        int16_t readings;
        bool accepted;
        uint8_t usesByte;
        int16_t item13;
    } cases[] = {
        {-1, 0, true, 0x00, 7}, {200, 0, true, 0xFF, 7}, {127, 0, true, 0xFF, 7},
        {0, 0, true, 0x80, 7},  {3, 300, true, 0x83, 8}, {0, 300, false, 0x85, 7},
    };
    for (const auto& t : cases) {
        Logger logger;
        logger.U16(at::kCount, static_cast<uint16_t>(t.readings));
        logger.U16(at::kEnd, static_cast<uint16_t>(180 + t.readings));
        Encoding e(logger);
        Rec info(34);
        info.SetU16(12, static_cast<uint16_t>(t.uses));
        e.request.display = info.get();
        const uint32_t flagWord = e.state.flagWord;
        EXPECT_EQ(e.Encode(), t.accepted) << t.uses;
        if (!t.accepted) {
            EXPECT_EQ(e.Error(), kErrorFamilyRecordCheck);
            EXPECT_EQ(e.lists.Requests().Size(), 0u);
            EXPECT_EQ(e.lists.Replies().Size(), 0u);
            EXPECT_EQ(e.lists.Expected().Size(), 0u);
            EXPECT_EQ(e.state.flagWord, flagWord);
            continue;
        }
        EXPECT_EQ(e.After().config[at::kUses], t.usesByte) << t.uses;
        EXPECT_EQ(e.After().Get16(at::kItem13), static_cast<uint16_t>(t.item13)) << t.uses;
        EXPECT_EQ(e.state.useCount, t.uses < 0 ? 0 : std::min<int16_t>(t.uses, 127));
    }
}

// Item 10 counted as one instance against the information record's count.
TEST(Type13Encode, Item10AgainstTheRecordsCount) {
    const struct {
        uint8_t item10;
        uint16_t count;
        uint8_t after;
    } cases[] = {{200, 1, 200}, {200, 0, 0}, {0, 1, 0xE0}, {0, 0, 0}, {180, 0, 180}, {181, 2, 0xE0}};
    for (const auto& t : cases) {
        Logger logger;
        logger.config[at::kItem10] = t.item10;
        logger.U16(at::kEnd, 480);
        Encoding e(logger);
        Rec info(34);
        info.SetU16(12, 0xFFFF);
        info.SetU16(14, t.count);
        e.request.display = info.get();
        e.request.memory = nullptr;
        ASSERT_TRUE(e.Encode());
        EXPECT_EQ(e.After().config[at::kItem10], t.after) << int{t.item10} << " " << t.count;
    }
}

// A scale change rewrites the conversion table at 64-179 in blocks of at most 8 bytes after the configuration,
// and the thresholds and span go into the new scale.
TEST(Type13Encode, ScaleChangeRewritesTheTable) {
    Encoding e;
    e.channel.SetU16(1794, kScaleFahrenheit);
    ASSERT_TRUE(e.Encode()) << std::hex << e.Error();
    const Writes sent = e.Sent();
    const Logger after = e.After();
    EXPECT_EQ(after.config[at::kStatus], 0x2C);
    EXPECT_EQ(after.config[at::kFirst], 87);  // 4.0 C = 39.2 F, + 48
    EXPECT_EQ(after.config[at::kSecond], 98); // 10.0 C = 50 F
    EXPECT_EQ(after.config[at::kSpan], 27);   // 1.5 C = 2.7 F

    std::unique_ptr<Channel> fahrenheit = ChannelFactory(e.connection.get(), kChannelTemperature, 12);
    ASSERT_TRUE(fahrenheit);
    const uint16_t encoding = kScaleFahrenheit;
    fahrenheit->PutSetting(7, &encoding);
    uint8_t table[116] = {};
    uint32_t size = sizeof table;
    ASSERT_TRUE(fahrenheit->BuildDisplayTable(table, size, 0));
    Bytes expected(table, table + 116);

    Bytes sentTable;
    uint32_t next = 64;
    size_t blocks = 0;
    size_t firstTable = sent.size();
    for (size_t i = 0; i < e.lists.Requests().Size(); ++i) {
        const ByteBuffer& block = e.lists.Requests()[i];
        if (block.areaKind != 4 || block.address < 64) {
            continue;
        }
        firstTable = std::min(firstTable, i);
        EXPECT_EQ(block.address, next);
        EXPECT_LE(block.Data()[3], 8);
        sentTable.insert(sentTable.end(), block.Data() + 4, block.Data() + 4 + block.Data()[3]);
        next += block.Data()[3];
        ++blocks;
    }
    EXPECT_EQ(sentTable, expected);
    EXPECT_EQ(blocks, 15u);
    // After the configuration bytes, before the closing status and control writes.
    EXPECT_EQ(sent[firstTable - 1].rfind("4@", 0), 0u);
    EXPECT_NE(sent[firstTable - 1], "4@27 82");
    EXPECT_EQ(sent[firstTable + blocks], "4@27 2C");
    // The channel keeps the logger's scale as it was read.
    EXPECT_EQ(e.state.GetChannel()->GetSetting7(), kScaleCelsius);
}

// Missing pieces: no configuration as read (0x20000029), a channel record without the channel of an information
// read (0x2000001A); nothing is queued.
TEST(Type13Encode, RefusedWithoutWhatItEncodesAgainst) {
    {
        Encoding e;
        e.readSide.Clear();
        EXPECT_FALSE(e.Encode());
        EXPECT_EQ(e.Error(), kErrorObjectMissing);
        EXPECT_EQ(e.lists.Requests().Size(), 0u);
    }
    {
        Encoding e;
        e.state.ClearFlags();
        EXPECT_FALSE(e.Encode());
        EXPECT_EQ(e.Error(), kErrorSensors);
        EXPECT_EQ(e.lists.Requests().Size(), 0u);
    }
    {
        Encoding e;
        EXPECT_FALSE(e.model.EncodeConfiguration(e.lists, nullptr, e.written));
        EXPECT_EQ(e.Error(), kErrorBadArgument);
    }
}

} // namespace
} // namespace kx
