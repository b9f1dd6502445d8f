#include "devices/loggers/type1/Type1Device.h"

#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"
#include "tests/library/devices/loggers/LoggerDeviceChecks.h"
#include "tests/library/devices/loggers/LoggerFrameTesting.h"
#include "tests/library/devices/loggers/type1/Type1DeviceTesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kx {
namespace {

using loggertest::At;
using loggertest::Bytes;
using loggertest::Data;
using test::ScopedType1Script;
using test::Type1Script;
using test::Type1TestDevice;

constexpr uint32_t kKeyedArea = kAreaKeyed;

ByteBuffer Block(const Bytes& bytes, uint16_t flags = 0) {
    return loggertest::KeyedBlock(kKeyedArea, bytes, flags);
}

// The keyed entry a side of the device holds under the key; empty when none.
Bytes Keyed(TransferBuffer& side, uint8_t key) {
    return loggertest::KeyedEntry(side, kKeyedArea, key);
}

// ---- Framing ----

// Frames worked out by hand: the sum is the low byte of the lead byte and the payload added up; a reversed
// block has every byte behind the lead byte, its sum included, mirrored (F1 = 11110001 goes as 10001111 =
// 8F).
TEST(Type1Framing, RequestsGoOutLedAndSummedAndReversedWhenFlagged) {
    Type1TestDevice device;
    ASSERT_TRUE(device.Ready());
    const loggertest::FrameCase cases[] = {
        {"status request", {0xA0}, 0, {0xA5, 0xA0, 0x45}},
        {"memory read at 300", {0xF1, 0x04, 0xA2, 0x2C}, 0, {0xA5, 0xF1, 0x04, 0xA2, 0x2C, 0x68}},
        {"reversed status request", {0xA0}, Type1Model::kBlockReversed, {0xA5, 0x05, 0xA2}},
        {"reversed memory read",
         {0xF1, 0x04, 0xA2, 0x2C},
         Type1Model::kBlockReversed,
         {0xA5, 0x8F, 0x20, 0x45, 0x34, 0x16}},
    };
    for (const loggertest::FrameCase& c : cases) {
        ASSERT_NO_FATAL_FAILURE(loggertest::ExpectFrameRoundTrip(device, kKeyedArea, c));
    }
}

TEST(Type1Framing, AReversedReplyIsSummedInOrderAndPutBackInOrder) {
    Type1TestDevice device;
    ASSERT_TRUE(device.Ready());
    // The reply F1 04 A2 2C as it comes reversed, its sum 68 reversed to 16.
    ByteBuffer reply = Block({0xA5, 0x8F, 0x20, 0x45, 0x34, 0x16}, Type1Model::kBlockReversed);
    EXPECT_EQ(device->VerifyChecksum(reply), 1);
    // Checking leaves the reply as it came.
    EXPECT_EQ(Data(reply), (Bytes{0xA5, 0x8F, 0x20, 0x45, 0x34, 0x16}));

    // The sum of the reversed bytes as they came (A5 + 8F + 20 + 45 + 34 = 0x1AD) is no sum of this frame.
    ByteBuffer summedReversed = Block({0xA5, 0x8F, 0x20, 0x45, 0x34, 0xAD}, Type1Model::kBlockReversed);
    EXPECT_EQ(device->VerifyChecksum(summedReversed), 0);
    EXPECT_EQ(device.Error(), kErrorChecksum);

    // A plain reply is checked as it is.
    ByteBuffer plain = Block({0xA5, 0xF1, 0x04, 0xA2, 0x2C, 0x68});
    EXPECT_EQ(device->VerifyChecksum(plain), 1);

    // Its frame off, a reversed reply is put back in order; a plain one is left alone.
    ByteBuffer trimmed = Block({0x8F, 0x20, 0x45, 0x34}, Type1Model::kBlockReversed);
    device->AfterReplyTrimmed(trimmed);
    EXPECT_EQ(Data(trimmed), (Bytes{0xF1, 0x04, 0xA2, 0x2C}));
    ByteBuffer plainTrimmed = Block({0x8F, 0x20});
    device->AfterReplyTrimmed(plainTrimmed);
    EXPECT_EQ(Data(plainTrimmed), (Bytes{0x8F, 0x20}));
}

// ---- Start command ----

// The blocks worked out by hand as for type 3 (loggertest::OptionByteStartCases), byte 9 generation 3 and
// revision 1.
TEST(Type1StartCommand, TheThirteenBytesByteByByte) {
    const std::vector<loggertest::StartCase> cases = loggertest::OptionByteStartCases(0x31);
    for (const loggertest::StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        Type1TestDevice device(3, 1, 5);
        ASSERT_TRUE(device.Ready());
        ASSERT_NO_FATAL_FAILURE(loggertest::ExpectStartQueued<Type1StartRecord>(device, kKeyedArea, c));
        // The option byte stays with the model for the decode.
        EXPECT_EQ(device.Model().StartOptions(), c.block[8]);
    }
}

TEST(Type1StartCommand, RefusesWhatItCannotSend) {
    Type1TestDevice device;
    ASSERT_TRUE(device.Ready());
    loggertest::ExpectUnsendableStartsRefused<Type1StartRecord>(device, kKeyedArea, "start", "stop");

    // The same times, the first minute a count from 1990 cannot hold, from a later base year fit.
    const DateTimeValue tooLate = At(2021, 11, 24, 20, 16);
    loggertest::ExpectStartFitsFromALaterBaseYear<Type1StartRecord>(device, tooLate);

    // Without a model.
    Type1StartRecord record;
    record.start = tooLate;
    record.stop = tooLate;
    record.baseYear = 2020;
    loggertest::ExpectStartRefusedWithoutAModel<Type1Device>(record);
}

TEST(Type1StartCommand, ASetClockCommandRefreshesTheHeldStartCommand) {
    Type1TestDevice device;
    ASSERT_TRUE(device.Ready());
    const Bytes clock = {0xE0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x00, 0x00, 0x10};
    // The start command queued, then bytes 1 to 8 of the set-clock command in place of its own.
    const Bytes queued = {0xA0, 0x1E, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0x00, 0x31, 0x50, 0x00, 0x00};
    const Bytes refreshed = {0xA0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x31, 0x50, 0x00, 0x00};
    ASSERT_NO_FATAL_FAILURE(loggertest::ExpectSetClockRefreshesTheQueuedStart<Type1StartRecord>(
        device, kKeyedArea, clock, queued, refreshed));

    // Another keyed block leaves the start command alone.
    ByteBuffer other = Block({0xE8, 0x01, 0xA2, 0x12, 0x34});
    EXPECT_EQ(device->AddBlockToBuffers(other, 0), 1);
    EXPECT_EQ(Keyed(device->WriteSide(), 0xA0)[1], 0x11);
}

// ---- Password ----

TEST(Type1Password, GetPasswordGivesTheStateTextCutToTheCapacity) {
    Type1Script script;
    script.passwordEntry = 0;
    script.password = "0815";
    ScopedType1Script scoped(script);
    Type1TestDevice device;
    ASSERT_TRUE(device.Ready());

    char text[8] = "xxxxxxx";
    loggertest::ExpectPasswordReadWithoutRoomRefused(device, text);
    ASSERT_NO_FATAL_FAILURE(loggertest::ExpectPasswordReads(device, text, {{sizeof text, "0815"}, {3, "08"}}));

    // A model that names another entry than the one password.
    script.passwordEntry = 1;
    EXPECT_EQ(device->GetPassword(text, 0, sizeof text, 0), 0);
    EXPECT_STREQ(text, "");
}

TEST(Type1Password, SetPasswordTakesZeroToFourDigitsAndRefusesAnythingElseBeforeStoring) {
    Type1Script script;
    ScopedType1Script scoped(script);
    const loggertest::PasswordText refused[] = {
        {"A1", -1},        {"123456", -1}, {"12345", 5}, {"12 4", -1},
        {"12345", 0xFFFF}, {"1234", 5},    {"-123", -1}, {"0x12", -1},
    };
    ASSERT_NO_FATAL_FAILURE(loggertest::ExpectPasswordsRefused<Type1TestDevice>(refused, script.encodes, "0815", 0x1));
    // A text that is too long is refused even when its terminator lies far out (a 40-character text).
    ASSERT_NO_FATAL_FAILURE(loggertest::ExpectLongPasswordRefused<Type1TestDevice>(script.encodes));

    const loggertest::PasswordSet accepted[] = {
        {"1234", -1, 1, "1234", kType1PasswordItem68 | kType1PasswordPending},
        {"0007", 0xFFFF, 2, "0007", kType1PasswordItem15 | kType1PasswordPending},
        {"98765", 2, 3, "98", kType1PasswordItem15 | kType1PasswordItem68 | kType1PasswordPending},
        {nullptr, -1, 0, "", kType1PasswordPending},
        {"", -1, 0, "", kType1PasswordPending},
    };
    loggertest::ExpectPasswordsSet<Type1TestDevice>(accepted, script.encodes,
                                                    kType1PasswordItem15 | kType1PasswordItem68);
}

// A password whose write fails (here the encoding refuses it) is not kept: the state holds the password it
// held before, nothing is left to be written by a later write, and GetPassword does not report it.
TEST(Type1Password, AWriteThatFailsLeavesTheStateAsItWas) {
    Type1Script script;
    ScopedType1Script scoped(script);
    script.refuseEncodeWith = kErrorInvalidItem;
    Type1TestDevice device;
    ASSERT_TRUE(device.Ready());
    loggertest::ExpectFailedPasswordWriteNotKept(device, script.encodes, kType1PasswordItem68);
}

// ---- Operations without a model, state flags ----

TEST(Type1Device, OperationsWithoutAModelAndTheStateFlags) {
    test::ScopedConnection connection;
    Type1Device device(connection.get());
    loggertest::ExpectOperationsNeedAModel(device, connection.get());
    ASSERT_NO_FATAL_FAILURE(loggertest::ExpectLedAndSummedFrameFormat(device, 0xA5));

    EXPECT_EQ(device.GetStateFlags(), 0u);
    device.State()->SetStatusBits(0x80030001u);
    EXPECT_EQ(device.GetStateFlags(), 1u);
    device.State()->SetStatusBits(0x80030000u);
    EXPECT_EQ(device.GetStateFlags(), 0u);
}

// Operation 65 announces its one step first (progress code 5, value 1): a cancel there sends nothing.
TEST(Type1Device, TheStatusOperationCanBeCancelledBeforeItRuns) {
    Type1TestDevice device;
    ASSERT_TRUE(device.Ready());
    loggertest::ExpectOperationCancelledAtItsAnnouncement(device);
}

TEST(Type1Device, TheModelItMakesKnowsItsState) {
    Type1TestDevice device;
    ASSERT_TRUE(device.Ready());
    EXPECT_EQ(device.Model().AttachedState(), &device.State());
}

// The caller's records are packed: with mask 2 alone its first record is the second channel's.
TEST(Type1Device, CurrentReadingsComeBackPackedInChannelOrder) {
    Type1Script script;
    script.channels = 2;
    ScopedType1Script scoped(script);
    Type1TestDevice device;
    ASSERT_TRUE(device.Ready());
    uint8_t records[48] = {};
    ASSERT_NO_FATAL_FAILURE(loggertest::ExpectTwoChannelReadingsPacked(device, records, script.probeMask));

    // A one-channel logger answers only for its channel.
    script.channels = 1;
    uint32_t mask = 3;
    ASSERT_EQ(device->GetCurrentReadings(records, &mask), 1);
    EXPECT_EQ(script.probeMask, 1u);
}

TEST(Type1Device, ChannelCountsOfNoneAreSaid) {
    Type1Script script;
    script.channels = 0;
    ScopedType1Script scoped(script);
    Type1TestDevice device;
    ASSERT_TRUE(device.Ready());
    uint8_t records[48] = {};
    uint32_t mask = 3;
    EXPECT_EQ(device->GetCurrentReadings(records, &mask), 0);
    EXPECT_EQ(device.Error(), kErrorSensors);
}

} // namespace
} // namespace kx
