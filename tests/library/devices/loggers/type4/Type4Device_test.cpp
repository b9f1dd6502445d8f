#include "devices/loggers/type4/Type4Device.h"

#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/loggers/type4/Type4DeviceState.h"
#include "devices/loggers/type4/Type4Model.h"
#include "tests/library/devices/loggers/LoggerDeviceChecks.h"
#include "tests/library/devices/loggers/LoggerFrameTesting.h"
#include "tests/library/devices/loggers/type4/Type4DeviceTesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kx {
namespace {

using loggertest::At;
using loggertest::Bytes;
using loggertest::Data;
using type4test::ScopedType4Script;
using type4test::Type4Script;
using type4test::Type4TestDevice;

constexpr uint32_t kKeyedArea = kAreaKeyed;

ByteBuffer Block(const Bytes& bytes, uint16_t flags = 0) {
    return loggertest::KeyedBlock(kKeyedArea, bytes, flags);
}

// The keyed entry a side of the device holds under the key; empty when none.
Bytes Keyed(TransferBuffer& side, uint8_t key) {
    return loggertest::KeyedEntry(side, kKeyedArea, key);
}

constexpr uint16_t kReversed = Type4Device::kBlockReversed;

// ---- Framing ----

// Frames worked out by hand: the sum is the low byte of the lead byte and the payload added up in their plain
// bit order; a reversed block has every byte behind the lead byte, its sum included, mirrored (E9 = 11101001
// goes as 10010111 = 97).
TEST(Type4Framing, RequestsGoOutLedAndSummedAndReversedWhenFlagged) {
    Type4TestDevice device;
    ASSERT_TRUE(device.Ready());
    const loggertest::FrameCase cases[] = {
        {"identification", {0xA0}, 0, {0xB3, 0xA0, 0x53}},
        // B3 + E9 + 0A + 01 + 23 = 0x1CA; CA goes as 53.
        {"8-byte read at 0x0123, major 2", {0xE9, 0x0A, 0x01, 0x23}, kReversed, {0xB3, 0x97, 0x50, 0x80, 0xC4, 0x53}},
        // Major 1 sends the address as A2 23: the sum 0x26B, 6B goes as D6.
        {"8-byte read at 0x0123, major 1", {0xE9, 0x0A, 0xA2, 0x23}, kReversed, {0xB3, 0x97, 0x50, 0x45, 0xC4, 0xD6}},
        {"one-byte write, plain", {0xE7, 0x03, 0x01, 0x23, 0x55}, 0, {0xB3, 0xE7, 0x03, 0x01, 0x23, 0x55, 0x16}},
        {"close command, plain", {0xF0, 0x08, 0x01, 0x00, 0xFF}, 0, {0xB3, 0xF0, 0x08, 0x01, 0x00, 0xFF, 0xAB}},
    };
    for (const loggertest::FrameCase& c : cases) {
        ASSERT_NO_FATAL_FAILURE(loggertest::ExpectFrameRoundTrip(device, kKeyedArea, c));
    }
}

TEST(Type4Framing, AReversedReplyIsSummedInOrderAndPutBackInOrder) {
    Type4TestDevice device;
    ASSERT_TRUE(device.Ready());
    // The reply E9 03 01 23 7F (one byte read) as it comes reversed: its sum B3 + ... + 7F = 0x242, 42 going
    // as 42.
    const Bytes wire = {0xB3, 0x97, 0xC0, 0x80, 0xC4, 0xFE, 0x42};
    ByteBuffer reply = Block(wire, kReversed);
    EXPECT_EQ(device->VerifyChecksum(reply), 1);
    // Checking leaves the reply as it came.
    EXPECT_EQ(Data(reply), wire);

    // The sum of the reversed bytes as they came (0x44C) is no sum of this frame, whichever way it is read.
    ByteBuffer summedReversed = Block({0xB3, 0x97, 0xC0, 0x80, 0xC4, 0xFE, 0x4C}, kReversed);
    EXPECT_EQ(device->VerifyChecksum(summedReversed), 0);
    EXPECT_EQ(device.Error(), kErrorChecksum);
    // A reply the logger sent unreversed fails its sum too.
    ByteBuffer unreversed = Block({0xB3, 0xE9, 0x03, 0x01, 0x23, 0x7F, 0x42}, kReversed);
    EXPECT_EQ(device->VerifyChecksum(unreversed), 0);

    // A plain reply is checked as it is.
    ByteBuffer plain = Block({0xB3, 0xE9, 0x03, 0x01, 0x23, 0x7F, 0x42});
    EXPECT_EQ(device->VerifyChecksum(plain), 1);

    // Its frame off, a reversed reply is put back in order; a plain one is left alone.
    ByteBuffer trimmed = Block({0x97, 0xC0, 0x80, 0xC4, 0xFE}, kReversed);
    device->AfterReplyTrimmed(trimmed);
    EXPECT_EQ(Data(trimmed), (Bytes{0xE9, 0x03, 0x01, 0x23, 0x7F}));
    ByteBuffer plainTrimmed = Block({0x97, 0xC0});
    device->AfterReplyTrimmed(plainTrimmed);
    EXPECT_EQ(Data(plainTrimmed), (Bytes{0x97, 0xC0}));
}

// ---- Start command ----

// The blocks worked out by hand: minute counts from 1 January of the base year (2024-03-01 is day 60 of a
// leap year, 86400 = 01 51 80, and 12:34 that day 87154 = 01 54 72); byte 9 version 2.1; byte 10 model id 2 in
// the high nibble, option bit 0 in bit 1 and option bit 5 in bit 0.
TEST(Type4StartCommand, TheThirteenBytesByteByByte) {
    const loggertest::StartCase cases[] = {
        {"one minute in; a second time one minute before the base year is FF FF FF",
         At(1990, 1, 1, 0, 1, 30),
         At(1989, 12, 31, 23, 59),
         1990,
         0,
         {0xA0, 0x1E, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0x00, 0x21, 0x20, 0x00, 0x00}},
        {"every option bit; bits 2, 7 and 12 to 15 are not sent",
         At(2024, 3, 1, 0, 0, 59),
         At(2024, 3, 1, 12, 34),
         2024,
         0xFFFF,
         {0xA0, 0x3B, 0x01, 0x51, 0x80, 0x01, 0x54, 0x72, 0xFF, 0x21, 0x23, 0x00, 0x00}},
        // 2021-11-24 is day 11650 from 1990-01-01: 11650 x 1440 + 20 x 60 + 15 = 2^24 - 1.
        {"the last minute 24 bits count from 1990",
         At(2021, 11, 24, 20, 15),
         At(2021, 11, 24, 20, 15),
         1990,
         0,
         {0xA0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x21, 0x20, 0x00, 0x00}},
    };
    for (const loggertest::StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        Type4TestDevice device(2, 1, 2);
        ASSERT_TRUE(device.Ready());
        ASSERT_NO_FATAL_FAILURE(loggertest::ExpectStartQueued<Type4StartRecord>(device, kKeyedArea, c));
        // The option byte stays with the model.
        EXPECT_EQ(device.Model().OptionByte(), c.block[8]);
    }
}

// Each bit of the option word alone: where it goes in byte 8 (option byte) and byte 10.
TEST(Type4StartCommand, EachOptionBitHasItsPlace) {
    struct Case {
        uint16_t word;
        uint8_t optionByte;
        uint8_t byte10;
    };
    const Case cases[] = {
        {0x0001, 0x00, 0x12}, {0x0002, 0x80, 0x10}, {0x0004, 0x00, 0x10}, {0x0008, 0x04, 0x10}, {0x0010, 0x20, 0x10},
        {0x0020, 0x00, 0x11}, {0x0040, 0x40, 0x10}, {0x0080, 0x00, 0x10}, {0x0100, 0x01, 0x10}, {0x0200, 0x02, 0x10},
        {0x0400, 0x10, 0x10}, {0x0800, 0x08, 0x10}, {0x1000, 0x00, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        Type4TestDevice device(1, 3, 1);
        ASSERT_TRUE(device.Ready());
        Type4StartRecord record;
        record.start = At(2000, 1, 1, 0, 0);
        record.stop = At(2000, 1, 1, 0, 0);
        record.options = c.word;
        ASSERT_EQ(device->QueueStartCommand(&record), 1);
        const Bytes block = Keyed(device->WriteSide(), 0xA0);
        ASSERT_EQ(block.size(), 13u);
        EXPECT_EQ(block[8], c.optionByte);
        EXPECT_EQ(block[9], 0x13);
        EXPECT_EQ(block[10], c.byte10);
    }
}

TEST(Type4StartCommand, RefusesWhatItCannotSend) {
    Type4TestDevice device;
    ASSERT_TRUE(device.Ready());
    loggertest::ExpectUnsendableStartsRefused<Type4StartRecord>(device, kKeyedArea, "first", "second");

    // The same times counted from a later year fit, up to 2040 and beyond.
    for (uint16_t year : {2021, 2030, 2040}) {
        loggertest::ExpectStartFitsFromALaterBaseYear<Type4StartRecord>(device, At(year, 6, 1, 12, 0));
    }

    // Without a model.
    loggertest::ExpectStartRefusedWithoutAModel<Type4Device>(Type4StartRecord{});
}

TEST(Type4StartCommand, ASetClockCommandRefreshesTheHeldStartCommand) {
    Type4TestDevice device;
    ASSERT_TRUE(device.Ready());
    const Bytes clock = {0xE0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x0A, 0x00, 0x10};
    // The start command queued, then bytes 1 to 8 of the set-clock command in place of its own.
    const Bytes queued = {0xA0, 0x1E, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0x00, 0x21, 0x20, 0x00, 0x00};
    const Bytes refreshed = {0xA0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x21, 0x20, 0x00, 0x00};
    ASSERT_NO_FATAL_FAILURE(loggertest::ExpectSetClockRefreshesTheQueuedStart<Type4StartRecord>(
        device, kKeyedArea, clock, queued, refreshed));

    // Another keyed block, and a set-clock command too short to carry bytes 1 to 8, leave it alone.
    ByteBuffer other = Block({0xF0, 0x08, 0x01, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(device->AddBlockToBuffers(other, 1), 1);
    ByteBuffer shortClock = Block({0xE0, 0x99, 0x99});
    EXPECT_EQ(device->AddBlockToBuffers(shortClock, 1), 1);
    EXPECT_EQ(Keyed(device->WriteSide(), 0xA0), refreshed);
}

// ---- Password ----

TEST(Type4Password, GetPasswordGivesTheStateTextCutToTheCapacity) {
    Type4Script script;
    script.passwordEntry = 0;
    script.password = "0815";
    ScopedType4Script scoped(script);
    Type4TestDevice device;
    ASSERT_TRUE(device.Ready());

    char text[8] = "xxxxxxx";
    // No room even for the terminator: nothing is written, nothing read.
    loggertest::ExpectPasswordReadWithoutRoomRefused(device, text);
    EXPECT_EQ(script.decodes, 0u);

    ASSERT_TRUE(type4test::StateKeepsWhatItIsGiven(device.State()));
    ASSERT_NO_FATAL_FAILURE(loggertest::ExpectPasswordReads(device, text, {{sizeof text, "0815"}, {3, "08"}, {1, ""}}));

    // A model that names another entry than the one password.
    script.passwordEntry = 1;
    EXPECT_EQ(device->GetPassword(text, 0, sizeof text, 0), 0);
    EXPECT_STREQ(text, "");
}

TEST(Type4Password, SetPasswordRefusesAnythingButZeroToFourDigitsBeforeStoring) {
    Type4Script script;
    ScopedType4Script scoped(script);
    // "A1" would be stored as F1 and read back empty; "12345" would be cut to "1234".
    const loggertest::PasswordText refused[] = {
        {"A1", -1},        {"123456", -1}, {"12345", 5}, {"12 4", -1},
        {"12345", 0xFFFF}, {"1234", 5},    {"-123", -1}, {"0x12", -1},
    };
    ASSERT_NO_FATAL_FAILURE(loggertest::ExpectPasswordsRefused<Type4TestDevice>(refused, script.encodes, nullptr, 0x1));
    loggertest::ExpectLongPasswordRefused<Type4TestDevice>(script.encodes);
}

TEST(Type4Password, SetPasswordStoresDigitsAndOptionsAndWritesThem) {
    Type4Script script;
    ScopedType4Script scoped(script);
    const loggertest::PasswordSet accepted[] = {
        {"1234", -1, 1, "1234", kType4PasswordItem32 | kType4PasswordPending},
        {"0007", 0xFFFF, 2, "0007", kType4PasswordItem15 | kType4PasswordPending},
        {"98765", 2, 3, "98", kType4PasswordItem15 | kType4PasswordItem32 | kType4PasswordPending},
        {nullptr, -1, 0, "", kType4PasswordPending},
        {"", -1, 0, "", kType4PasswordPending},
    };
    loggertest::ExpectPasswordsSet<Type4TestDevice>(
        accepted, script.encodes, kType4PasswordItem15 | kType4PasswordItem32, 0,
        [](Type4TestDevice& device) { ASSERT_TRUE(type4test::StateKeepsWhatItIsGiven(device.State())); });
}

// A password whose write fails (here the encoding refuses it) is not kept: the state holds the password it
// held before, nothing is left to be written by a later write, and GetPassword does not report it.
TEST(Type4Password, AWriteThatFailsLeavesTheStateAsItWas) {
    Type4Script script;
    ScopedType4Script scoped(script);
    script.refuseEncodeWith = kErrorInvalidItem;
    Type4TestDevice device;
    ASSERT_TRUE(device.Ready());
    ASSERT_TRUE(type4test::StateKeepsWhatItIsGiven(device.State()));
    loggertest::ExpectFailedPasswordWriteNotKept(device, script.encodes, kType4PasswordItem32);
}

// ---- Operations ----

TEST(Type4Device, OperationsWithoutAModelAndTheFrameFormat) {
    test::ScopedConnection connection;
    Type4Device device(connection.get());
    loggertest::ExpectOperationsNeedAModel(device, connection.get());
    uint32_t mask = 1;
    EXPECT_EQ(device.GetCurrentReadings(nullptr, &mask), 0);
    EXPECT_EQ(PendingError(connection.get()), kErrorObjectMissing);
    ASSERT_NE(device.State(), nullptr);
    EXPECT_NE(dynamic_cast<Type4DeviceState*>(device.State()), nullptr);
    loggertest::ExpectLedAndSummedFrameFormat(device, 0xB3);
}

// The identification is model operation 30, announced first (progress code 5, value 1): a cancel there sends
// nothing. The identity block is read by operation 41 (the configured-version word's).
TEST(Type4Device, TheOperationsItAsksTheModelFor) {
    Type4Script script;
    ScopedType4Script scoped(script);
    Type4TestDevice device;
    ASSERT_TRUE(device.Ready());
    ByteBuffer reply;
    EXPECT_EQ(device->RunOperation(nullptr, 0), 0);
    EXPECT_EQ(device.Error(), kErrorBadArgument);

    // A model that cannot build the operation: nothing more happens.
    EXPECT_EQ(device->RunOperation(&reply, 0), 0);
    EXPECT_EQ(script.operations, (std::vector<uint32_t>{30}));

    script.buildOperations = true;
    ASSERT_NO_FATAL_FAILURE(loggertest::ExpectOperationCancelledAtItsAnnouncement(device));

    script.operations.clear();
    script.buildOperations = false;
    EXPECT_EQ(device->ReadModelBlocks(&reply, 0), 0);
    ASSERT_FALSE(script.operations.empty());
    EXPECT_EQ(script.operations[0], 41u);
}

// The caller's records are packed: with mask 2 alone its first record is the second channel's. The logger's
// one channel answers for itself only; more than the two records the device works with are refused.
TEST(Type4Device, CurrentReadingsComeBackPackedInChannelOrder) {
    Type4Script script;
    script.channels = 2;
    ScopedType4Script scoped(script);
    Type4TestDevice device;
    ASSERT_TRUE(device.Ready());
    uint8_t records[48] = {};
    ASSERT_NO_FATAL_FAILURE(loggertest::ExpectTwoChannelReadingsPacked(device, records, script.probeMask));

    // The model's own answer: one channel.
    script.channels.reset();
    uint32_t mask = 3;
    std::memset(records, 0, sizeof records);
    ASSERT_EQ(device->GetCurrentReadings(records, &mask), 1);
    EXPECT_EQ(script.probeMask, 1u);
    EXPECT_EQ(script.probeCount, 1u);
    EXPECT_EQ(mask, 1u);
    EXPECT_EQ(loggertest::ProbeValue(records, 0), 10.0);
    EXPECT_EQ(loggertest::ProbeValue(records, 1), 0.0);

    for (uint16_t count : {0, 3}) {
        SCOPED_TRACE(count);
        script.channels = count;
        script.decodes = 0;
        mask = 3;
        EXPECT_EQ(device->GetCurrentReadings(records, &mask), 0);
        EXPECT_EQ(device.Error(), kErrorSensors);
        EXPECT_EQ(script.decodes, 0u);
    }
}

} // namespace
} // namespace kx
