#pragma once

// What the logger families' device tests check alike on a device made by the factory (type1/Type1Device_test.cpp
// and its kin): the operations a device without a model refuses and its frame format, an announced operation
// cancelled at its announcement, current readings packed into the caller's records, and the password read, set,
// refused and kept when its write fails. The cases (texts, switches, bits) stay with each family's test.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "link/DeviceBase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kx::loggertest {

// ---- Without a model, the frame format ----

// A device without a model refuses the operations that need one, saying so.
template <class Device> void ExpectOperationsNeedAModel(Device& device, ConnectionRecord* connection) {
    ByteBuffer reply;
    EXPECT_EQ(device.RunOperation(&reply, 0), 0);
    EXPECT_EQ(PendingError(connection), kErrorObjectMissing);
    EXPECT_EQ(device.ReadModelBlocks(&reply, 0), 0);
    EXPECT_EQ(PendingError(connection), kErrorObjectMissing);
}

// The frame of the loggers whose blocks go out led by one byte and end in their 8-bit sum: checksum type 2, the
// line answering only what it is asked, exchange times in UTC, and a reply header of the lead byte alone.
template <class Device> void ExpectLedAndSummedFrameFormat(Device& device, uint8_t leadByte) {
    EXPECT_EQ(device.GetChecksumType(), 2);
    EXPECT_EQ(device.DeviceFlags(), 3u | kDeviceLineAnswersOnly | kDeviceUtcExchangeTimes);
    ASSERT_EQ(device.CreateInfoObject(), 1);
    ASSERT_NE(device.Format(), nullptr);
    EXPECT_EQ(device.Format()->GetLeadByte(), leadByte);
    EXPECT_EQ(device.Format()->GetReplyHeaderLength(), 1u);
}

// ---- Progress ----

// The progress calls the connection gets while the log lives, in order: each announcement of a step (code 5)
// is answered with `answer` (nonzero: cancel), every other call with 0.
class ProgressLog {
public:
    explicit ProgressLog(ConnectionRecord* connection) : connection_(connection) {
        connection_->callback = [](uint32_t code, uintptr_t value, uintptr_t user) -> int32_t {
            auto* log = reinterpret_cast<ProgressLog*>(user);
            log->calls.emplace_back(code, value);
            return code == 5 ? log->answer : 0;
        };
        connection_->callbackUserData = reinterpret_cast<uintptr_t>(this);
    }
    ~ProgressLog() { connection_->callback = nullptr; }
    ProgressLog(const ProgressLog&) = delete;
    ProgressLog& operator=(const ProgressLog&) = delete;

    std::vector<std::pair<uint32_t, uintptr_t>> calls;
    int32_t answer = 1;

private:
    ConnectionRecord* connection_;
};

// The device's one operation announces its one step first (progress code 5, value 1): a cancel there ends it
// with kErrorCancelled before anything is sent.
template <class TestDevice> void ExpectOperationCancelledAtItsAnnouncement(TestDevice& device) {
    ProgressLog log(device.Connection());
    ByteBuffer reply;
    EXPECT_EQ(device->RunOperation(&reply, 0), 0);
    EXPECT_EQ(device.Error(), kErrorCancelled);
    ASSERT_FALSE(log.calls.empty());
    EXPECT_EQ(log.calls[0], (std::pair<uint32_t, uintptr_t>{5, 1}));
}

// ---- Current readings ----

// The value of the n-th of the caller's 24-byte current-readings records.
inline double ProbeValue(const uint8_t* records, uint32_t n) {
    double value = 0;
    std::memcpy(&value, records + 24 * n + 16, sizeof value);
    return value;
}

// A logger of two channels whose probe answers 10 x (channel + 1): with mask 2 alone the caller's first record
// is the second channel's and keeps the unit it asked for; with mask 3 both come back in channel order.
// `probeMask` is the mask the scripted decode last saw.
template <class TestDevice>
void ExpectTwoChannelReadingsPacked(TestDevice& device, uint8_t (&records)[48], const uint32_t& probeMask) {
    records[6] = 2; // the unit asked for, in the caller's first record
    uint32_t mask = 2;
    ASSERT_EQ(device->GetCurrentReadings(records, &mask), 1) << std::hex << device.Error();
    EXPECT_EQ(probeMask, 2u);
    EXPECT_EQ(mask, 2u);
    EXPECT_EQ(ProbeValue(records, 0), 20.0);
    EXPECT_EQ(records[0], 24); // the size the working record was given
    EXPECT_EQ(records[6], 2);  // the unit asked for went with the second channel
    EXPECT_EQ(ProbeValue(records, 1), 0.0);

    mask = 3;
    ASSERT_EQ(device->GetCurrentReadings(records, &mask), 1);
    EXPECT_EQ(ProbeValue(records, 0), 10.0);
    EXPECT_EQ(ProbeValue(records, 1), 20.0);
}

// ---- Password ----

// GetPassword with no room even for the terminator, or with nowhere to put the text, is refused and writes
// nothing.
template <class TestDevice> void ExpectPasswordReadWithoutRoomRefused(TestDevice& device, char* text) {
    const std::string before = text;
    EXPECT_EQ(device->GetPassword(text, 0, 0, 0), 0);
    EXPECT_EQ(device.Error(), kErrorBadArgument);
    EXPECT_STREQ(text, before.c_str());
    EXPECT_EQ(device->GetPassword(nullptr, 0, 8, 0), 0);
    EXPECT_EQ(device.Error(), kErrorBadArgument);
}

// A capacity GetPassword is given and the text it gives in it.
struct PasswordRead {
    uint32_t capacity;
    const char* text;
};

template <class TestDevice>
void ExpectPasswordReads(TestDevice& device, char* text, std::initializer_list<PasswordRead> reads) {
    for (const PasswordRead& read : reads) {
        SCOPED_TRACE(read.capacity);
        ASSERT_EQ(device->GetPassword(text, 0, read.capacity, 0), 1) << std::hex << device.Error();
        EXPECT_STREQ(text, read.text);
    }
}

// A text SetPassword is given, with its length (-1 or 0xFFFF: up to its terminator).
struct PasswordText {
    const char* text;
    int32_t length;
};

// Each text is refused (kErrorInvalidItem) by a fresh device before anything is stored or encoded: the state
// keeps the password `held` (null: none) and the status bits `bits`. `encodes` counts the scripted encodings.
template <class TestDevice>
void ExpectPasswordsRefused(std::span<const PasswordText> texts, uint32_t& encodes, const char* held, uint32_t bits) {
    for (const PasswordText& c : texts) {
        SCOPED_TRACE(c.text);
        TestDevice device;
        ASSERT_TRUE(device.Ready());
        if (held != nullptr) {
            ASSERT_TRUE(device.State().SetPassword(held, -1));
        }
        device.State().SetStatusBits(bits);
        encodes = 0;
        EXPECT_EQ(device->SetPassword(c.text, c.length, 3, 0), 0);
        EXPECT_EQ(device.Error(), kErrorInvalidItem);
        EXPECT_STREQ(device.State().Password(), held != nullptr ? held : "");
        EXPECT_EQ(device.State().StatusBits(), bits);
        EXPECT_EQ(encodes, 0u);
    }
}

// A 40-digit text is refused by a fresh device although its terminator lies far past what the state holds.
template <class TestDevice> void ExpectLongPasswordRefused(uint32_t& encodes) {
    const std::string longText(40, '1');
    TestDevice device;
    ASSERT_TRUE(device.Ready());
    encodes = 0;
    EXPECT_EQ(device->SetPassword(longText.c_str(), -1, 0, 0), 0);
    EXPECT_EQ(device.Error(), kErrorInvalidItem);
    EXPECT_STREQ(device.State().Password(), "");
    EXPECT_EQ(encodes, 0u);
}

// A password SetPassword takes: the text, its length and the switches given, the text stored and the status
// bits that follow.
struct PasswordSet {
    const char* text;
    int32_t length;
    uint32_t which;
    const char* stored;
    uint32_t bits;
};

// Each password is stored by a fresh device whose state held the status bits `before`, and written once; the
// state's bits are then the case's with `kept` (bits the password leaves alone). `prepare` looks at each fresh
// device first.
template <class TestDevice, class Prepare>
void ExpectPasswordsSet(std::span<const PasswordSet> cases, uint32_t& encodes, uint32_t before, uint32_t kept,
                        Prepare prepare) {
    for (const PasswordSet& c : cases) {
        SCOPED_TRACE(c.stored);
        TestDevice device;
        ASSERT_TRUE(device.Ready());
        ASSERT_NO_FATAL_FAILURE(prepare(device));
        device.State().SetStatusBits(before);
        encodes = 0;
        EXPECT_EQ(device->SetPassword(c.text, c.length, c.which, 0), 1) << std::hex << device.Error();
        EXPECT_EQ(encodes, 1u) << "the configuration is written";
        EXPECT_STREQ(device.State().Password(), c.stored);
        EXPECT_EQ(device.State().StatusBits(), c.bits | kept);
    }
}

template <class TestDevice>
void ExpectPasswordsSet(std::span<const PasswordSet> cases, uint32_t& encodes, uint32_t before, uint32_t kept = 0) {
    ExpectPasswordsSet<TestDevice>(cases, encodes, before, kept, [](TestDevice&) {});
}

// A password whose write fails (the scripted encoding refuses it with kErrorInvalidItem) is not kept: the state
// holds the password and the status bits it held before.
template <class TestDevice>
void ExpectFailedPasswordWriteNotKept(TestDevice& device, uint32_t& encodes, uint32_t bits) {
    ASSERT_TRUE(device.State().SetPassword("0815", -1));
    device.State().SetStatusBits(bits);
    encodes = 0;
    EXPECT_EQ(device->SetPassword("1234", -1, 2, 0), 0);
    EXPECT_EQ(encodes, 1u);
    EXPECT_EQ(device.Error(), kErrorInvalidItem);
    EXPECT_STREQ(device.State().Password(), "0815");
    EXPECT_EQ(device.State().StatusBits(), bits);
}

} // namespace kx::loggertest
