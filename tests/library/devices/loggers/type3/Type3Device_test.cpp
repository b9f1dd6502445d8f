#include "devices/loggers/type3/Type3Device.h"

#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/TemperatureUnits.h"
#include "devices/loggers/LoggerRecords.h"
#include "devices/loggers/type2/Type2Readings.h"
#include "devices/loggers/type3/Type3DeviceState.h"
#include "devices/loggers/type3/Type3Model.h"
#include "platform/ByteOrder.h"
#include "tests/library/devices/loggers/LoggerDeviceChecks.h"
#include "tests/library/devices/loggers/LoggerFrameTesting.h"
#include "tests/library/devices/loggers/type3/Type3DeviceTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace kx {
namespace {

using loggertest::At;
using loggertest::Bytes;
using loggertest::Data;
using test::ScopedType3Script;
using test::Type3Script;
using test::Type3TestDevice;

constexpr uint32_t kKeyedArea = Type3Model::kAreaKeyedBlock;

ByteBuffer Block(const Bytes& bytes, uint16_t flags = 0) {
    return loggertest::KeyedBlock(kKeyedArea, bytes, flags);
}

// The keyed entry a side of the device holds under the key; empty when none.
Bytes Keyed(TransferBuffer& side, uint8_t key) {
    return loggertest::KeyedEntry(side, kKeyedArea, key);
}

// ---- Framing ----

// Frames worked out by hand: the sum is the low byte of the lead byte and the payload added up; a reversed
// block (a memory read led by E9) has every byte behind the lead byte, its sum included, mirrored (E9 =
// 11101001 goes as 10010111 = 97). The plain read led by E8 and the status request go as they are.
TEST(Type3Framing, RequestsGoOutLedAndSummedAndReversedWhenFlagged) {
    Type3TestDevice device;
    ASSERT_TRUE(device.Ready());
    const loggertest::FrameCase cases[] = {
        {"status request", {0xA0}, 0, {0xA5, 0xA0, 0x45}},
        {"reversed read of 16 bytes at 300",
         {0xE9, 0x12, 0x00, 0x00, 0xA2, 0x2C},
         Type3Model::kBlockReversed,
         {0xA5, 0x97, 0x48, 0x00, 0x00, 0x45, 0x34, 0x76}},
        {"the same read unflagged",
         {0xE9, 0x12, 0x00, 0x00, 0xA2, 0x2C},
         0,
         {0xA5, 0xE9, 0x12, 0x00, 0x00, 0xA2, 0x2C, 0x6E}},
        {"plain read of 16 bytes at 300",
         {0xE8, 0x13, 0x00, 0x00, 0xA2, 0x2C},
         0,
         {0xA5, 0xE8, 0x13, 0x00, 0x00, 0xA2, 0x2C, 0x6E}},
    };
    for (const loggertest::FrameCase& c : cases) {
        ASSERT_NO_FATAL_FAILURE(loggertest::ExpectFrameRoundTrip(device, kKeyedArea, c));
    }
}

TEST(Type3Framing, AReversedReplyIsSummedInOrderAndPutBackInOrder) {
    Type3TestDevice device;
    ASSERT_TRUE(device.Ready());
    // The reply E9 03 00 00 A0 29 and one data byte 11, as it comes reversed, its sum 88 reversed too.
    const Bytes wire = {0xA5, 0x97, 0xC0, 0x00, 0x00, 0x05, 0x94, 0x88, 0xD6};
    ByteBuffer reply = Block(wire, Type3Model::kBlockReversed);
    EXPECT_EQ(device->VerifyChecksum(reply), 1) << std::hex << device.Error();
    EXPECT_EQ(Data(reply), wire) << "checking leaves the reply as it came";

    // A sum taken over the reversed bytes as they came is no sum of this frame.
    Bytes spoilt = wire;
    spoilt.back() = static_cast<uint8_t>(0xA5 + 0x97 + 0xC0 + 0x05 + 0x94 + 0x88);
    ByteBuffer summedReversed = Block(spoilt, Type3Model::kBlockReversed);
    EXPECT_EQ(device->VerifyChecksum(summedReversed), 0);
    EXPECT_EQ(device.Error(), kErrorChecksum);

    // Its frame off, a reversed reply is put back in order; a plain one is left alone.
    ByteBuffer trimmed = Block({0x97, 0xC0, 0x00, 0x00, 0x05, 0x94, 0x88}, Type3Model::kBlockReversed);
    device->AfterReplyTrimmed(trimmed);
    EXPECT_EQ(Data(trimmed), (Bytes{0xE9, 0x03, 0x00, 0x00, 0xA0, 0x29, 0x11}));
    ByteBuffer plain = Block({0x97, 0xC0});
    device->AfterReplyTrimmed(plain);
    EXPECT_EQ(Data(plain), (Bytes{0x97, 0xC0}));
}

// ---- Start command ----

// The blocks worked out by hand as for type 1 (loggertest::OptionByteStartCases), byte 9 the major version 1 and
// minor version 2.
TEST(Type3StartCommand, TheThirteenBytesByteByByte) {
    const std::vector<loggertest::StartCase> cases = loggertest::OptionByteStartCases(0x12);
    for (const loggertest::StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        Type3TestDevice device(1, 2, 5);
        ASSERT_TRUE(device.Ready());
        ASSERT_NO_FATAL_FAILURE(loggertest::ExpectStartQueued<Type3StartRecord>(device, kKeyedArea, c));
        // The option byte is the logger's status byte from now on.
        EXPECT_EQ(device.Model().StatusByte(), c.block[8]);
    }
}

TEST(Type3StartCommand, RefusesWhatItCannotSend) {
    Type3TestDevice device;
    ASSERT_TRUE(device.Ready());
    loggertest::ExpectUnsendableStartsRefused<Type3StartRecord>(device, kKeyedArea, "start", "stop");

    // The same times, the first minute a count from 1990 cannot hold, from a later base year fit.
    const DateTimeValue tooLate = At(2021, 11, 24, 20, 16);
    loggertest::ExpectStartFitsFromALaterBaseYear<Type3StartRecord>(device, tooLate);

    // Without a model.
    Type3StartRecord record;
    record.start = tooLate;
    record.stop = tooLate;
    record.baseYear = 2020;
    loggertest::ExpectStartRefusedWithoutAModel<Type3Device>(record);
}

// The set-clock block carries the logger's clock (bytes 1 to 4), the start (5 to 7) and the status byte (8):
// the status block the read side keeps takes them, so that a decode after a write sees what the logger now
// holds.
TEST(Type3StartCommand, ASetClockBlockRefreshesTheHeldStatusBlock) {
    Type3TestDevice device;
    ASSERT_TRUE(device.Ready());
    const Bytes clock = {0xE0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x05, 0x07, 0xD0};
    // The status reply as a read keeps it (on both sides); the write side's copy refreshed by the set-clock block.
    const Bytes status = {0xA0, 0x01, 0x00, 0x10, 0x00, 0x00, 0x0F, 0x00, 0x48, 0x12, 0x50, 0x00, 0x00};
    const Bytes refreshed = {0xA0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x12, 0x50, 0x00, 0x00};
    const auto readStatus = [&] {
        ByteBuffer read = Block(status);
        ASSERT_EQ(device->AddBlockToBuffers(read, 1), 1);
    };
    ASSERT_NO_FATAL_FAILURE(
        loggertest::ExpectSetClockRefreshesTheHeldBlock(device, kKeyedArea, clock, readStatus, status, refreshed));

    // Another keyed block leaves the status block alone.
    ByteBuffer other = Block({0xE1, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99});
    EXPECT_EQ(device->AddBlockToBuffers(other, 1), 1);
    EXPECT_EQ(Keyed(device->ReadSide(), 0xA0), refreshed);
}

// ---- Password ----

TEST(Type3Password, GetPasswordGivesTheStateTextCutToTheCapacity) {
    Type3Script script;
    script.password = "0815";
    ScopedType3Script scoped(script);
    Type3TestDevice device;
    ASSERT_TRUE(device.Ready());

    char text[8] = "xxxxxxx";
    // No room even for the terminator: nothing is written, nothing is read.
    loggertest::ExpectPasswordReadWithoutRoomRefused(device, text);
    EXPECT_EQ(script.decodes, 0u);

    // The model's own answer names the one password.
    ASSERT_NO_FATAL_FAILURE(loggertest::ExpectPasswordReads(device, text, {{sizeof text, "0815"}, {3, "08"}, {1, ""}}));

    // A model that names another entry than the one password.
    script.passwordEntry = 1;
    EXPECT_EQ(device->GetPassword(text, 0, sizeof text, 0), 0);
    EXPECT_STREQ(text, "");
}

// The logger keeps 0 to 4 decimal digits: anything else is refused before the state changes or a byte is
// encoded, so that the call never answers 1 for a password the logger does not get.
TEST(Type3Password, SetPasswordRefusesWhatTheLoggerCannotKeepBeforeAnyWrite) {
    Type3Script script;
    ScopedType3Script scoped(script);
    const loggertest::PasswordText refused[] = {
        {"12a4", -1}, {"12345", -1}, {"A1", -1},        {"12 4", -1},
        {"-123", -1}, {"1234", 5},   {"12345", 0xFFFF}, {"0x12", -1},
    };
    ASSERT_NO_FATAL_FAILURE(
        loggertest::ExpectPasswordsRefused<Type3TestDevice>(refused, script.encodes, "0815", kType3PasswordItem30));
    // A 40-digit text is refused although its terminator lies far past what the state holds.
    loggertest::ExpectLongPasswordRefused<Type3TestDevice>(script.encodes);
}

// Switch bit 0 sets the password-set flag (state bit 17), bit 1 the protection flag (state bit 16); a switch
// not given clears its flag, so protection can be turned off. Bit 31 marks the password for the encoder, also
// with no switch at all.
TEST(Type3Password, SetPasswordSetsOrClearsTheSwitchesAndWrites) {
    Type3Script script;
    ScopedType3Script scoped(script);
    const loggertest::PasswordSet accepted[] = {
        {"1234", -1, 1, "1234", kType3PasswordItem30 | kType3PasswordPending},
        {"0007", 0xFFFF, 2, "0007", kType3PasswordItem14 | kType3PasswordPending},
        {"98765", 2, 3, "98", kType3PasswordItem14 | kType3PasswordItem30 | kType3PasswordPending},
        {"12", -1, 0, "12", kType3PasswordPending},
        {nullptr, -1, 0, "", kType3PasswordPending},
        {"", -1, 0, "", kType3PasswordPending},
    };
    ASSERT_NO_FATAL_FAILURE(loggertest::ExpectPasswordsSet<Type3TestDevice>(
        accepted, script.encodes, kType3PasswordItem14 | kType3PasswordItem30));

    // A password whose write fails is not kept: the state holds what it held before.
    script.refuseEncodeWith = kErrorInvalidItem;
    Type3TestDevice device;
    ASSERT_TRUE(device.Ready());
    loggertest::ExpectFailedPasswordWriteNotKept(device, script.encodes, kType3PasswordItem30);
}

// ---- State ----

// The state owns the objects at 0 and 1 (handing back the one held keeps it), takes none elsewhere, and lets
// everything go on Reset, the password and the status word with it.
TEST(Type3DeviceState, OwnsTwoObjectsAndResetsWhole) {
    test::ScopedConnection connection;
    Type3DeviceState state(connection.get());
    std::unique_ptr<Channel> first = test::MakeType3Sensor(connection.get());
    std::unique_ptr<Channel> second = test::MakeType3Sensor(connection.get());
    std::unique_ptr<Channel> other = test::MakeType3Sensor(connection.get());
    Channel* firstAt = first.get();
    state.SetOwned(0, first.release());
    state.SetOwned(1, second.release());
    state.SetOwned(2, other.get()); // not taken: stays with the caller
    EXPECT_EQ(state.GetOwned(0), firstAt);
    EXPECT_NE(state.GetOwned(1), nullptr);
    EXPECT_EQ(state.GetOwned(2), nullptr);
    state.SetOwned(0, firstAt);
    EXPECT_EQ(state.ChannelAt(0), firstAt);

    ASSERT_TRUE(state.SetPassword("1234", -1));
    EXPECT_FALSE(state.SetPassword(std::string(32, '1').c_str(), -1)) << "no room for the terminator";
    EXPECT_STREQ(state.Password(), "1234");
    state.SetStatusBits(kType3PasswordItem14 | kType3PasswordPending);
    state.SetFlags(3);
    state.SetWord(7);
    EXPECT_EQ(state.Reset(), 0u);
    EXPECT_EQ(state.GetOwned(0), nullptr);
    EXPECT_EQ(state.GetOwned(1), nullptr);
    EXPECT_STREQ(state.Password(), "");
    EXPECT_EQ(state.StatusBits(), 0u);
    EXPECT_EQ(state.Flags(), 0u);
    EXPECT_EQ(state.Word(), 0u);
}

// ---- Operations, current readings ----

TEST(Type3Device, OperationsWithoutAModel) {
    test::ScopedConnection connection;
    Type3Device device(connection.get());
    loggertest::ExpectOperationsNeedAModel(device, connection.get());
    uint32_t mask = 1;
    EXPECT_EQ(device.GetCurrentReadings(nullptr, &mask), 0);
    EXPECT_EQ(PendingError(connection.get()), kErrorObjectMissing);
    uint8_t readings[48] = {48};
    EXPECT_EQ(device.GetReadings(0, readings, 0, 0, 10, 0, 0), 0);
    EXPECT_EQ(PendingError(connection.get()), kErrorObjectMissing);
    loggertest::ExpectLedAndSummedFrameFormat(device, 0xA5);
}

// Operation 28 announces its one step first (progress code 5, value 1): a cancel there sends nothing.
TEST(Type3Device, TheStatusOperationCanBeCancelledBeforeItRuns) {
    Type3TestDevice device;
    ASSERT_TRUE(device.Ready());
    loggertest::ExpectOperationCancelledAtItsAnnouncement(device);
}

TEST(Type3Device, TheModelItMakesKnowsItsStateAndBothSides) {
    Type3TestDevice device;
    ASSERT_TRUE(device.Ready());
    EXPECT_EQ(device.Model().AttachedState(), &device.State());
    EXPECT_EQ(device.Model().ReadSide(), &device->ReadSide());
    EXPECT_EQ(device.Model().WriteSide(), &device->WriteSide());
}

// The one channel answers; a second asked for is not the logger's. A model without channels says so.
TEST(Type3Device, CurrentReadingsOfTheOneChannel) {
    Type3Script script;
    ScopedType3Script scoped(script);
    Type3TestDevice device;
    ASSERT_TRUE(device.Ready());
    uint8_t records[48] = {};
    records[6] = 2; // the unit asked for
    uint32_t mask = 3;
    ASSERT_EQ(device->GetCurrentReadings(records, &mask), 1) << std::hex << device.Error();
    EXPECT_EQ(script.probeCount, 1u);
    EXPECT_EQ(script.probeMask, 1u);
    EXPECT_EQ(mask, 1u);
    EXPECT_EQ(loggertest::ProbeValue(records, 0), 10.0);
    EXPECT_EQ(records[0], 24);
    EXPECT_EQ(records[6], 2);

    script.channels = 0;
    mask = 1;
    EXPECT_EQ(device->GetCurrentReadings(records, &mask), 0);
    EXPECT_EQ(device.Error(), kErrorSensors);
}

// ---- Readings download ----

using namespace type2_readings;

// The download record and the channel record the scripted decode hands out: `count` readings every
// `interval` seconds from `first`; one decimal; limit slot of the temperature kind with the limits given (in
// the caller's scale).
struct ReadingsSetup {
    uint32_t count = 0;
    uint32_t interval = 60;
    DateTimeValue first = At(2024, 5, 6, 23, 58);
    double low = -1000, high = 1000, secondLow = -1000, secondHigh = 1000;

    void Into(Type3Script& script) const {
        script.download.assign(kDownloadRecordSize, 0);
        platform::StoreLE32(script.download.data(), kDownloadRecordSize);
        logger_records::Record download(script.download.data());
        download.U32(12, count);
        download.U32(16, interval);
        download.Time(20, first);
        script.channel.assign(kChannelRecordSize, 0);
        uint8_t* channel = script.channel.data();
        platform::StoreLE32(channel, kChannelRecordSize);
        platform::StoreLE16(channel + 16, 1);
        uint8_t* slot = channel + 66 + 108 * 3; // the temperature kind's slot
        platform::StoreLE64(slot + 20, std::bit_cast<uint64_t>(low));
        platform::StoreLE64(slot + 28, std::bit_cast<uint64_t>(high));
        platform::StoreLE64(slot + 76, std::bit_cast<uint64_t>(secondLow));
        platform::StoreLE64(slot + 84, std::bit_cast<uint64_t>(secondHigh));
    }
};

// The memory (header and ring) as the read side holds it after a read: area 3 from address 0.
void HoldMemory(Type3Device& device, const Bytes& memory) {
    ASSERT_TRUE(device.ReadSide().StoreBlock(loggertest::MemoryBlock(Type3Model::kAreaMemory, 0, memory)));
}

// A caller's readings record of the kind with room for `entries` entries.
struct Readings {
    uint8_t record[48] = {};
    std::vector<uint8_t> entries;

    Readings(uint32_t kind, uint32_t room, uint16_t scale) : entries(size_t{room} * kEntrySize[kind] + 1, 0xEE) {
        platform::StoreLE32(record, sizeof record);
        platform::StoreLE16(record + (kind == 2 ? kTimedScale : kScale), scale);
        uint8_t* array = room != 0 ? entries.data() : nullptr;
        std::memcpy(record + (kind == 2 ? kTimedEntries : kValues), &array, sizeof array);
    }
    uint32_t Count() const { return platform::LoadLE32(record + kCount); }
    double Value(uint32_t kind, uint32_t i) const {
        return std::bit_cast<double>(platform::LoadLE64(entries.data() + i * kEntrySize[kind]));
    }
    uint16_t Status(uint32_t kind, uint32_t i) const {
        return platform::LoadLE16(entries.data() + i * kEntrySize[kind] + 8);
    }
    static DateTimeValue TimeAt(const uint8_t* bytes) {
        DateTimeValue time{};
        time.year = platform::LoadLE16(bytes);
        time.month = platform::LoadLE16(bytes + 2);
        time.day = platform::LoadLE16(bytes + 6);
        time.hour = platform::LoadLE16(bytes + 8);
        time.minute = platform::LoadLE16(bytes + 10);
        time.second = platform::LoadLE16(bytes + 12);
        return time;
    }
};

// What the family's sensor makes of a raw byte in the scale asked for, to one decimal.
double Expected(ConnectionRecord* connection, uint8_t raw, uint16_t scale) {
    std::unique_ptr<Channel> sensor = test::MakeType3Sensor(connection);
    double value = 0;
    uint16_t status = 0;
    sensor->ReadValue(&status, &value, raw, nullptr);
    ConvertTemperature(value, scale, sensor->GetUnit());
    return RoundToDecimals(value, 1);
}

TEST(Type3Readings, AChannelCountOtherThanOneIsSaidAndNothingIsRead) {
    Type3Script script;
    ScopedType3Script scoped(script);
    for (uint16_t channels : {0, 2}) {
        SCOPED_TRACE(channels);
        script.channels = channels;
        script.decodes = 0;
        Type3TestDevice device;
        ASSERT_TRUE(device.Ready());
        Readings readings(0, 4, kScaleCelsius);
        EXPECT_EQ(device->GetReadings(0, readings.record, 0, 0, 3, 0, 0), 0);
        EXPECT_EQ(device.Error(), kErrorSensors);
        EXPECT_EQ(script.decodes, 0u);
    }
    // The one channel is number 0.
    script.channels.reset();
    Type3TestDevice device;
    ASSERT_TRUE(device.Ready());
    Readings readings(0, 4, kScaleCelsius);
    EXPECT_EQ(device->GetReadings(0, readings.record, 1, 0, 3, 0, 0), 0);
    EXPECT_EQ(device.Error(), kErrorBadArgument);
}

// A readings pass that fails keeps its own code: a link fault is not reported as a sensor fault.
TEST(Type3Readings, AFailedReadingsReadKeepsItsCode) {
    Type3Script script;
    ReadingsSetup{}.Into(script);
    script.refuseDecodeWith = kErrorChecksum;
    ScopedType3Script scoped(script);
    Type3TestDevice device;
    ASSERT_TRUE(device.Ready());
    Readings readings(1, 4, kScaleCelsius);
    EXPECT_EQ(device->GetReadings(1, readings.record, 0, 0, 3, 0, 0), 0);
    EXPECT_EQ(device.Error(), kErrorChecksum);
}

// Layout 2: a header of 52 bytes, then the ring of 1996 readings. Ten readings stored, not wrapped: reading i
// at byte 52 + i.
TEST(Type3Readings, TheRangeIsCutToTheReadingsAndStampedFromTheFirstReading) {
    Type3Script script;
    ReadingsSetup setup;
    setup.count = 10;
    setup.interval = 120;
    setup.Into(script);
    ScopedType3Script scoped(script);
    Type3TestDevice device(1, 2, 5);
    ASSERT_TRUE(device.Ready());
    Bytes memory(52 + 10, 0);
    for (uint8_t i = 0; i < 10; ++i) {
        memory[52 + i] = static_cast<uint8_t>(100 + 7 * i);
    }
    HoldMemory(*device, memory);

    struct Case {
        const char* name;
        uint32_t first, last, recent;
        uint32_t firstIndex, count;
    };
    const Case cases[] = {
        {"all", 0, 0xFFFFFFFF, 0, 0, 10},
        {"a last number past the readings is the last reading", 2, 100, 0, 2, 8},
        {"a first number past the readings gives none", 10, 20, 0, 0, 0},
        {"the three most recent", 0xFFFFFFFF, 0xFFFFFFFF, 3, 7, 3},
        {"one in the middle", 4, 4, 0, 4, 1},
    };
    for (uint32_t kind = 0; kind <= 2; ++kind) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", kind " + std::to_string(kind));
            Readings readings(kind, 12, 2);
            ASSERT_EQ(device->GetReadings(kind, readings.record, 0, c.first, c.last, c.recent, 0), 1)
                << std::hex << device.Error();
            ASSERT_EQ(readings.Count(), c.count);
            EXPECT_EQ(platform::LoadLE16(readings.record + (kind == 2 ? kTimedScale : kScale)), 2);
            for (uint32_t j = 0; j < c.count; ++j) {
                const uint32_t i = c.firstIndex + j;
                EXPECT_DOUBLE_EQ(readings.Value(kind, j),
                                 Expected(device.Connection(), static_cast<uint8_t>(100 + 7 * i), 2))
                    << i;
                if (kind == 2) {
                    // Reading i was taken i intervals of two minutes after the first (23:58 on 6 May).
                    DateTimeValue expected = setup.first;
                    expected.AddSeconds(static_cast<int32_t>(120 * i));
                    const DateTimeValue time = Readings::TimeAt(readings.entries.data() + j * 26 + 10);
                    EXPECT_EQ(time.day, expected.day) << i;
                    EXPECT_EQ(time.hour, expected.hour) << i;
                    EXPECT_EQ(time.minute, expected.minute) << i;
                }
            }
            // Nothing past the entries written.
            EXPECT_EQ(readings.entries[c.count * kEntrySize[kind]], 0xEE);
        }
    }
}

// A record without the kind's array is a size query: the count of the entries the same call would write.
TEST(Type3Readings, WithoutAnArrayOnlyTheCountIsGiven) {
    Type3Script script;
    ReadingsSetup setup;
    setup.count = 10;
    setup.Into(script);
    ScopedType3Script scoped(script);
    Type3TestDevice device(1, 2, 5);
    ASSERT_TRUE(device.Ready());
    HoldMemory(*device, Bytes(52 + 10, 0x40));
    for (uint32_t kind = 0; kind <= 2; ++kind) {
        Readings readings(kind, 0, kScaleCelsius);
        ASSERT_EQ(device->GetReadings(kind, readings.record, 0, 3, 0xFFFFFFFF, 0, 0), 1);
        EXPECT_EQ(readings.Count(), 7u);
    }
}

// The limit flags of kinds 1 and 2 against the channel's limits in the caller's scale: 2 above the first
// upper limit, 8 below the first lower, 1 at or above the second upper, 4 at or below the second lower.
TEST(Type3Readings, TheLimitFlags) {
    Type3Script script;
    ReadingsSetup setup;
    setup.count = 3;
    ScopedType3Script scoped(script);
    Type3TestDevice device(1, 2, 5);
    ASSERT_TRUE(device.Ready());
    // Three readings whose values lie apart, lowest first.
    Bytes raws = {60, 120, 180};
    const auto value = [&](uint8_t raw) { return Expected(device.Connection(), raw, kScaleCelsius); };
    std::sort(raws.begin(), raws.end(), [&](uint8_t a, uint8_t b) { return value(a) < value(b); });
    ASSERT_LT(value(raws[0]), value(raws[1]));
    ASSERT_LT(value(raws[1]), value(raws[2]));
    setup.low = value(raws[1]);
    setup.high = value(raws[1]);
    setup.secondLow = value(raws[0]);
    setup.secondHigh = value(raws[2]);
    setup.Into(script);
    Bytes memory(52, 0);
    memory.insert(memory.end(), raws.begin(), raws.end());
    HoldMemory(*device, memory);
    Readings readings(1, 3, kScaleCelsius);
    ASSERT_EQ(device->GetReadings(1, readings.record, 0, 0, 2, 0, 0), 1) << std::hex << device.Error();
    ASSERT_EQ(readings.Count(), 3u);
    EXPECT_EQ(readings.Status(1, 0) & 0x000F, kBelowLow | kAtOrBelowSecondLow);
    EXPECT_EQ(readings.Status(1, 1) & 0x000F, 0);
    EXPECT_EQ(readings.Status(1, 2) & 0x000F, kAboveHigh | kAtOrAboveSecondHigh);
}

// A wrapped ring of layout 1 (header 52, 1988 readings, image end 2040): the oldest reading lies just past the
// newest, at the start position the read plan set; the readings run from there to the ring's end and on from
// the header's end.
TEST(Type3Readings, AWrappedRingIsReadOldestFirst) {
    Type3Script script;
    ReadingsSetup setup;
    setup.count = 1987;
    setup.Into(script);
    ScopedType3Script scoped(script);
    Type3TestDevice device(1, 1, 5);
    ASSERT_TRUE(device.Ready());
    constexpr uint32_t kHeader = 52;
    constexpr uint32_t kRing = 1988;
    constexpr uint32_t kOldest = 1500; // the oldest reading's place in the ring
    Bytes memory(kHeader + kRing, 0);
    // Reading i lies at ring place (kOldest + i) mod kRing and holds i mod 200 + 20.
    for (uint32_t i = 0; i < kRing; ++i) {
        memory[kHeader + (kOldest + i) % kRing] = static_cast<uint8_t>(i % 200 + 20);
    }
    HoldMemory(*device, memory);
    device.Model().SetStartBits(kOldest * 8);

    Readings readings(0, 6, kScaleCelsius);
    // Across the ring's end: readings 485 to 490 lie at places 1985 to 1987 and 0 to 2.
    ASSERT_EQ(device->GetReadings(0, readings.record, 0, 485, 490, 0, 0), 1) << std::hex << device.Error();
    ASSERT_EQ(readings.Count(), 6u);
    for (uint32_t j = 0; j < 6; ++j) {
        const uint32_t i = 485 + j;
        EXPECT_DOUBLE_EQ(readings.Value(0, j),
                         Expected(device.Connection(), static_cast<uint8_t>(i % 200 + 20), kScaleCelsius))
            << i;
    }
}

} // namespace
} // namespace kx
