#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DateTimeValue.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "devices/loggers/type4/Type4DeviceState.h"
#include "devices/loggers/type4/Type4Model.h"
#include "devices/loggers/type4/Type4Records.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"
#include "tests/library/devices/loggers/LoggerBlockTesting.h"
#include "tests/support/ScopedConnection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;
namespace st = type4records::status;
namespace se = type4records::settings;
namespace hd = type4records::header;
namespace in = type4records::info;

// 1 June 2026 12:00:00 UTC.
constexpr int64_t k2026 = 1780315200;

// A caller's record of `size` bytes with its size in front; exactly that many bytes, so that a read past
// its end is caught.
struct Record {
    explicit Record(uint32_t size) : bytes(size, 0) { platform::StoreLE32(bytes.data(), size); }
    void* get() { return bytes.data(); }
    void U16(uint32_t at, uint16_t v) { platform::StoreLE16(&bytes[at], v); }
    void U32(uint32_t at, uint32_t v) { platform::StoreLE32(&bytes[at], v); }
    void F64(uint32_t at, double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        platform::StoreLE64(&bytes[at], bits);
    }
    void Text(uint32_t at, const char* text) { std::memcpy(&bytes[at], text, std::strlen(text)); }
    void Date(uint32_t at, uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
              uint16_t second = 0) {
        const uint16_t fields[8] = {year, month, 0, day, hour, minute, second, 0};
        for (uint32_t i = 0; i < 8; ++i) {
            U16(at + 2 * i, fields[i]);
        }
    }
    Bytes bytes;
};

// A 2.1 configuration region (96 bytes) as the logger holds it, from the layout of version 2.1:
//   36 interval 10 minutes, 37-38 keep 2000 bytes, 44 option byte 0x01 (channel 0 logged), 59 year offset
//   31 (counts from 2021), 62-63 capacity 4000, 66-67 no password (FF FF), 73 time-zone present, UTC, no
//   daylight saving (0x80). Everything else 0.
Bytes Configuration21() {
    Bytes region(96, 0);
    region[36] = 0x0A;
    region[37] = 0x07;
    region[38] = 0xD0;
    region[44] = 0x01;
    region[59] = 31;
    region[62] = 0x0F;
    region[63] = 0xA0;
    region[66] = 0xFF;
    region[67] = 0xFF;
    region[73] = 0x80;
    return region;
}

// A 1.3 configuration region (60 bytes): 20 interval 10, 21-22 keep 1988, 28 option byte 0x01, 38 year
// offset 31, 42-43 no password, 50 time-zone present (0x80).
Bytes Configuration13() {
    Bytes region(60, 0);
    region[20] = 0x0A;
    region[21] = 0x07;
    region[22] = 0xC4;
    region[28] = 0x01;
    region[38] = 31;
    region[42] = 0xFF;
    region[43] = 0xFF;
    region[50] = 0x80;
    return region;
}

// A model of the version given with the device's read side attached and a state, at a fixed wall clock in UTC.
class Encoding {
public:
    Encoding(uint16_t major, uint16_t minor, int64_t now)
        : model(record_.get()), state(record_.get()), clock_(now), useClock_(clock_) {
        clock_.SetZone(0);
        model.SetVersion(major, minor);
        model.SetCapacityValue(major == 1 ? 0 : 4000);
        if (major == 1) {
            model.SetReadingsCapacity(0);
        }
        model.SetYearOffset(31);
        model.AttachReadSide(&readSide);
        state.SetWord(0, 2021);
        request.state = &state;
    }

    void Holds(const Bytes& region) {
        ASSERT_TRUE(readSide.StoreBlock(loggertest::MemoryBlock(Type4Model::kAreaMemory, 0, region)));
    }
    void HoldsKeyed(const Bytes& bytes) {
        ASSERT_TRUE(readSide.StoreBlock(loggertest::KeyedEntryBlock(Type4Model::kAreaKeyed, bytes)));
    }

    bool Run() {
        lists = std::make_unique<BlockListSet>();
        record_->errorCode = 0;
        return model.EncodeConfiguration(*lists, &request, writeImage);
    }
    std::vector<Bytes> Requests() const { return loggertest::RequestsOf(*lists); }
    // The start command: the first request.
    Bytes Start() const {
        const std::vector<Bytes> all = Requests();
        return all.empty() ? Bytes() : all[0];
    }
    uint32_t Error() const { return record_->errorCode; }
    platform::FakeWallClock& Clock() { return clock_; }

private:
    test::ScopedConnection record_;

public:
    Type4Model model;
    Type4DeviceState state;
    InformationRequest request;
    TransferBuffer readSide;
    DeviceMemory writeImage;
    std::unique_ptr<BlockListSet> lists;

private:
    platform::FakeWallClock clock_;
    platform::ScopedWallClock useClock_;
};

// The logging-settings record of a write: interval in seconds, reading bytes to keep, start flags, start mode.
Record Settings(uint32_t interval, uint32_t keep, uint16_t startFlags = 0, uint16_t startMode = se::kModeAtTime) {
    Record r(74);
    r.U32(se::kInterval, interval);
    r.U32(se::kKeep, keep);
    r.U16(se::kStartFlags, startFlags);
    r.U16(se::kStartMode, startMode);
    return r;
}

// The closing command as the logger takes it: F0, address 8, one byte, 0, the byte FF.
const Bytes kClose = {0xF0, 0x08, 0x01, 0x00, 0xFF};

TEST(Type4Encode, AnUnchangedConfigurationSendsOnlyTheStartAndTheClose) {
    Encoding e(2, 1, k2026);
    e.Holds(Configuration21());
    Record settings = Settings(600, 2000);
    e.request.memory = settings.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    // Start: clock bytes 1-4 left for the send, no delayed start, option byte 0x01, 10 minutes, 2000 bytes.
    const std::vector<Bytes> expected = {
        {0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x0A, 0x07, 0xD0},
        kClose,
    };
    EXPECT_EQ(e.Requests(), expected);
    ASSERT_EQ(e.lists->Requests().Size(), 2u);
    EXPECT_EQ(e.lists->Requests()[0].areaKind, Type4Model::kAreaKeyed);
    EXPECT_EQ(e.lists->Requests()[0].address, 0xE0u);
    // Each request has its reply and its expected reply at the same place: the start's echo, of which the
    // command byte must match, and the close's one byte.
    ASSERT_EQ(e.lists->Replies().Size(), 2u);
    ASSERT_EQ(e.lists->Expected().Size(), 2u);
    EXPECT_EQ(e.lists->Replies()[0].Length(), 12u);
    EXPECT_EQ(loggertest::Data(e.lists->Expected()[0]), Bytes{0xE0});
    EXPECT_EQ(loggertest::Data(e.lists->Expected()[1]), Bytes{0xF0});
    EXPECT_EQ(e.lists->Requests()[0].waitItems[0], Type4Model::kWaitClock);
    EXPECT_EQ(e.lists->Requests()[1].extraWait, 4500u);
    EXPECT_EQ(e.model.YearOffset(), 31u);
    // The region as the logger holds it is the write side's base.
    ByteBuffer base;
    base.areaKind = Type4Model::kAreaMemory;
    base.regionLength = 96;
    ASSERT_TRUE(e.writeImage.ReadBlock(base));
    EXPECT_EQ(loggertest::Data(base), Configuration21());
}

TEST(Type4Encode, ARefusedCapacityKeepsTheModelsOwnWhenTheRegionWasRead) {
    Encoding e(2, 1, k2026);
    e.Holds(Configuration21());
    Record information(264);
    information.U32(st::kCapacity, 3000);
    e.request.information = information.get();
    Record settings = Settings(600, 2000);
    settings.U32(se::kCapacity, 2500);
    e.request.memory = settings.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    EXPECT_EQ(e.model.ReadingsCapacity(), 4000u);
    // Nothing but the start and the close: item 26 stays 4000.
    EXPECT_EQ(e.Requests().size(), 2u);
}

TEST(Type4Encode, ChangedRunsAreCutAtTheWritePage) {
    Encoding e(2, 1, k2026);
    e.Holds(Configuration21());
    // Item 16 (16..31, reversed on 2.x), the serial (32..35), the interval (36): one changed stretch 16..36.
    Record information(264);
    information.Text(st::kDescription, "ABCDEFGHIJKLMNOP");
    information.Text(st::kSerial, "BB001002");
    e.request.information = information.get();
    Record settings = Settings(1200, 2000);
    e.request.memory = settings.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    const std::vector<Bytes> requests = e.Requests();
    ASSERT_EQ(requests.size(), 4u);
    // After the start: 16 bytes at 16 (the most one write carries), then 32..36 (the page of 32 ends at 64).
    const Bytes first = {0xE7, 0x12, 0x00, 0x10, 'P', 'O', 'N', 'M', 'L', 'K',
                         'J',  'I',  'H',  'G',  'F', 'E', 'D', 'C', 'B', 'A'};
    // The serial "BB001002" (first byte 1) and the interval: 32..36 in one write.
    EXPECT_EQ(requests[1], first);
    EXPECT_EQ(requests[2].size(), 4u + 5u);
    EXPECT_EQ(Bytes(requests[2].begin(), requests[2].begin() + 4), (Bytes{0xE7, 0x07, 0x00, 0x20}));
    EXPECT_EQ(requests[2].back(), 0x14); // 20 minutes
    EXPECT_EQ(requests[0][0], 0xE0);
    EXPECT_EQ(requests[0][9], 0x14);
    EXPECT_EQ(requests[3], kClose);
    // Each write is expected back as it was sent.
    ASSERT_EQ(e.lists->Replies().Size(), 4u);
    ASSERT_EQ(e.lists->Expected().Size(), 4u);
    EXPECT_EQ(loggertest::Data(e.lists->Expected()[1]), first);
}

TEST(Type4Encode, MajorOneWritesAtMostNineBytesWithinSixteen) {
    Encoding e(1, 3, k2026);
    e.Holds(Configuration13());
    // Item 16 at 0..15 on 1.3 (not reversed there): 0..8 and 9..15.
    Record information(264);
    information.Text(st::kDescription, "ABCDEFGHIJKLMNOP");
    e.request.information = information.get();
    Record settings = Settings(600, 1988);
    e.request.memory = settings.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    const std::vector<Bytes> requests = e.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1], (Bytes{0xE7, 0x0B, 0xA0, 0x00, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'}));
    EXPECT_EQ(requests[2], (Bytes{0xE7, 0x09, 0xA0, 0x09, 'J', 'K', 'L', 'M', 'N', 'O', 'P'}));
}

TEST(Type4Encode, WithoutARegionReadEveryByteIsWritten) {
    Encoding e(2, 1, k2026);
    Record information(264);
    information.U32(st::kCapacity, 4000);
    e.request.information = information.get();
    Record settings = Settings(600, 2000);
    settings.U32(se::kCapacity, 4000);
    e.request.memory = settings.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    const std::vector<Bytes> requests = e.Requests();
    // The start, six writes of 16 bytes over 0..95, and the close.
    ASSERT_EQ(requests.size(), 8u);
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(requests[i + 1].size(), 20u);
        EXPECT_EQ(requests[i + 1][1], 18u);
        EXPECT_EQ(requests[i + 1][3], 16u * i);
    }
}

TEST(Type4Encode, ACapacityRefusedWithoutARegionReadIsMemoryCorruption) {
    Encoding e(2, 1, k2026);
    Record information(264);
    information.U32(st::kCapacity, 3000);
    e.request.information = information.get();
    EXPECT_FALSE(e.Run());
    EXPECT_EQ(e.Error(), kErrorMemoryCorrupt);
    EXPECT_EQ(e.lists->Requests().Size(), 0u);
    EXPECT_EQ(e.model.ReadingsCapacity(), 4000u);
}

TEST(Type4Encode, IntervalIsKeptBetweenOneMinuteAnd255) {
    struct Case {
        uint32_t seconds;
        uint8_t minutes;
    };
    for (const Case c : {Case{30, 1}, Case{60, 1}, Case{600, 10}, Case{15300, 255}, Case{20000, 255}}) {
        SCOPED_TRACE(c.seconds);
        Encoding e(2, 1, k2026);
        e.Holds(Configuration21());
        Record settings = Settings(c.seconds, 2000);
        e.request.memory = settings.get();
        ASSERT_TRUE(e.Run()) << std::hex << e.Error();
        EXPECT_EQ(e.Start().at(9), c.minutes);
        const std::vector<Bytes> requests = e.Requests();
        if (c.minutes != 10) {
            // Item 23 at 36 follows.
            ASSERT_EQ(requests.size(), 3u);
            EXPECT_EQ(requests[1], (Bytes{0xE7, 0x03, 0x00, 0x24, c.minutes}));
        } else {
            EXPECT_EQ(requests.size(), 2u);
        }
    }
}

TEST(Type4Encode, BytesToKeepByFillLevel) {
    struct Case {
        double level;
        uint16_t keep;
    };
    for (const Case c : {Case{50.0, 2000}, Case{100.0, 4000}, Case{150.0, 4000}, Case{0.0, 1}, Case{25.0, 1000}}) {
        SCOPED_TRACE(c.level);
        Encoding e(2, 1, k2026);
        e.Holds(Configuration21());
        Record settings = Settings(600, 7, 0x0020);
        settings.F64(se::kPercentage, c.level);
        e.request.memory = settings.get();
        ASSERT_TRUE(e.Run()) << std::hex << e.Error();
        const Bytes start = e.Start();
        EXPECT_EQ(platform::LoadBE16(&start.at(10)), c.keep);
    }
}

TEST(Type4Encode, AFillLevelOutsideASmallSettingsRecordIsNotRead) {
    Encoding e(2, 1, k2026);
    e.Holds(Configuration21());
    // 58 bytes: the level at 66 lies beyond it and counts as 0 (one byte kept).
    Record settings(58);
    settings.U32(se::kInterval, 600);
    settings.U16(se::kStartFlags, 0x0020);
    e.request.memory = settings.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    const Bytes start = e.Start();
    EXPECT_EQ(platform::LoadBE16(&start.at(10)), 1u);
}

TEST(Type4Encode, StartModes) {
    // At once: options 2 (bit 5) and 5 (bit 6) set, no start time.
    {
        Encoding e(2, 1, k2026);
        e.Holds(Configuration21());
        e.HoldsKeyed({0xA0, 0x00, 0x2A, 0x00, 0x00, 0x2A, 0x10, 0x00, 0x01, 0x21, 0x02, 0x00, 0x00});
        Record settings = Settings(600, 2000, se::kStartOption2);
        e.request.memory = settings.get();
        ASSERT_TRUE(e.Run()) << std::hex << e.Error();
        const Bytes start = e.Start();
        EXPECT_EQ(Bytes(start.begin() + 5, start.begin() + 9), (Bytes{0x00, 0x00, 0x00, 0x61}));
        // The option byte goes into the region too (item 24 at 44).
        EXPECT_EQ(e.Requests()[1], (Bytes{0xE7, 0x03, 0x00, 0x2C, 0x61}));
    }
    // At a time: the logger's delayed start (identification reply bytes 5-7) is kept, option 2 cleared.
    {
        Encoding e(2, 1, k2026);
        Bytes region = Configuration21();
        region[44] = 0x21;
        e.Holds(region);
        e.HoldsKeyed({0xA0, 0x00, 0x2A, 0x00, 0x00, 0x2A, 0x10, 0x21, 0x01, 0x21, 0x02, 0x00, 0x00});
        Record settings = Settings(600, 2000);
        e.request.memory = settings.get();
        ASSERT_TRUE(e.Run()) << std::hex << e.Error();
        const Bytes start = e.Start();
        EXPECT_EQ(Bytes(start.begin() + 5, start.begin() + 9), (Bytes{0x2A, 0x10, 0x21, 0x01}));
    }
    // After a delay of 1 hour 30 minutes: item 35 at 49.
    {
        Encoding e(2, 1, k2026);
        e.Holds(Configuration21());
        Record settings = Settings(600, 2000, 0, se::kModeDelay);
        settings.Date(se::kStartTime, 0, 0, 0, 1, 30);
        e.request.memory = settings.get();
        ASSERT_TRUE(e.Run()) << std::hex << e.Error();
        EXPECT_EQ(e.Requests()[1], (Bytes{0xE7, 0x03, 0x00, 0x31, 90}));
    }
}

TEST(Type4Encode, AStartDelayTheLoggerCannotHoldIsRefused) {
    struct Case {
        uint16_t minor;
        uint16_t hours;
        uint16_t minutes;
        bool refused;
    };
    // One byte of minutes: 6 hours (360) is refused, 4 hours 15 (255) is not. 1.0 and 1.1 hold no delay.
    for (const Case c : {Case{1, 6, 0, true}, Case{1, 4, 15, false}, Case{0, 0, 10, true}, Case{0, 0, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.minor << " " << c.hours << ":" << c.minutes);
        const uint16_t major = c.minor == 0 ? 1 : 2;
        const uint16_t minor = c.minor == 0 ? 1 : 1;
        Encoding e(major, minor, k2026);
        Record settings = Settings(600, 1000, 0, se::kModeDelay);
        settings.Date(se::kStartTime, 0, 0, 0, c.hours, c.minutes);
        e.request.memory = settings.get();
        Bytes region = major == 2 ? Configuration21() : Bytes(48, 0);
        e.Holds(region);
        const bool done = e.Run();
        if (c.refused) {
            EXPECT_FALSE(done);
            EXPECT_EQ(e.Error(), kErrorInvalidItem);
            EXPECT_EQ(e.lists->Requests().Size(), 0u);
            EXPECT_EQ(e.lists->Expected().Size(), 0u);
        } else {
            EXPECT_TRUE(done) << std::hex << e.Error();
        }
    }
}

TEST(Type4Encode, APasswordOfOtherThanFourDigitsIsRefusedWithNothingQueued) {
    for (const char* password : {"A1", "12345", "1 2", "12a"}) {
        SCOPED_TRACE(password);
        Encoding e(2, 1, k2026);
        ASSERT_TRUE(e.state.SetPassword(password, -1));
        e.state.SetStatusBits(kType4PasswordPending);
        e.Holds(Configuration21());
        Record settings = Settings(600, 2000);
        e.request.memory = settings.get();
        EXPECT_FALSE(e.Run());
        EXPECT_EQ(e.Error(), kErrorInvalidItem);
        EXPECT_EQ(e.lists->Requests().Size(), 0u);
        EXPECT_EQ(e.state.StatusBits(), kType4PasswordPending);
    }
}

TEST(Type4Encode, APasswordOfDigitsIsWrittenAndNoLongerPending) {
    Encoding e(2, 1, k2026);
    ASSERT_TRUE(e.state.SetPassword("12", -1));
    e.state.SetStatusBits(kType4PasswordPending);
    e.Holds(Configuration21());
    Record settings = Settings(600, 2000);
    e.request.memory = settings.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    EXPECT_EQ(e.Requests()[1], (Bytes{0xE7, 0x03, 0x00, 0x42, 0x12}));
    EXPECT_EQ(e.state.StatusBits() & kType4PasswordPending, 0u);
}

TEST(Type4Encode, TheInfoRecordIsReadOnlyWithinItsSize) {
    // 12 bytes: nothing from 12 on is read (no item 14, no counter pair, no text).
    {
        Encoding e(2, 1, k2026);
        e.Holds(Configuration21());
        Record info(12);
        e.request.display = info.get();
        Record settings = Settings(600, 2000);
        e.request.memory = settings.get();
        ASSERT_TRUE(e.Run()) << std::hex << e.Error();
        EXPECT_EQ(e.Requests().size(), 2u);
    }
    // 16 bytes: item 14 and the counter pair (items 20, 21 at 64), no text.
    {
        Encoding e(2, 1, k2026);
        e.Holds(Configuration21());
        Record info(16);
        info.U16(in::kItem14, 0x0105);
        info.U16(in::kDistance, 3);
        e.request.display = info.get();
        Record settings = Settings(600, 2000);
        e.request.memory = settings.get();
        ASSERT_TRUE(e.Run()) << std::hex << e.Error();
        const std::vector<Bytes> requests = e.Requests();
        ASSERT_EQ(requests.size(), 4u);
        // 60-61 item 14 (the page ends at 64), 64 the counter in use with 5 + 3.
        EXPECT_EQ(requests[1], (Bytes{0xE7, 0x04, 0x00, 0x3C, 0x01, 0x05}));
        EXPECT_EQ(requests[2], (Bytes{0xE7, 0x03, 0x00, 0x40, 0x88}));
        EXPECT_EQ(e.state.Flags() & 1u, 1u);
    }
    // The full record: item 18's text (88..95, reversed on 2.x).
    {
        Encoding e(2, 1, k2026);
        e.Holds(Configuration21());
        Record info(in::kSize);
        info.U16(in::kDistance, 0xFFFF);
        info.Text(in::kText, "Freezer2");
        e.request.display = info.get();
        Record settings = Settings(600, 2000);
        e.request.memory = settings.get();
        ASSERT_TRUE(e.Run()) << std::hex << e.Error();
        const std::vector<Bytes> requests = e.Requests();
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[1], (Bytes{0xE7, 0x0A, 0x00, 0x58, '2', 'r', 'e', 'z', 'e', 'e', 'r', 'F'}));
        EXPECT_EQ(e.state.Flags() & 1u, 0u);
    }
}

// The time mode of the status record (bits 4-5 of its flags) sets the clock the start command sends: the
// model keeps the mode and the offset (seconds; the logger's time is UTC less it) for the send.
TEST(Type4Encode, TimeModes) {
    struct Case {
        uint16_t mode;
        int32_t zoneBias; // minutes, UTC = local + bias
        int32_t offset;
    };
    // Local time one hour east of UTC, UTC itself, and a time given two hours ahead of UTC.
    for (const Case c : {Case{1, -60, -3600}, Case{1, 150, 9000}, Case{2, -60, 0}, Case{3, 0, -7200}}) {
        SCOPED_TRACE(c.mode);
        Encoding e(2, 1, k2026);
        e.Clock().SetZone(c.zoneBias);
        e.Holds(Configuration21());
        Record information(264);
        information.U16(st::kFlags, static_cast<uint16_t>(c.mode << 4));
        information.Date(st::kClock, 2026, 6, 1, 14, 0);
        e.request.information = information.get();
        Record settings = Settings(600, 2000);
        e.request.memory = settings.get();
        ASSERT_TRUE(e.Run()) << std::hex << e.Error();
        EXPECT_EQ(e.model.TimeSource(), c.mode);
        EXPECT_EQ(e.model.ClockOffset(), c.offset);
    }
}

TEST(Type4Encode, AClockFieldTheLoggerCannotCountIsRefused) {
    // 1900 lies before any count of the logger; 9000 would put the offset beyond 32 bits of seconds, and a
    // clock 2^31 seconds ahead of the computer's (2026-06-01 12:00:00) would take an offset of INT32_MIN, whose
    // negation does not fit.
    const struct {
        const char* name;
        uint16_t year, month, day, hour, minute, second;
    } cases[] = {
        {"1900", 1900, 6, 1, 12, 0, 0},
        {"1989", 1989, 6, 1, 12, 0, 0},
        {"9000", 9000, 6, 1, 12, 0, 0},
        {"2^31 seconds ahead", 2094, 6, 19, 15, 14, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Encoding e(2, 1, k2026);
        e.Holds(Configuration21());
        Record information(264);
        information.U16(st::kFlags, 3 << 4);
        information.Date(st::kClock, c.year, c.month, c.day, c.hour, c.minute, c.second);
        e.request.information = information.get();
        Record settings = Settings(600, 2000);
        e.request.memory = settings.get();
        EXPECT_FALSE(e.Run());
        EXPECT_EQ(e.Error(), kErrorInvalidItem);
        EXPECT_EQ(e.lists->Requests().Size(), 0u);
        EXPECT_EQ(e.model.TimeSource(), 0u);
        EXPECT_EQ(e.model.ClockOffset(), 0);
    }
}

TEST(Type4Encode, TheLoggerClockModeTakesTheOffsetOfTheLastClockRead) {
    Encoding e(2, 1, k2026);
    e.Holds(Configuration21());
    // A new handle: only the logger's memory (item 42 = 31) says which year its clock counts from.
    e.model.SetYearOffset(0);
    // Read at 11:00:00.600 UTC while the logger said 10:59:30 (counting from 2021): 30 seconds behind, and the
    // read lies nearer to the next second.
    DateTimeValue read{};
    read.year = 2026;
    read.month = 6;
    read.day = 1;
    read.hour = 11;
    read.milliseconds = 600;
    e.model.SetClockReadTime(read);
    DateTimeValue logger = read;
    logger.milliseconds = 0;
    logger.minute = 59;
    logger.hour = 10;
    e.model.SetClockMinutes(static_cast<uint32_t>(logger.MinutesSince(2021)));
    e.model.SetClockSeconds(30);
    Record information(264);
    e.request.information = information.get();
    Record settings = Settings(600, 2000);
    e.request.memory = settings.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    EXPECT_EQ(e.model.TimeSource(), 0u);
    EXPECT_EQ(e.model.ClockOffset(), 31);
}

TEST(Type4Encode, AFailedEncodeLeavesTheModelsClockAsItWas) {
    Encoding e(2, 1, k2026);
    e.model.SetClockOffset(123);
    e.model.SetTimeSource(2);
    e.Holds(Configuration21());
    Record information(264);
    information.U16(st::kFlags, 1 << 4);
    e.request.information = information.get();
    Record settings = Settings(600, 2000, 0, se::kModeDelay);
    settings.Date(se::kStartTime, 0, 0, 0, 6, 0);
    e.request.memory = settings.get();
    EXPECT_FALSE(e.Run());
    EXPECT_EQ(e.model.TimeSource(), 2u);
    EXPECT_EQ(e.model.ClockOffset(), 123);
    EXPECT_EQ(e.model.YearOffset(), 31u);
}

// The year offset is raised as far as the clock and the logging run need to fit 24-bit minute counts:
// dates from 2021 to 2040, a logger that counts from 1990, the longest run (4000 readings at 255 minutes).
TEST(Type4Encode, TheYearOffsetIsRaisedUntilTheClockAndTheRunFit) {
    struct Case {
        int64_t now;
        uint32_t intervalSeconds;
    };
    // 1 January 2021, 24 November 2021 19:36, 1 June 2026, 31 December 2030, 29 February 2040 23:59.
    const Case cases[] = {{1609459200, 600},   {1609459200, 15300}, {1637782560, 60},    {1637782560, 600},
                          {1780315200, 15300}, {1924905600, 600},   {2214172740, 15300}, {2214172740, 60}};
    for (const Case c : cases) {
        SCOPED_TRACE(testing::Message() << c.now << " " << c.intervalSeconds);
        Encoding e(2, 1, c.now);
        e.state.SetWord(0, 0);
        e.model.SetYearOffset(0);
        Bytes region = Configuration21();
        region[59] = 0;
        e.Holds(region);
        Record settings = Settings(c.intervalSeconds, 4000);
        e.request.memory = settings.get();
        ASSERT_TRUE(e.Run()) << std::hex << e.Error();
        const uint16_t offset = e.model.YearOffset();
        // The last reading of the run lies 4000 intervals after now.
        DateTimeValue now{};
        ASSERT_TRUE(now.SetFromUtcClock());
        const int64_t runMinutes = 4000 * int64_t{c.intervalSeconds / 60};
        EXPECT_LT(now.MinutesSince(static_cast<uint16_t>(1990 + offset)) + runMinutes, int64_t{1} << 24);
        // Not raised further than needed.
        if (offset > 0) {
            EXPECT_GE(now.MinutesSince(static_cast<uint16_t>(1990 + offset - 1)) + runMinutes,
                      (int64_t{1} << 24) - 256);
        }
        EXPECT_LE(1990 + offset, now.year);
        // Item 42 (59) goes to the logger with the rest when it moved.
        bool written = offset == 0;
        for (const Bytes& request : e.Requests()) {
            if (request[0] == 0xE7 && request[3] <= 59 && 59 < request[3] + request[1] - 2) {
                EXPECT_EQ(request[4 + 59 - request[3]], offset);
                written = true;
            }
        }
        EXPECT_TRUE(written);
        EXPECT_EQ(e.state.Word(0), 1990 + offset);
    }
}

TEST(Type4Encode, AKeptDelayedStartMovesWithTheYearOffset) {
    // The logger counts from 1990 and holds a delayed start at minute 0xFFF000 (November 2021); in 2026 the
    // offset moves on, and the start with it.
    Encoding e(2, 1, k2026);
    e.state.SetWord(0, 0);
    e.model.SetYearOffset(0);
    Bytes region = Configuration21();
    region[59] = 0;
    e.Holds(region);
    e.HoldsKeyed({0xA0, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xF0, 0x00, 0x01, 0x21, 0x02, 0x00, 0x00});
    Record settings = Settings(60, 4000);
    e.request.memory = settings.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    const uint16_t offset = e.model.YearOffset();
    ASSERT_GT(offset, 0u);
    DateTimeValue base{};
    base.year = static_cast<uint16_t>(1990 + offset);
    base.month = 1;
    base.day = 1;
    const int64_t moved = 0xFFF000 - base.MinutesSince(1990);
    const Bytes start = e.Start();
    EXPECT_EQ(int64_t{start.at(5)} << 16 | int64_t{start.at(6)} << 8 | start.at(7), moved);
}

} // namespace

// A wrapped logger (option byte bit 3) holds its ring's write position in item 13, and the clock record read
// from it counts the ring's readings: writing the settings back restarts the ring with the start command and
// writes neither the count over the write position nor the wrapped mark back into the option byte.
TEST(Type4Encode, AWrappedLoggerIsRestartedWithoutItsRingMarks) {
    Encoding e(2, 1, k2026);
    Bytes region = Configuration21();
    region[39] = 0x01; // write position 500
    region[40] = 0xF4;
    region[44] = 0x09; // channel 0 logged, wrapped
    e.Holds(region);
    Record header(56);
    header.U16(hd::kOne, 1);
    header.U32(hd::kCount, 3999);
    e.request.download = header.get();
    Record settings = Settings(600, 2000);
    e.request.memory = settings.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    const std::vector<Bytes> requests = e.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0][8], 0x01);
    EXPECT_EQ(requests[1], (Bytes{0xE7, 0x03, 0x00, 0x2C, 0x01}));
    EXPECT_EQ(requests[2], kClose);
}

// The serial text a logger gives for bytes whose numbers are past 999 goes back with the rest of what was
// read: unchanged, it is not written, and the settings are.
TEST(Type4Encode, ADamagedSerialReadBackIsNotRefused) {
    Encoding e(2, 1, k2026);
    Bytes region = Configuration21();
    region[32] = 1;
    region[33] = 0xFF; // first number 0xFF0 = 4080
    region[34] = 0x00;
    region[35] = 0x05;
    e.Holds(region);
    Record information(264);
    information.Text(st::kSerial, "BB4080005");
    e.request.information = information.get();
    Record settings = Settings(1200, 2000);
    e.request.memory = settings.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    const std::vector<Bytes> requests = e.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1], (Bytes{0xE7, 0x03, 0x00, 0x24, 0x14})); // only the interval, 20 minutes
}

} // namespace kx
