#include "devices/loggers/type10/Type10Device.h"

#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/loggers/type10/Type10DeviceState.h"
#include "devices/loggers/type10/Type10Model.h"
#include "tests/library/devices/loggers/LoggerDeviceChecks.h"
#include "tests/library/devices/loggers/LoggerFrameTesting.h"
#include "tests/library/devices/loggers/type10/Type10DeviceTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kx {
namespace {

using loggertest::Bytes;
using loggertest::Data;
using type10test::ScopedType10Script;
using type10test::Type10Script;
using type10test::Type10TestDevice;

ByteBuffer Keyed(const Bytes& bytes, uint16_t flags = 0) {
    return loggertest::KeyedBlock(Type10Model::kAreaKeyed, bytes, flags);
}

// The keyed entry a side of the device holds under the key; empty when none.
Bytes Held(TransferBuffer& side, uint8_t key) {
    ByteBuffer lookup;
    lookup.areaKind = Type10Model::kAreaKeyed;
    lookup.address = key;
    return side.ReadBlock(lookup) ? Data(lookup) : Bytes();
}

// Both running sums of the Fletcher pair, modulo 255, over a whole message: a message whose check bytes are
// right brings both to 0.
std::pair<unsigned, unsigned> RunningSums(const Bytes& message) {
    unsigned s1 = 0;
    unsigned s2 = 0;
    for (uint8_t byte : message) {
        s1 = (s1 + byte) % 255;
        s2 = (s2 + s1) % 255;
    }
    return {s1, s2};
}

// ---- Framing ----

// The frames worked out by hand: the two check bytes after 82 00 and the frame bring both running sums of
// the whole message to 0 (c0 = 255 - (s1 + s2) % 255, c1 = 255 - (s1 + c0) % 255).
TEST(Type10Framing, RequestsGoOutLedByTheLeadAndAddressBytesAndEndInTheCheckPair) {
    Type10TestDevice device;
    ASSERT_TRUE(device.Ready());
    struct Case {
        const char* name;
        Bytes frame;
        Bytes framed;
    };
    const Case cases[] = {
        {"identification", {0xA0, 0x00, 0x00}, {0x82, 0x00, 0xA0, 0x00, 0x00, 0x6E, 0x6E}},
        {"192 bytes at 192 of chip 0",
         {0xE8, 0x00, 0x06, 0x01, 0xA0, 0x00, 0xC0, 0x00, 0xC0},
         {0x82, 0x00, 0xE8, 0x00, 0x06, 0x01, 0xA0, 0x00, 0xC0, 0x00, 0xC0, 0x49, 0x22}},
        {"tags 32 and 33", {0xD0, 0x00, 0x02, 0x20, 0x21}, {0x82, 0x00, 0xD0, 0x00, 0x02, 0x20, 0x21, 0x5C, 0x0D}},
        {"restart", {0xEE, 0x00, 0x00}, {0x82, 0x00, 0xEE, 0x00, 0x00, 0x35, 0x59}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteBuffer request = Keyed(c.frame);
        ASSERT_EQ(device->AppendChecksum(request), 1) << std::hex << device.Error();
        EXPECT_EQ(Data(request), c.framed);
        EXPECT_EQ(RunningSums(Data(request)), (std::pair<unsigned, unsigned>{0, 0}));
        // A reply framed the same way passes its check; one byte changed does not.
        ByteBuffer reply = Keyed(c.framed);
        EXPECT_EQ(device->VerifyChecksum(reply), 1);
        Bytes damaged = c.framed;
        damaged[2] ^= 0x01;
        ByteBuffer bad = Keyed(damaged);
        EXPECT_EQ(device->VerifyChecksum(bad), 0);
        EXPECT_EQ(device.Error(), kErrorChecksum);
        // The frame comes off again as it went on.
        ASSERT_EQ(device->TrimReply(request), 1);
        EXPECT_EQ(Data(request), c.frame);

        // The expected reply: the two header bytes, no check pair.
        ByteBuffer expected = Keyed(c.frame);
        ASSERT_EQ(device->AppendChecksumIf(expected, 0), 1);
        EXPECT_EQ(Data(expected), Bytes(c.framed.begin(), c.framed.end() - 2));
        ASSERT_EQ(device->TrimReplyIf(expected, 0), 1);
        EXPECT_EQ(Data(expected), c.frame);
    }
    EXPECT_EQ(device->AddressByte(), 0);
    EXPECT_EQ(device->GetChecksumType(), 5);
}

TEST(Type10Device, WhatItIsMadeWithAndWhatItNeeds) {
    test::ScopedConnection connection;
    Type10Device device(connection.get());
    EXPECT_EQ(device.DeviceFlags(), 3u | kDeviceLineAnswersOnly | kDeviceUtcExchangeTimes);
    ASSERT_NE(dynamic_cast<Type10DeviceState*>(device.State()), nullptr);
    EXPECT_EQ(device.AddressByte(), 0);

    // Without a frame format nothing is framed; without a model no request goes out.
    ByteBuffer request = Keyed({0xA0, 0x00, 0x00});
    EXPECT_EQ(device.AppendChecksumIf(request, 1), 0);
    EXPECT_EQ(PendingError(connection.get()), kErrorObjectMissing);
    ASSERT_EQ(device.CreateInfoObject(), 1);
    ASSERT_NE(device.Format(), nullptr);
    EXPECT_EQ(device.Format()->GetLeadByte(), 0x82);
    EXPECT_EQ(device.Format()->GetReplyHeaderLength(), 2u);
    EXPECT_EQ(device.AppendChecksum(request), 0);
    EXPECT_EQ(PendingError(connection.get()), kErrorObjectMissing);
    EXPECT_EQ(Data(request), (Bytes{0xA0, 0x00, 0x00}));

    ByteBuffer reply;
    EXPECT_EQ(device.RunOperation(&reply, 0), 0);
    EXPECT_EQ(PendingError(connection.get()), kErrorObjectMissing);
    EXPECT_EQ(device.ReadModelBlocks(&reply, 0), 0);
    EXPECT_EQ(PendingError(connection.get()), kErrorObjectMissing);
    uint32_t mask = 1;
    EXPECT_EQ(device.GetCurrentReadings(nullptr, &mask), 0);
    EXPECT_EQ(PendingError(connection.get()), kErrorObjectMissing);

    // The factory makes this device for type 10, and its model the type-10 model.
    Type10TestDevice made(false, true);
    EXPECT_TRUE(made.Ready());
}

// ---- Tag replies into the images ----

// A tag read's reply 0xD1, a tag write's reply 0xD9 and the tag write 0xD8 itself (what a write leaves in the
// images): command byte, 16-bit total of the bytes after it, then the records (tag, length n, n value bytes).
// Each record is kept on its own under its tag, where a later tag read of the image finds it.
TEST(Type10TagReplies, EveryRecordIsKeptUnderItsTag) {
    const Bytes clock = {0x20, 0x07, 0x02, 0x1E, 0x2D, 0x0C, 0x0F, 0x06, 0x18};
    const Bytes flags = {0x22, 0x01, 0x05};
    const Bytes current = {0x70, 0x04, 0x01, 0x90, 0x02, 0x20};
    Bytes records;
    for (const Bytes* r : {&clock, &flags, &current}) {
        records.insert(records.end(), r->begin(), r->end());
    }
    struct Case {
        const char* name;
        uint8_t key;
        uint16_t total;
        Bytes tail; // after the records
        std::vector<const Bytes*> kept;
    };
    const auto size = static_cast<uint16_t>(records.size());
    const Case cases[] = {
        {"a tag read's reply", 0xD1, size, {}, {&clock, &flags, &current}},
        {"a tag write's reply holding records", 0xD9, size, {}, {&clock, &flags, &current}},
        {"a tag write", 0xD8, size, {}, {&clock, &flags, &current}},
        // The total ends the walk: what lies behind it is no record of the reply.
        {"a total that ends after the second record", 0xD1, 12, {}, {&clock, &flags}},
        // A total past the data, or a record cut short by the end of the reply, keeps the whole records only.
        {"a total past the data", 0xD1, static_cast<uint16_t>(size + 40), {}, {&clock, &flags, &current}},
        {"a last record cut short",
         0xD1,
         static_cast<uint16_t>(size + 4),
         {0x50, 0x04, 0x00},
         {&clock, &flags, &current}},
        {"a total that cuts the first record", 0xD1, 5, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t readSideToo : {0u, 1u}) {
            SCOPED_TRACE(readSideToo);
            Type10TestDevice device;
            ASSERT_TRUE(device.Ready());
            Bytes reply = {c.key, static_cast<uint8_t>(c.total >> 8), static_cast<uint8_t>(c.total)};
            reply.insert(reply.end(), records.begin(), records.end());
            reply.insert(reply.end(), c.tail.begin(), c.tail.end());
            ByteBuffer block = Keyed(reply);
            EXPECT_EQ(device->AddBlockToBuffers(block, readSideToo), 1);
            for (const Bytes* r : {&clock, &flags, &current}) {
                const bool kept = std::find(c.kept.begin(), c.kept.end(), r) != c.kept.end();
                EXPECT_EQ(Held(device->WriteSide(), (*r)[0]), kept ? *r : Bytes()) << int{(*r)[0]};
                EXPECT_EQ(Held(device->ReadSide(), (*r)[0]), kept && readSideToo != 0 ? *r : Bytes());
            }
            EXPECT_TRUE(Held(device->WriteSide(), 0x50).empty());
            // The reply itself is kept as its records only.
            EXPECT_TRUE(Held(device->WriteSide(), c.key).empty());
            EXPECT_EQ(device->WriteSide().Image().Keyed().Count(), c.kept.size());
        }
    }

    // Any other block is kept as the base keeps it: a keyed block under its first byte, an area block at its
    // address.
    Type10TestDevice device;
    ASSERT_TRUE(device.Ready());
    const Bytes identity = {0xA1, 0x00, 0x05, 0x21, 0x02, 0x08, 0x00, 0x01};
    ByteBuffer block = Keyed(identity);
    EXPECT_EQ(device->AddBlockToBuffers(block, 1), 1);
    EXPECT_EQ(Held(device->ReadSide(), 0xA1), identity);
    ByteBuffer tooShort = Keyed({0xD1, 0x00});
    EXPECT_EQ(device->AddBlockToBuffers(tooShort, 1), 1);
    EXPECT_EQ(Held(device->ReadSide(), 0xD1), (Bytes{0xD1, 0x00}));
}

// ---- Answers from the image ----

class Type10ImageAnswers : public testing::Test {
protected:
    // The image holds tags 0x10 (two bytes), 0x20 (the clock) and 0x70 (the current values), the
    // identification block under 0xA1 and the first configuration bytes.
    void Fill(Type10TestDevice& device) {
        ASSERT_TRUE(device.Ready());
        Bytes reply = {0xD1, 0x00, 0x00};
        for (const Bytes* r : {&tag10_, &clock_, &current_}) {
            reply.insert(reply.end(), r->begin(), r->end());
        }
        reply[2] = static_cast<uint8_t>(reply.size() - 3);
        ByteBuffer tags = Keyed(reply);
        ASSERT_EQ(device->AddBlockToBuffers(tags, 1), 1);
        ByteBuffer identity = Keyed(identity_);
        ASSERT_EQ(device->AddBlockToBuffers(identity, 1), 1);
        ByteBuffer configuration;
        configuration.areaKind = Type10Model::kAreaConfig;
        configuration.address = 0;
        configuration.regionLength = 16;
        for (uint8_t i = 0; i < 16; ++i) {
            configuration.PutByte(static_cast<uint8_t>(0x30 + i));
        }
        ASSERT_TRUE(device->ReadSide().StoreBlock(configuration));
    }

    static ByteBuffer TagRead(const Bytes& tags) {
        Bytes frame = {0xD0, 0x00, static_cast<uint8_t>(tags.size())};
        frame.insert(frame.end(), tags.begin(), tags.end());
        return Keyed(frame);
    }

    // The exchange answered from the image: the reply block, or nothing when it was not answered.
    static int32_t Answer(Type10TestDevice& device, ByteBuffer& request, ByteBuffer& reply) {
        DeviceRequest exchange;
        exchange.Init(&reply, &request, nullptr);
        return device->FindCachedReply(exchange);
    }

    const Bytes tag10_ = {0x10, 0x02, 0xAB, 0xCD};
    const Bytes clock_ = {0x20, 0x07, 0x02, 0x1E, 0x2D, 0x0C, 0x0F, 0x06, 0x18};
    const Bytes current_ = {0x70, 0x04, 0x01, 0x90, 0x02, 0x20};
    const Bytes identity_ = {0xA1, 0x00, 0x05, 0x21, 0x02, 0x08, 0x00, 0x01};
};

TEST_F(Type10ImageAnswers, ATagReadIsAnsweredFromTheTagsItListsInItsOrder) {
    Type10TestDevice device;
    Fill(device);
    ByteBuffer request = TagRead({0x10, 0x20});
    ByteBuffer reply;
    ASSERT_EQ(Answer(device, request, reply), 1) << std::hex << device.Error();
    Bytes expected = {0xD1, 0x00, 0x0D};
    expected.insert(expected.end(), tag10_.begin(), tag10_.end());
    expected.insert(expected.end(), clock_.begin(), clock_.end());
    EXPECT_EQ(Data(reply), expected);
    EXPECT_EQ(reply.areaKind, Type10Model::kAreaKeyed);
    EXPECT_EQ(reply.address, 0xD1u);
    EXPECT_EQ(reply.regionLength, expected.size());
    EXPECT_EQ(reply.replyChecksumType, 5);
    EXPECT_EQ(reply.exchangeSelector, 10);
    // The request is timed and checked as every type-10 exchange.
    EXPECT_EQ(request.exchangeSelector, 10);
    EXPECT_EQ(request.replyChecksumType, 5);

    // In the order asked.
    ByteBuffer reversed = TagRead({0x70, 0x10});
    ASSERT_EQ(Answer(device, reversed, reply), 1);
    expected = {0xD1, 0x00, 0x0A};
    expected.insert(expected.end(), current_.begin(), current_.end());
    expected.insert(expected.end(), tag10_.begin(), tag10_.end());
    EXPECT_EQ(Data(reply), expected);
}

TEST_F(Type10ImageAnswers, AMissingTagFailsTheAnswerButTheBatteryCountOffALine) {
    struct Case {
        const char* name;
        bool serial;
        Bytes tags;
        int32_t answered;
        Bytes records; // of the answer
    };
    const Case cases[] = {
        {"a missing tag", false, {0x10, 0x21}, 0, {}},
        {"a missing first tag", false, {0x21, 0x10}, 0, {}},
        // A data file of a logger below hardware version 2 never held its battery count.
        {"the battery count from a data file", false, {0x20, 0x50}, 1, {0x20}},
        {"the battery count alone", false, {0x50}, 1, {}},
        {"the battery count on a serial line", true, {0x20, 0x50}, 0, {}},
        {"the clock on a serial line", true, {0x20}, 1, {0x20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Type10TestDevice device(c.serial);
        Fill(device);
        ByteBuffer request = TagRead(c.tags);
        ByteBuffer reply = Keyed({0x99});
        EXPECT_EQ(Answer(device, request, reply), c.answered);
        if (c.answered == 0) {
            EXPECT_EQ(Data(reply), (Bytes{0x99})) << "the caller's reply stays as it was";
            continue;
        }
        Bytes expected = {0xD1, 0x00, static_cast<uint8_t>(c.records.empty() ? 0 : clock_.size())};
        if (!c.records.empty()) {
            expected.insert(expected.end(), clock_.begin(), clock_.end());
        }
        EXPECT_EQ(Data(reply), expected);
    }
}

TEST_F(Type10ImageAnswers, OtherRequestsAreAnsweredByTheReplyKeptUnderTheirKeyPlusOne) {
    Type10TestDevice device;
    Fill(device);
    // The identification request A0 is answered by the block kept under A1.
    ByteBuffer identification = Keyed({0xA0, 0x00, 0x00});
    ByteBuffer reply;
    ASSERT_EQ(Answer(device, identification, reply), 1);
    EXPECT_EQ(Data(reply), identity_);
    EXPECT_EQ(identification.address, 0xA0u);
    EXPECT_EQ(Data(identification), (Bytes{0xA0, 0x00, 0x00})) << "the request is left as it was";

    // A restart (EE) has no reply EF kept: not answered, the reply left as it was.
    ByteBuffer restart = Keyed({0xEE, 0x00, 0x00});
    ByteBuffer untouched = Keyed({0x42});
    EXPECT_EQ(Answer(device, restart, untouched), 0);
    EXPECT_EQ(Data(untouched), (Bytes{0x42}));
    EXPECT_EQ(untouched.address, 0x42u);

    // A memory read is answered from the configuration memory the image holds.
    ByteBuffer read;
    read.areaKind = Type10Model::kAreaConfig;
    read.address = 4;
    read.regionLength = 8;
    read.Append("\xE8\x00\x06\x01\xA0\x00\x04\x00\x08", 9);
    ByteBuffer bytes;
    ASSERT_EQ(Answer(device, read, bytes), 1);
    EXPECT_EQ(Data(bytes), (Bytes{0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B}));
    read.address = 12; // runs past what is held
    EXPECT_EQ(Answer(device, read, bytes), 0);
}

// Off a line (a device loaded from a data file) the block engine answers a tag read from the image.
TEST_F(Type10ImageAnswers, TheBlockEngineAnswersATagReadFromTheImageOffALine) {
    Type10TestDevice device;
    Fill(device);
    ByteBuffer request = TagRead({0x20, 0x10});
    ByteBuffer reply;
    DeviceRequest exchange;
    exchange.Init(&reply, &request, nullptr);
    ASSERT_EQ(device->ReadBlock(exchange, 0), 1) << std::hex << device.Error();
    Bytes expected = {0xD1, 0x00, 0x0D};
    expected.insert(expected.end(), clock_.begin(), clock_.end());
    expected.insert(expected.end(), tag10_.begin(), tag10_.end());
    EXPECT_EQ(Data(reply), expected);
}

// ---- Operations ----

// The identification is model operation 36, announced first (progress code 5, value 1): a cancel there sends
// nothing. The identity block is read by operation 5 (the configuration's first bytes, with item 53).
TEST(Type10Device, TheOperationsItAsksTheModelFor) {
    Type10Script script;
    ScopedType10Script scoped(script);
    Type10TestDevice device;
    ASSERT_TRUE(device.Ready());
    ByteBuffer reply;
    EXPECT_EQ(device->RunOperation(nullptr, 0), 0);
    EXPECT_EQ(device.Error(), kErrorBadArgument);

    // A model that cannot build the operation: nothing more happens.
    EXPECT_EQ(device->RunOperation(&reply, 0), 0);
    EXPECT_EQ(script.operations, (std::vector<uint32_t>{36}));
    EXPECT_EQ(device.Error(), kErrorNotSupported);

    script.buildOperations = true;
    ASSERT_NO_FATAL_FAILURE(loggertest::ExpectOperationCancelledAtItsAnnouncement(device));

    // Not cancelled, off a line: the identification block the image holds answers.
    {
        loggertest::ProgressLog log(device.Connection());
        log.answer = 0;
        const Bytes identity = {0xA1, 0x00, 0x05, 0x21, 0x02, 0x08, 0x00, 0x01};
        ByteBuffer held = Keyed(identity);
        ASSERT_EQ(device->AddBlockToBuffers(held, 1), 1);
        ASSERT_EQ(device->RunOperation(&reply, 0), 1) << std::hex << device.Error();
        EXPECT_EQ(Data(reply), identity);
    }

    script.operations.clear();
    script.buildOperations = false;
    EXPECT_EQ(device->ReadModelBlocks(&reply, 0), 0);
    ASSERT_FALSE(script.operations.empty());
    EXPECT_EQ(script.operations[0], 5u);
}

// The caller's records are packed: with mask 2 alone its first record is the second channel's.
TEST(Type10Device, CurrentReadingsComeBackPackedInChannelOrder) {
    Type10Script script;
    ScopedType10Script scoped(script);
    Type10TestDevice device;
    ASSERT_TRUE(device.Ready());
    uint8_t records[72] = {};
    records[6] = 2;      // the unit asked for, in the caller's first record
    records[24 + 6] = 8; // and in its second
    uint32_t mask = 6;
    ASSERT_EQ(device->GetCurrentReadings(records, &mask), 1) << std::hex << device.Error();
    EXPECT_EQ(script.probeMask, 6u);
    EXPECT_EQ(script.probeCount, 3u);
    EXPECT_EQ(mask, 6u);
    EXPECT_EQ(loggertest::ProbeValue(records, 0), 20.0);
    EXPECT_EQ(loggertest::ProbeValue(records, 1), 30.0);
    EXPECT_EQ(records[0], 24); // the size the working record was given
    EXPECT_EQ(records[6], 2);  // the unit asked for went with the second channel
    EXPECT_EQ(records[24 + 6], 8);
    EXPECT_EQ(loggertest::ProbeValue(records, 2), 0.0);

    // Bits beyond the three channels are not asked for.
    mask = 0xF1;
    std::memset(records, 0, sizeof records);
    ASSERT_EQ(device->GetCurrentReadings(records, &mask), 1);
    EXPECT_EQ(script.probeMask, 1u);
    EXPECT_EQ(mask, 1u);
    EXPECT_EQ(loggertest::ProbeValue(records, 0), 10.0);
    EXPECT_EQ(loggertest::ProbeValue(records, 1), 0.0);

    // Channels asked for with nowhere to take their units from, or to put their values.
    mask = 1;
    script.decodes = 0;
    EXPECT_EQ(device->GetCurrentReadings(nullptr, &mask), 0);
    EXPECT_EQ(device.Error(), kErrorBadArgument);
    EXPECT_EQ(device->GetCurrentReadings(records, nullptr), 0);
    EXPECT_EQ(device.Error(), kErrorBadArgument);
    EXPECT_EQ(script.decodes, 0u);
    // Nothing asked, no records needed: the logger is still read.
    mask = 0;
    EXPECT_EQ(device->GetCurrentReadings(nullptr, &mask), 1);
    EXPECT_EQ(mask, 0u);

    // A logger without channels.
    script.channels = 0;
    script.decodes = 0;
    mask = 1;
    EXPECT_EQ(device->GetCurrentReadings(records, &mask), 0);
    EXPECT_EQ(device.Error(), kErrorSensors);
    EXPECT_EQ(script.decodes, 0u);
}

// ---- Password ----

TEST(Type10Password, GetPasswordGivesTheStateTextCutToTheCapacity) {
    Type10Script script;
    script.password = "Kx-0815";
    ScopedType10Script scoped(script);
    Type10TestDevice device;
    ASSERT_TRUE(device.Ready());

    char text[10] = "xxxxxxxxx";
    // No room even for the terminator: nothing is written, nothing read.
    loggertest::ExpectPasswordReadWithoutRoomRefused(device, text);
    EXPECT_EQ(script.decodes, 0u);

    // The model's own answer names the one password, entry 0.
    ASSERT_NO_FATAL_FAILURE(
        loggertest::ExpectPasswordReads(device, text, {{sizeof text, "Kx-0815"}, {3, "Kx"}, {1, ""}}));

    // A model that names another entry than the one password.
    script.passwordEntry = 1;
    EXPECT_EQ(device->GetPassword(text, 0, sizeof text, 0), 0);
    EXPECT_EQ(device.Error(), kErrorBadArgument);
    EXPECT_STREQ(text, "");
    // A failed read gives nothing.
    script.passwordEntry = 0;
    script.refuseDecodeAt = script.decodes + 1;
    EXPECT_EQ(device->GetPassword(text, 0, sizeof text, 0), 0);
    EXPECT_EQ(device.Error(), kErrorChecksum);
    EXPECT_STREQ(text, "");
}

TEST(Type10Password, SetPasswordStoresTheTextAndOptionsAndWritesThem) {
    Type10Script script;
    ScopedType10Script scoped(script);
    const loggertest::PasswordSet accepted[] = {
        {"secret", -1, 1, "secret", kType10PasswordItem40 | kType10PasswordPending},
        {"8 chars!", 0xFFFF, 2, "8 chars!", kType10PasswordItem15 | kType10PasswordPending},
        {"abcdefghijk", 3, 3, "abc", kType10PasswordItem15 | kType10PasswordItem40 | kType10PasswordPending},
        {nullptr, -1, 0, "", kType10PasswordPending},
        {"", -1, 0, "", kType10PasswordPending},
    };
    // The display bit is no password switch: it stays as it was.
    loggertest::ExpectPasswordsSet<Type10TestDevice>(
        accepted, script.encodes, kType10PasswordItem15 | kType10PasswordItem40 | kType10StateDisplay,
        kType10StateDisplay);
}

// A text longer than the logger's 8 characters would be cut where the encoder writes it: refused before
// anything is stored or written.
TEST(Type10Password, SetPasswordRefusesWhatTheLoggerCannotKeep) {
    Type10Script script;
    ScopedType10Script scoped(script);
    const std::string longText(40, 'k');
    const loggertest::PasswordText refused[] = {
        {"ninechars", -1}, {"ninechars", 9}, {"ninechars", 0xFFFF}, {longText.c_str(), -1}};
    loggertest::ExpectPasswordsRefused<Type10TestDevice>(refused, script.encodes, "old", kType10PasswordItem40);
}

// A password whose write fails (here the encoding refuses it) is not kept: the state holds the password it
// held before, nothing is left to be written by a later write, and GetPassword does not report it.
TEST(Type10Password, AWriteThatFailsLeavesTheStateAsItWas) {
    Type10Script script;
    ScopedType10Script scoped(script);
    script.refuseEncodeWith = kErrorInvalidItem;
    Type10TestDevice device;
    ASSERT_TRUE(device.Ready());
    loggertest::ExpectFailedPasswordWriteNotKept(device, script.encodes, kType10PasswordItem40);
}

} // namespace
} // namespace kx
