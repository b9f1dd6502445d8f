#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/channels/ChannelFactory.h"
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

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;
namespace st = type1records::status;
namespace se = type1records::settings;
namespace me = type1records::memory;

// 24 November 2021 19:36:00 UTC: 40 minutes before a count from 1990 runs out of 24 bits.
constexpr int64_t k2021 = 1637782560;
// 1 June 2026 12:00:00 UTC: no count from 1990 to 1994 holds it.
constexpr int64_t k2026 = 1780315200;

// A caller's record of `size` bytes with its size in front.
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
    void Date(uint32_t at, uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
              uint16_t second = 0) {
        const uint16_t fields[8] = {year, month, 0, day, hour, minute, second, 0};
        for (uint32_t i = 0; i < 8; ++i) {
            U16(at + 2 * i, fields[i]);
        }
    }
    Bytes bytes;
};

// A generation-1 configuration area (48 bytes) as a revision-2 logger holds it:
//   0-3 serial, 4 interval 5 (minutes), 5-6 count to log 2000, 7-8 logged bytes 0x0100, 9-11 start,
//   12 option byte 0x01 (first channel logged), 13-15 newest reading, 17 alarm bits, 20 year offset 31,
//   21-22 item 14, 23 switches, 24-25 password "1234", 26 items 49/50, 32-47 description.
Bytes Generation1Area() {
    Bytes area(48, 0);
    const uint8_t head[] = {0x05, 0x12, 0x34, 0xF0, 0x05, 0x07, 0xD0, 0x01, 0x00, 0x07, 0x30, 0x00, 0x01, 0x07,
                            0x33, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x00, 0x10, 0x00, 0x12, 0x34, 0x00};
    std::memcpy(area.data(), head, sizeof head);
    std::memcpy(area.data() + 32, "Cold room       ", 16);
    return area;
}

// A generation-4 configuration area (96 bytes): interval 1 minute, count to log 0xB000, nothing logged,
// option byte 0x03 (both channels), year offset 0, memory configuration word 0xB000 at 61-62, stored
// start (item 48) at 1 January 2019 and newest reading (item 80) at 2 January 2019 03:04, both from 1990.
Bytes Generation4Area() {
    Bytes area(96, 0);
    area[0] = 0x11;
    area[4] = 0x01;
    area[5] = 0xB0;
    area[6] = 0x00;
    area[9] = 0xE8;
    area[10] = 0xBC;
    area[11] = 0x00;
    area[12] = 0x03;
    area[13] = 0xE8;
    area[14] = 0xC2;
    area[15] = 0x58;
    area[20] = 0x00;
    area[61] = 0xB0;
    area[62] = 0x00;
    return area;
}

// The generation-4 data area's record: length 19, kind 1, the one-byte sum of bytes 0 to 17 in byte 18.
Bytes DataAreaRecord() {
    Bytes area(32, 0);
    area[0] = 0x00;
    area[1] = 0x13;
    area[2] = 0x01;
    area[7] = 0x20;
    uint8_t sum = 0;
    for (int i = 0; i < 18; ++i) {
        sum = static_cast<uint8_t>(sum + area[i]);
    }
    area[18] = sum;
    return area;
}

// A model of the generation, revision and model id given, with the device's read side and state attached,
// at a fixed wall clock in UTC.
class Encoding {
public:
    Encoding(uint16_t generation, uint16_t revision, int64_t now)
        : model(record_.get()), state(record_.get()), clock_(now), useClock_(clock_) {
        clock_.SetZone(0);
        model.SetVersion(generation, revision);
        model.SetIdWord(0);
        model.AttachReadSide(&readSide);
        model.AttachState(&state);
        request.state = &state;
    }

    void Holds(uint32_t area, uint32_t address, const Bytes& bytes) {
        ASSERT_TRUE(readSide.StoreBlock(loggertest::MemoryBlock(area, address, bytes)));
    }
    void HoldsClock(const Bytes& bytes) {
        ASSERT_TRUE(readSide.StoreBlock(loggertest::KeyedEntryBlock(kAreaKeyed, bytes)));
    }

    bool Run() {
        lists = std::make_unique<BlockListSet>();
        record_->errorCode = 0;
        return model.EncodeConfiguration(*lists, &request, writeImage);
    }
    std::vector<Bytes> Requests() const { return loggertest::RequestsOf(*lists); }
    uint32_t Error() const { return record_->errorCode; }
    platform::FakeWallClock& Clock() { return clock_; }

private:
    test::ScopedConnection record_;

public:
    Type1Model model;
    Type1DeviceState state;
    InformationRequest request;
    TransferBuffer readSide;
    DeviceMemory writeImage;
    std::unique_ptr<BlockListSet> lists;

private:
    platform::FakeWallClock clock_;
    platform::ScopedWallClock useClock_;
};

// The settings record of a write: interval, count to log, flags.
Record Settings(uint32_t interval, uint32_t count, uint16_t logFlags = 0, uint16_t startFlags = 0) {
    Record r(74);
    r.U32(se::kInterval, interval);
    r.U32(se::kUsedCount, count);
    r.U16(se::kLogFlags, logFlags);
    r.U16(se::kStartFlags, startFlags);
    return r;
}

TEST(Type1Encode, WritesOnlyTheChangedBytesOfTheConfigurationAreaThenTheClock) {
    Encoding e(1, 2, k2021);
    e.Holds(Type1Model::kAreaConfiguration, 0, Generation1Area());
    e.state.SetYear(2021);
    // 10 minutes, 2000 readings (as held), option 1 on: the interval byte and the option byte change.
    Record settings = Settings(600, 2000, 0x0001);
    e.request.memory = settings.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    const std::vector<Bytes> expected = {
        // F0, one byte, address 4 (generation 1: A0 + 2 x page, low byte), the new interval.
        {0xF0, 0x01, 0xA0, 0x04, 0x0A},
        // The option byte: bit 2 (option 1) added to bit 0 (first channel).
        {0xF0, 0x01, 0xA0, 0x0C, 0x05},
        // Set clock: seconds, 2021-11-24 19:36 in minutes from 2021, no start, the option byte, 0, 2000.
        {0xE0, 0x00, 0x07, 0x33, 0xF8, 0x00, 0x00, 0x00, 0x05, 0x00, 0x07, 0xD0},
    };
    EXPECT_EQ(e.Requests(), expected);
    // Each write is answered by one status byte, of no value known before.
    ASSERT_EQ(e.lists->Replies().Size(), expected.size());
    ASSERT_EQ(e.lists->Expected().Size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(e.lists->Replies()[i].Length(), 1u);
        EXPECT_EQ(e.lists->Expected()[i].Length(), 0u);
    }
    EXPECT_EQ(e.lists->Requests()[0].areaKind, Type1Model::kAreaConfiguration);
    EXPECT_EQ(e.lists->Requests()[0].address, 4u);
    EXPECT_EQ(e.lists->Requests()[0].PayloadOffset(), 4u);
    EXPECT_EQ(e.lists->Requests()[2].areaKind, kAreaKeyed);
    EXPECT_EQ(e.lists->Requests()[2].address, 0xE0u);
}

TEST(Type1Encode, WritesTheWholeAreaInPagedPiecesWhenNothingWasRead) {
    Encoding e(1, 2, k2021);
    e.state.SetYear(2021);
    Record information(264);
    information.U32(st::kMemory, 2000);
    Record settings = Settings(120, 1000);
    settings.U32(se::kMemory, 2000);
    e.request.information = information.get();
    e.request.memory = settings.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    const std::vector<Bytes> writes = e.Requests();
    // 9 bytes at 0, 7 at 9 (the page ends at 16), 9 at 16, 7 at 25, 9 at 32, 7 at 41; then the clock.
    const uint32_t starts[] = {0, 9, 16, 25, 32, 41};
    const uint32_t lengths[] = {9, 7, 9, 7, 9, 7};
    ASSERT_EQ(writes.size(), 7u);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(writes[i].size(), 4 + lengths[i]);
        EXPECT_EQ(writes[i][0], 0xF0);
        EXPECT_EQ(writes[i][1], lengths[i]);
        EXPECT_EQ(writes[i][2], 0xA0);
        EXPECT_EQ(writes[i][3], starts[i]);
    }
    EXPECT_EQ(writes[0][4 + 4], 2); // the interval in minutes
    EXPECT_EQ(writes[6][0], 0xE0);
}

TEST(Type1Encode, NothingChangedWritesOnlyTheClock) {
    Encoding e(1, 2, k2021);
    Bytes area = Generation1Area();
    e.Holds(Type1Model::kAreaConfiguration, 0, area);
    e.state.SetYear(2021);
    Record settings = Settings(300, 2000);
    e.request.memory = settings.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    ASSERT_EQ(e.Requests().size(), 1u);
    EXPECT_EQ(e.Requests()[0][0], 0xE0);
}

TEST(Type1Encode, StartAtATimeRaisesTheYearOffsetWhenTheCountWouldNotFit) {
    // At 19:36 on 24 November 2021 the clock still fits a count from 1990; a start the next morning does not.
    Encoding e(1, 2, k2021);
    Bytes area = Generation1Area();
    area[20] = 0; // year offset 0
    e.Holds(Type1Model::kAreaConfiguration, 0, area);
    Record settings = Settings(300, 2000, 0, se::kStartOption2);
    settings.U16(se::kStateWord, 8);
    settings.Date(se::kStartTime, 2021, 11, 25, 8, 0);
    e.request.memory = settings.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    const std::vector<Bytes> writes = e.Requests();
    ASSERT_FALSE(writes.empty());
    // Counts from 1991: the clock F7 FA B8, the start F7 FD A0.
    const Bytes clock = {0xE0, 0x00, 0xF7, 0xFA, 0xB8, 0xF7, 0xFD, 0xA0, 0x21, 0x00, 0x07, 0xD0};
    EXPECT_EQ(writes.back(), clock);
    // A new log: nothing logged (7-8), started at the start (9-11), option byte 0x21 (12), no newest
    // reading (13-15); then the year offset 1 at 20.
    // Byte 8 (the low byte of item 13) and byte 15 hold 0 already.
    const std::vector<Bytes> expected = {
        {0xF0, 0x01, 0xA0, 0x07, 0x00},
        {0xF0, 0x06, 0xA0, 0x09, 0xF7, 0xFD, 0xA0, 0x21, 0x00, 0x00},
        {0xF0, 0x01, 0xA0, 0x14, 0x01},
        clock,
    };
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(e.state.Year(), 1991);
}

TEST(Type1Encode, NoYearOffsetHoldsBothTheClockAndTheStart) {
    // 24 bits of minutes span 31.9 years: a start in 2060 and the clock of 2021 never fit one offset.
    Encoding e(1, 2, k2021);
    e.Holds(Type1Model::kAreaConfiguration, 0, Generation1Area());
    e.state.SetYear(2021);
    Record settings = Settings(300, 2000, 0, se::kStartOption2);
    settings.U16(se::kStateWord, 8);
    settings.Date(se::kStartTime, 2060, 1, 1, 0, 0);
    e.request.memory = settings.get();
    EXPECT_FALSE(e.Run());
    EXPECT_EQ(e.Error(), kErrorInvalidItem);
    EXPECT_EQ(e.lists->Requests().Size(), 0u);
    EXPECT_EQ(e.state.Year(), 2021);
}

TEST(Type1Encode, In2026TheOffsetIsRaisedAndTheStoredTimesMoveWithIt) {
    Encoding e(4, 0, k2026);
    e.Holds(Type1Model::kAreaConfiguration, 0, Generation4Area());
    e.Holds(Type1Model::kAreaData, 0xBFE0, DataAreaRecord());
    Record settings = Settings(60, 0xB000 / 2);
    e.request.memory = settings.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    const std::vector<Bytes> writes = e.Requests();
    // From 1995: the stored start C0 9C C0 and newest reading C0 A3 18; year offset 5; no data-area write.
    const std::vector<Bytes> expected = {
        {0xF0, 0x03, 0x00, 0x09, 0xC0, 0x9C, 0xC0},
        {0xF0, 0x03, 0x00, 0x0D, 0xC0, 0xA3, 0x18},
        {0xF0, 0x01, 0x00, 0x14, 0x05},
        {0xE0, 0x00, 0xFC, 0x20, 0x10, 0x00, 0x00, 0x00, 0x03, 0x00, 0xB0, 0x00},
    };
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(e.state.Year(), 1995);
}

// The start and the options on a generation-1 logger counting from 2021 at 2021-11-24 19:36: what the
// configuration area gets and the set-clock command.
TEST(Type1Encode, StartStatesAndOptions) {
    struct Case {
        const char* name;
        bool settingsGiven;
        uint16_t startFlags;
        uint16_t stateWord;
        Bytes heldStatus; // the last status reply (empty: none)
        Bytes heldClock;  // the last set-clock command (empty: none)
        uint32_t count;
        bool wrapped;
        std::vector<Bytes> writes; // every write queued, the set-clock command last
    };
    const Bytes clockNow = {0x07, 0x33, 0xF8};
    const auto clock = [&](Bytes start, uint8_t options, uint8_t high, uint8_t low) {
        Bytes c = {0xE0, 0x00};
        c.insert(c.end(), clockNow.begin(), clockNow.end());
        c.insert(c.end(), start.begin(), start.end());
        c.insert(c.end(), {options, 0x00, high, low});
        return c;
    };
    const Case cases[] = {
        // After a delay of 1 day 2:03:04: 2021-11-25 21:39:04 is 07 3A 13 from 2021; option 2 on (0x21); item
        // 48 takes the start (byte 9 holds 07 already), item 80 goes to 0 (byte 15 holds 0 already).
        {"after a delay",
         true,
         se::kStartOption2,
         16,
         {},
         {},
         2000,
         false,
         {{0xF0, 0x01, 0xA0, 0x07, 0x00},
          {0xF0, 0x05, 0xA0, 0x0A, 0x3A, 0x13, 0x21, 0x00, 0x00},
          clock({0x07, 0x3A, 0x13}, 0x21, 0x07, 0xD0)}},
        // Any other state word: logging from now, option 5 on (0x61), no start time; item 48 is the clock.
        {"from now",
         true,
         se::kStartOption2,
         2,
         {},
         {},
         2000,
         false,
         {{0xF0, 0x01, 0xA0, 0x07, 0x00},
          {0xF0, 0x05, 0xA0, 0x0A, 0x33, 0xF8, 0x61, 0x00, 0x00},
          clock({0x00, 0x00, 0x00}, 0x61, 0x07, 0xD0)}},
        // The start of the log the logger holds (item 48: 07 30 00 from 2021, 24 November 02:40), written
        // back: option 2 on, and what was logged stays.
        {"the same start",
         true,
         se::kStartOption2,
         8,
         {},
         {},
         2000,
         false,
         {{0xF0, 0x01, 0xA0, 0x0C, 0x21}, clock({0x07, 0x30, 0x00}, 0x21, 0x07, 0xD0)}},
        // No start asked: the start the last status reply carries goes on.
        {"start kept from the status reply",
         true,
         0,
         0,
         {0xA0, 0x11, 0x07, 0x33, 0xF0, 0x07, 0x40, 0x00, 0x00, 0x12, 0x02, 0x40, 0x41},
         {},
         2000,
         false,
         {clock({0x07, 0x40, 0x00}, 0x01, 0x07, 0xD0)}},
        // No records at all (a password write): the count and start of the last set-clock command.
        {"count and start kept from the last set-clock",
         false,
         0,
         0,
         {},
         {0xE0, 0x00, 0x07, 0x00, 0x00, 0x07, 0x41, 0x00, 0x01, 0x00, 0x03, 0xE8},
         0,
         false,
         {{0xF0, 0x02, 0xA0, 0x05, 0x03, 0xE8}, clock({0x07, 0x41, 0x00}, 0x01, 0x03, 0xE8)}},
        // Logging to the end of the memory (count -1: option 6) and round it (option 7): 0x19.
        {"options 6 and 7",
         true,
         0,
         0,
         {},
         {},
         0xFFFFFFFFu,
         true,
         {{0xF0, 0x01, 0xA0, 0x0C, 0x19}, clock({0x00, 0x00, 0x00}, 0x19, 0x07, 0xD0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Encoding e(1, 2, k2021);
        e.Holds(Type1Model::kAreaConfiguration, 0, Generation1Area());
        if (!c.heldStatus.empty()) {
            e.HoldsClock(c.heldStatus);
        }
        if (!c.heldClock.empty()) {
            e.HoldsClock(c.heldClock);
        }
        e.state.SetYear(2021);
        Record settings = Settings(300, c.count, 0, c.startFlags);
        settings.U16(se::kStateWord, c.stateWord);
        if (c.stateWord == 8) {
            settings.Date(se::kStartTime, 2021, 11, 24, 2, 40);
        } else {
            settings.Date(se::kStartTime, 0, 0, 1, 2, 3, 4);
        }
        if (c.settingsGiven) {
            e.request.memory = settings.get();
        }
        Record header(56);
        header.U16(type1records::header::kFlags, c.wrapped ? type1records::header::kFlagWrapped : 0);
        e.request.download = header.get();
        ASSERT_TRUE(e.Run()) << std::hex << e.Error();
        EXPECT_EQ(e.Requests(), c.writes);
    }
}

TEST(Type1Encode, APendingPasswordIsWrittenWithItsSwitches) {
    Encoding e(1, 2, k2021);
    e.Holds(Type1Model::kAreaConfiguration, 0, Generation1Area());
    e.state.SetYear(2021);
    ASSERT_TRUE(e.state.SetPassword("56", -1));
    e.state.SetStatusBits(kType1PasswordPending | kType1PasswordItem68);
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    const std::vector<Bytes> writes = e.Requests();
    // Item 68 (byte 23 bit 5), then "56" packed with F for the missing digits at 24-25: one run of three.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], (Bytes{0xF0, 0x03, 0xA0, 0x17, 0x20, 0x56, 0xFF}));
    EXPECT_EQ(e.state.StatusBits() & kType1PasswordPending, 0u);
}

TEST(Type1Encode, RefusesWithoutQueueingAnything) {
    struct Case {
        const char* name;
        const char* password;
        uint32_t interval;
        uint32_t error;
    };
    const Case cases[] = {
        {"letter in the password", "12a", 300, kErrorInvalidItem},
        {"five digits", "12345", 300, kErrorInvalidItem},
        {"interval below the shortest", "", 30, kErrorFamilyRecordCheck},
        {"interval not whole minutes", "", 90, kErrorFamilyRecordCheck},
        {"interval past 255 minutes", "", 256 * 60, kErrorFamilyRecordCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Encoding e(1, 2, k2021);
        e.Holds(Type1Model::kAreaConfiguration, 0, Generation1Area());
        e.state.SetYear(2021);
        if (c.password[0] != '\0') {
            ASSERT_TRUE(e.state.SetPassword(c.password, -1));
            e.state.SetStatusBits(kType1PasswordPending);
        }
        Record settings = Settings(c.interval, 2000);
        e.request.memory = settings.get();
        EXPECT_FALSE(e.Run());
        EXPECT_EQ(e.Error(), c.error);
        EXPECT_EQ(e.lists->Requests().Size(), 0u);
        EXPECT_EQ(e.lists->Replies().Size(), 0u);
    }
}

TEST(Type1Encode, NoMemoryWordWithoutAnImageIsRefused) {
    Encoding e(4, 0, k2021);
    Record settings = Settings(60, 100);
    e.request.memory = settings.get();
    EXPECT_FALSE(e.Run());
    EXPECT_EQ(e.Error(), kErrorMemoryCorrupt);
    EXPECT_EQ(e.lists->Requests().Size(), 0u);
}

TEST(Type1Encode, TheLoggedChannelsDecideTheCount) {
    Encoding e(4, 0, k2026);
    Bytes area = Generation4Area();
    area[20] = 6;
    e.Holds(Type1Model::kAreaConfiguration, 0, area);
    e.state.SetYear(1996);
    Record settings = Settings(60, 1000);
    e.request.memory = settings.get();
    // The first channel logged (flag bit 0 at byte 8 of its record), the second not.
    Record first(1876);
    Record second(1876);
    first.bytes[8] = 1;
    void* channels[] = {first.get(), second.get()};
    e.request.channels = channels;
    e.request.channelCount = 2;
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    const std::vector<Bytes> writes = e.Requests();
    // 1000 readings of one channel at 5-6, option byte 0x01 at 12; no data-area write.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0], (Bytes{0xF0, 0x02, 0x00, 0x05, 0x03, 0xE8}));
    EXPECT_EQ(writes[1], (Bytes{0xF0, 0x01, 0x00, 0x0C, 0x01}));
    EXPECT_EQ(writes[2][8], 0x01);
    EXPECT_EQ(writes[2][10], 0x03);
    EXPECT_EQ(writes[2][11], 0xE8);
}

TEST(Type1Encode, TheDescriptionOfAFullInformationRecord) {
    Encoding e(1, 2, k2021);
    e.Holds(Type1Model::kAreaConfiguration, 0, Generation1Area());
    e.state.SetYear(2021);
    Record information(264);
    std::memcpy(&information.bytes[st::kDescription], "Cold freezer", 13);
    e.request.information = information.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    const std::vector<Bytes> writes = e.Requests();
    // "Cold " stays; "freezer" and its terminator go over "room   " from byte 37; the clock follows.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], (Bytes{0xF0, 0x08, 0xA0, 0x25, 'f', 'r', 'e', 'e', 'z', 'e', 'r', 0x00}));
    EXPECT_EQ(writes[1][0], 0xE0);
}

TEST(Type1Encode, TheLimitsOfATemperatureChannel) {
    struct Case {
        const char* name;
        double low;
        double high;
        bool limitsSet;
        uint32_t error; // 0: encoded
        std::vector<Bytes> configurationWrites;
    };
    const Case cases[] = {
        // Item 62 at 27-28 (-5.5 rounds away from zero: FF FA), item 63 at 29-30 (30: 00 1E, its high byte
        // held already), item 81 at 31 (2).
        {"limits", -5.5, 30.0, true, 0, {{0xF0, 0x02, 0xA0, 0x1B, 0xFF, 0xFA}, {0xF0, 0x02, 0xA0, 0x1E, 0x1E, 0x02}}},
        {"limits not held", -5.5, 30.0, false, 0, {}},
        {"low above high", 40.0, 30.0, true, kErrorSensorConfiguration, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Encoding e(1, 2, k2021);
        e.Holds(Type1Model::kAreaConfiguration, 0, Generation1Area());
        e.state.SetYear(2021);
        e.state.SetOwned(0, ChannelFactory(nullptr, kChannelTemperature, 2).release());
        e.state.SetChannelCount(1);
        ASSERT_NE(e.state.ChannelAt(0), nullptr);
        ASSERT_EQ(e.state.ChannelAt(0)->GetChannelType(), kChannelTemperature);
        // The temperature entry (the kind's bit 3) of the channel record: its word, limits and third value.
        Record channel(ChannelRecord::kSize);
        const uint32_t entry = offsetof(ChannelRecord, entries) + 3 * sizeof(ChannelRecordEntry);
        channel.U16(entry, c.limitsSet ? 1 : 0);
        channel.F64(entry + offsetof(ChannelRecordEntry, lowLimit), c.low);
        channel.F64(entry + offsetof(ChannelRecordEntry, highLimit), c.high);
        channel.F64(entry + offsetof(ChannelRecordEntry, classWidth), 2.0);
        channel.bytes[8] = 1;
        void* channels[] = {channel.get()};
        e.request.channels = channels;
        e.request.channelCount = 1;
        if (c.error != 0) {
            EXPECT_FALSE(e.Run());
            EXPECT_EQ(e.Error(), c.error);
            EXPECT_EQ(e.lists->Requests().Size(), 0u);
            continue;
        }
        ASSERT_TRUE(e.Run()) << std::hex << e.Error();
        std::vector<Bytes> writes = e.Requests();
        ASSERT_FALSE(writes.empty());
        writes.pop_back(); // the clock
        EXPECT_EQ(writes, c.configurationWrites);
    }
}

// The time modes of the information record's option word (bits 4 and 5) on a generation-1 revision-0 logger,
// the one that keeps its zone (item 52 at 17-19), in a zone one hour ahead of UTC.
TEST(Type1Encode, TimeModesSetTheClockAndTheZone) {
    struct Case {
        const char* name;
        uint16_t mode;
        Bytes clockMinutes;
        std::vector<Bytes> configurationWrites;
        int32_t shift;
    };
    const Case cases[] = {
        // Host time: the clock runs in local time (20:36, 07 34 34 from 2021), no zone on top of it.
        {"host time", 1, {0x07, 0x34, 0x34}, {}, -3600},
        // UTC: the clock runs in UTC (19:36), the zone of one hour (3600: 00 0E 10, its first byte held
        // already) on top.
        {"UTC", 2, {0x07, 0x33, 0xF8}, {{0xF0, 0x02, 0xA0, 0x12, 0x0E, 0x10}}, 0},
        // The record's clock (10:00, 07 31 B8): 9:36 behind UTC, the local time 10:36 (38160: 00 95 10) ahead.
        {"the record's clock", 3, {0x07, 0x31, 0xB8}, {{0xF0, 0x02, 0xA0, 0x12, 0x95, 0x10}}, 34560},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Encoding e(1, 0, k2021);
        e.Clock().SetZone(-60);
        e.Holds(Type1Model::kAreaConfiguration, 0, Generation1Area());
        e.state.SetYear(2021);
        Record information(264);
        information.U16(st::kFlags, static_cast<uint16_t>(c.mode << 4));
        information.Date(st::kClock, 2021, 11, 24, 10, 0);
        // The description as the logger holds it (revision 0 pads it with spaces): only the clock and the zone
        // change.
        std::memcpy(&information.bytes[st::kDescription], "Cold room", 10);
        e.request.information = information.get();
        ASSERT_TRUE(e.Run()) << std::hex << e.Error();
        std::vector<Bytes> writes = e.Requests();
        ASSERT_FALSE(writes.empty());
        const Bytes clock = writes.back();
        writes.pop_back();
        EXPECT_EQ(writes, c.configurationWrites);
        ASSERT_EQ(clock.size(), 12u);
        EXPECT_EQ(Bytes(clock.begin() + 2, clock.begin() + 5), c.clockMinutes);
        EXPECT_EQ(e.model.TimeSource(), c.mode);
        EXPECT_EQ(e.model.ClockOffset(), c.shift);
    }
}

// The record's clock further off than a clock offset reaches (2^31 - 1 seconds, about 68 years either way):
// refused, and the model's clock as it was. 2100 could be counted from a later year, but no offset the model
// keeps would carry the computer's time to it; 1950 lies before any count. A clock 2^31 seconds ahead of the
// computer's (2021-11-24 19:36:00) would take an offset of INT32_MIN, whose negation does not fit.
TEST(Type1Encode, AClockBeyondTheOffsetsReachIsRefused) {
    const struct {
        const char* name;
        uint16_t year, month, day, hour, minute, second;
    } cases[] = {
        {"2100, 78 years ahead", 2100, 11, 24, 10, 0, 0},
        {"1950, 71 years behind", 1950, 11, 24, 10, 0, 0},
        {"2^31 seconds ahead", 2089, 12, 12, 22, 50, 8},
        {"2^31 seconds behind", 1953, 11, 6, 16, 21, 52},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Encoding e(1, 0, k2021);
        e.Holds(Type1Model::kAreaConfiguration, 0, Generation1Area());
        e.state.SetYear(2021);
        e.model.SetTimeSource(Type1Model::kTimeHostUtc);
        e.model.SetClockOffset(0);
        Record information(264);
        information.U16(st::kFlags, 3 << 4);
        information.Date(st::kClock, c.year, c.month, c.day, c.hour, c.minute, c.second);
        e.request.information = information.get();
        EXPECT_FALSE(e.Run());
        EXPECT_EQ(e.Error(), kErrorInvalidItem) << std::hex << e.Error();
        EXPECT_EQ(e.lists->Requests().Size(), 0u);
        EXPECT_EQ(e.model.TimeSource(), Type1Model::kTimeHostUtc);
        EXPECT_EQ(e.model.ClockOffset(), 0);
    }
}

TEST(Type1Encode, AlarmFlagsGoIntoTheDataAreaWithItsSum) {
    Encoding e(4, 0, k2026);
    Bytes area = Generation4Area();
    area[20] = 6;
    e.Holds(Type1Model::kAreaConfiguration, 0, area);
    e.Holds(Type1Model::kAreaData, 0xBFE0, DataAreaRecord());
    e.state.SetYear(1996);
    // Both channels logged; the first channel's alarm words (at byte 22 of its record): the flags the logger
    // keeps (15) and none of them set, so item 2 (data byte 7, bit 5) goes off. The second carries none.
    Record first(1876);
    Record second(1876);
    first.bytes[8] = 1;
    second.bytes[8] = 1;
    first.U16(22, 15);
    first.U16(24, 0);
    void* channels[] = {first.get(), second.get()};
    e.request.channels = channels;
    e.request.channelCount = 2;
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    // E7, the length plus 2, the address bytes (high, low), the data: byte 7 of the data area (0xBFE7) and
    // the record's sum at 18 (0xBFF2) from 34 to 14.
    const std::vector<Bytes> writes = e.Requests();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0], (Bytes{0xE7, 0x03, 0xBF, 0xE7, 0x00}));
    EXPECT_EQ(writes[1], (Bytes{0xE7, 0x03, 0xBF, 0xF2, 0x14}));
    EXPECT_EQ(e.lists->Requests()[0].areaKind, Type1Model::kAreaData);
    EXPECT_EQ(e.lists->Requests()[0].address, 0xBFE7u);
    EXPECT_EQ(writes[2][0], 0xE0);
}

TEST(Type1Encode, CountByPercentageAndTheMemoryRecord) {
    Encoding e(4, 0, k2026);
    Bytes area = Generation4Area();
    area[20] = 6; // counts from 1996: nothing moves
    e.Holds(Type1Model::kAreaConfiguration, 0, area);
    e.state.SetYear(1996);
    Record settings = Settings(60, 0, 0, se::kStartByPercentage);
    settings.F64(se::kPercentage, 25.0);
    e.request.memory = settings.get();
    Record memory(me::kSize);
    memory.U16(me::kItem14, 0x0105);
    memory.U16(me::kOffsetWord, 3);
    e.request.display = memory.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    const std::vector<Bytes> writes = e.Requests();
    // Two channels logged: 0xB000 / 2 x 25 % x 2 = 0x2C00 at 5-6; item 14 at 21-22; item 50 set and item 49
    // (5 + 3) at 26.
    const std::vector<Bytes> expected = {
        {0xF0, 0x01, 0x00, 0x05, 0x2C},
        {0xF0, 0x02, 0x00, 0x15, 0x01, 0x05},
        {0xF0, 0x01, 0x00, 0x1A, 0x88},
    };
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(std::vector<Bytes>(writes.begin(), writes.begin() + 3), expected);
    EXPECT_EQ(writes[3][10], 0x2C);
    EXPECT_EQ(writes[3][11], 0x00);
    EXPECT_NE(e.state.Flags() & kType1FlagItem50, 0u);
}

} // namespace
} // namespace kx
