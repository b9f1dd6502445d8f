#include "devices/loggers/type1/Type1Device.h"

#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"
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

// The blocks worked out by hand: minute counts from 1 January of the base year (2000-01-02 00:00 is 1440 =
// 00 05 A0; 2024-03-01 is day 60 of a leap year, 86400 = 01 51 80, and 12:34 that day 87154 = 01 54 72); the option
// byte's bits 0 to 7 from option bits 7, 8, 2 or 6, 10, 9, 3, 5, 1; byte 9 generation 3 and revision 1; byte 10 model
// id 5 in the high nibble, option bit 0 in bit 1 and option bit 4 in bit 0.
TEST(Type1StartCommand, TheThirteenBytesByteByByte) {
    const loggertest::StartCase cases[] = {
        {"one minute in; a stop one minute before the base year is FF FF FF",
         At(1990, 1, 1, 0, 1, 30),
         At(1989, 12, 31, 23, 59),
         1990,
         0,
         {0xA0, 0x1E, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0x00, 0x31, 0x50, 0x00, 0x00}},
        {"options 2 and 6 share bit 2; options 11 to 15 are not sent",
         At(2000, 1, 2, 0, 0),
         At(2000, 1, 3, 1, 0),
         2000,
         0xF844,
         {0xA0, 0x00, 0x00, 0x05, 0xA0, 0x00, 0x0B, 0x7C, 0x04, 0x31, 0x50, 0x00, 0x00}},
        {"every option bit",
         At(2024, 3, 1, 0, 0, 59),
         At(2024, 3, 1, 12, 34),
         2024,
         0x07FF,
         {0xA0, 0x3B, 0x01, 0x51, 0x80, 0x01, 0x54, 0x72, 0xFF, 0x31, 0x53, 0x00, 0x00}},
        {"option bit 1 alone is bit 7",
         At(1990, 1, 1, 0, 1),
         At(1990, 1, 1, 0, 1),
         1990,
         0x0002,
         {0xA0, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x80, 0x31, 0x50, 0x00, 0x00}},
        {"option bit 7 alone is bit 0; option bit 4 goes to byte 10",
         At(1990, 1, 1, 0, 1),
         At(1990, 1, 1, 0, 1),
         1990,
         0x0090,
         {0xA0, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x31, 0x51, 0x00, 0x00}},
        // 2021-11-24 is day 11650 from 1990-01-01: 11650 x 1440 + 20 x 60 + 15 = 2^24 - 1.
        {"the last minute 24 bits count from 1990",
         At(2021, 11, 24, 20, 15),
         At(2021, 11, 24, 20, 15),
         1990,
         0,
         {0xA0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x31, 0x50, 0x00, 0x00}},
    };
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
    Type1StartRecord record;
    record.start = tooLate;
    record.stop = tooLate;
    record.baseYear = 2020;
    EXPECT_EQ(device->QueueStartCommand(&record), 1);

    // Without a model.
    test::ScopedConnection connection;
    Type1Device bare(connection.get());
    EXPECT_EQ(bare.QueueStartCommand(&record), 0);
    EXPECT_EQ(PendingError(connection.get()), kErrorObjectMissing);
}

TEST(Type1StartCommand, ASetClockCommandRefreshesTheHeldStartCommand) {
    Type1TestDevice device;
    ASSERT_TRUE(device.Ready());
    const Bytes clock = {0xE0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x00, 0x00, 0x10};

    // Nothing held under 0xA0: the set-clock command is kept, nothing else changes.
    ByteBuffer first = Block(clock);
    EXPECT_EQ(device->AddBlockToBuffers(first, 0), 1);
    EXPECT_EQ(Keyed(device->WriteSide(), 0xE0), clock);
    EXPECT_TRUE(Keyed(device->WriteSide(), 0xA0).empty());

    Type1StartRecord record;
    record.start = At(1990, 1, 1, 0, 1, 30);
    record.stop = At(1989, 12, 31, 23, 59);
    ASSERT_EQ(device->QueueStartCommand(&record), 1);
    const Bytes queued = {0xA0, 0x1E, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0x00, 0x31, 0x50, 0x00, 0x00};
    ASSERT_EQ(Keyed(device->WriteSide(), 0xA0), queued);

    // Bytes 1 to 8 of the set-clock command replace those of the start command on the write side; the read
    // side keeps what it held.
    ByteBuffer second = Block(clock);
    EXPECT_EQ(device->AddBlockToBuffers(second, 0), 1);
    EXPECT_EQ(Keyed(device->WriteSide(), 0xA0),
              (Bytes{0xA0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x31, 0x50, 0x00, 0x00}));
    EXPECT_EQ(Keyed(device->ReadSide(), 0xA0), queued);

    // A set-clock command the logger got refreshes what the read side holds too.
    ByteBuffer third = Block(clock);
    EXPECT_EQ(device->AddBlockToBuffers(third, 1), 1);
    EXPECT_EQ(Keyed(device->ReadSide(), 0xA0),
              (Bytes{0xA0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x31, 0x50, 0x00, 0x00}));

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
    // No room even for the terminator: nothing is written.
    EXPECT_EQ(device->GetPassword(text, 0, 0, 0), 0);
    EXPECT_EQ(device.Error(), kErrorBadArgument);
    EXPECT_STREQ(text, "xxxxxxx");
    EXPECT_EQ(device->GetPassword(nullptr, 0, 8, 0), 0);
    EXPECT_EQ(device.Error(), kErrorBadArgument);

    ASSERT_EQ(device->GetPassword(text, 0, sizeof text, 0), 1) << std::hex << device.Error();
    EXPECT_STREQ(text, "0815");
    ASSERT_EQ(device->GetPassword(text, 0, 3, 0), 1);
    EXPECT_STREQ(text, "08");

    // A model that names another entry than the one password.
    script.passwordEntry = 1;
    EXPECT_EQ(device->GetPassword(text, 0, sizeof text, 0), 0);
    EXPECT_STREQ(text, "");
}

TEST(Type1Password, SetPasswordTakesZeroToFourDigitsAndRefusesAnythingElseBeforeStoring) {
    Type1Script script;
    ScopedType1Script scoped(script);
    struct Case {
        const char* text;
        int32_t length;
    };
    const Case refused[] = {
        {"A1", -1},        {"123456", -1}, {"12345", 5}, {"12 4", -1},
        {"12345", 0xFFFF}, {"1234", 5},    {"-123", -1}, {"0x12", -1},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.text);
        Type1TestDevice device;
        ASSERT_TRUE(device.Ready());
        ASSERT_TRUE(device.State().SetPassword("0815", -1));
        device.State().SetStatusBits(0x1);
        script.encodes = 0;
        // A text that is too long is refused even when its terminator lies far out (a 40-character text).
        EXPECT_EQ(device->SetPassword(c.text, c.length, 3, 0), 0);
        EXPECT_EQ(device.Error(), kErrorInvalidItem);
        EXPECT_STREQ(device.State().Password(), "0815");
        EXPECT_EQ(device.State().StatusBits(), 0x1u);
        EXPECT_EQ(script.encodes, 0u);
    }
    {
        const std::string longText(40, '1');
        Type1TestDevice device;
        ASSERT_TRUE(device.Ready());
        EXPECT_EQ(device->SetPassword(longText.c_str(), -1, 0, 0), 0);
        EXPECT_EQ(device.Error(), kErrorInvalidItem);
        EXPECT_STREQ(device.State().Password(), "");
    }

    struct Accepted {
        const char* text;
        int32_t length;
        uint32_t which;
        const char* stored;
        uint32_t bits;
    };
    const Accepted accepted[] = {
        {"1234", -1, 1, "1234", kType1PasswordItem68 | kType1PasswordPending},
        {"0007", 0xFFFF, 2, "0007", kType1PasswordItem15 | kType1PasswordPending},
        {"98765", 2, 3, "98", kType1PasswordItem15 | kType1PasswordItem68 | kType1PasswordPending},
        {nullptr, -1, 0, "", kType1PasswordPending},
        {"", -1, 0, "", kType1PasswordPending},
    };
    for (const Accepted& c : accepted) {
        SCOPED_TRACE(c.stored);
        Type1TestDevice device;
        ASSERT_TRUE(device.Ready());
        device.State().SetStatusBits(kType1PasswordItem15 | kType1PasswordItem68);
        device->SetPassword(c.text, c.length, c.which, 0);
        EXPECT_STREQ(device.State().Password(), c.stored);
        EXPECT_EQ(device.State().StatusBits(), c.bits);
    }
}

// A password whose write fails (here the encoding refuses it) is not kept: the state holds the password it
// held before, nothing is left to be written by a later write, and GetPassword does not report it.
TEST(Type1Password, AWriteThatFailsLeavesTheStateAsItWas) {
    Type1Script script;
    ScopedType1Script scoped(script);
    script.refuseEncodeWith = kErrorInvalidItem;
    Type1TestDevice device;
    ASSERT_TRUE(device.Ready());
    ASSERT_TRUE(device.State().SetPassword("0815", -1));
    device.State().SetStatusBits(kType1PasswordItem68);
    EXPECT_EQ(device->SetPassword("1234", -1, 2, 0), 0);
    EXPECT_EQ(script.encodes, 1u);
    EXPECT_EQ(device.Error(), kErrorInvalidItem);
    EXPECT_STREQ(device.State().Password(), "0815");
    EXPECT_EQ(device.State().StatusBits(), kType1PasswordItem68);
}

// ---- Operations without a model, state flags ----

TEST(Type1Device, OperationsWithoutAModelAndTheStateFlags) {
    test::ScopedConnection connection;
    Type1Device device(connection.get());
    ByteBuffer reply;
    EXPECT_EQ(device.RunOperation(&reply, 0), 0);
    EXPECT_EQ(PendingError(connection.get()), kErrorObjectMissing);
    EXPECT_EQ(device.ReadModelBlocks(&reply, 0), 0);
    EXPECT_EQ(device.GetChecksumType(), 2);
    EXPECT_EQ(device.DeviceFlags(), 3u | kDeviceLineAnswersOnly | kDeviceUtcExchangeTimes);
    ASSERT_EQ(device.CreateInfoObject(), 1);
    ASSERT_NE(device.Format(), nullptr);
    EXPECT_EQ(device.Format()->GetLeadByte(), 0xA5);
    EXPECT_EQ(device.Format()->GetReplyHeaderLength(), 1u);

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
    struct Log {
        std::vector<std::pair<uint32_t, uintptr_t>> calls;
    } log;
    device.Connection()->callback = [](uint32_t code, uintptr_t value, uintptr_t user) -> int32_t {
        reinterpret_cast<Log*>(user)->calls.emplace_back(code, value);
        return code == 5 ? 1 : 0;
    };
    device.Connection()->callbackUserData = reinterpret_cast<uintptr_t>(&log);
    ByteBuffer reply;
    EXPECT_EQ(device->RunOperation(&reply, 0), 0);
    EXPECT_EQ(device.Error(), kErrorCancelled);
    ASSERT_FALSE(log.calls.empty());
    EXPECT_EQ(log.calls[0], (std::pair<uint32_t, uintptr_t>{5, 1}));
    device.Connection()->callback = nullptr;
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
    const auto valueAt = [](const uint8_t* records, uint32_t n) {
        double value = 0;
        std::memcpy(&value, records + 24 * n + 16, sizeof value);
        return value;
    };
    uint8_t records[48] = {};
    records[6] = 2; // the unit asked for, in the caller's first record
    uint32_t mask = 2;
    ASSERT_EQ(device->GetCurrentReadings(records, &mask), 1) << std::hex << device.Error();
    EXPECT_EQ(script.probeMask, 2u);
    EXPECT_EQ(mask, 2u);
    EXPECT_EQ(valueAt(records, 0), 20.0);
    EXPECT_EQ(records[0], 24); // the size the working record was given
    EXPECT_EQ(records[6], 2);  // the unit asked for went with the second channel
    EXPECT_EQ(valueAt(records, 1), 0.0);

    mask = 3;
    ASSERT_EQ(device->GetCurrentReadings(records, &mask), 1);
    EXPECT_EQ(valueAt(records, 0), 10.0);
    EXPECT_EQ(valueAt(records, 1), 20.0);

    // A one-channel logger answers only for its channel.
    script.channels = 1;
    mask = 3;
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
